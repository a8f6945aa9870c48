#include "PageRebuilder.h"

#include "StyleRebuilder.h"
#include "WebFetch.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <gumbo.h>
#include <memory>
#include <vector>

namespace brv {

namespace {

// How an element of the page is rebuilt.
enum class Kind {
    // The element itself.
    Kept,
    // A section of the page that the layout does not know: a division.
    Division,
    // A table, and the parts of one, which stand only inside a table that is kept.
    Table,
    TablePart,
    // An element that indents what it holds.
    Indenting,
    // Left out with all it holds.
    Dropped,
};

struct Element {
    Kind kind;
    QStringList attributes;
};

const QStringList kGlobalAttributes{"id", "class", "style", "align", "valign"};

const QHash<GumboTag, Element>& elements() {
    static const QHash<GumboTag, Element> table = [] {
        QHash<GumboTag, Element> known;
        for (GumboTag tag :
             {GUMBO_TAG_B,    GUMBO_TAG_BIG,    GUMBO_TAG_BR,     GUMBO_TAG_CENTER, GUMBO_TAG_CITE,
              GUMBO_TAG_CODE, GUMBO_TAG_DFN,    GUMBO_TAG_DIV,    GUMBO_TAG_DT,     GUMBO_TAG_EM,
              GUMBO_TAG_H1,   GUMBO_TAG_H2,     GUMBO_TAG_H3,     GUMBO_TAG_H4,     GUMBO_TAG_H5,
              GUMBO_TAG_H6,   GUMBO_TAG_I,      GUMBO_TAG_KBD,    GUMBO_TAG_LI,     GUMBO_TAG_NOBR,
              GUMBO_TAG_P,    GUMBO_TAG_PRE,    GUMBO_TAG_S,      GUMBO_TAG_SAMP,   GUMBO_TAG_SMALL,
              GUMBO_TAG_SPAN, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_SUB,    GUMBO_TAG_SUP,
              GUMBO_TAG_TT,   GUMBO_TAG_U,      GUMBO_TAG_VAR,    GUMBO_TAG_ADDRESS})
            known.insert(tag, {Kind::Kept, {}});
        for (GumboTag tag :
             {GUMBO_TAG_SECTION, GUMBO_TAG_ARTICLE, GUMBO_TAG_HEADER, GUMBO_TAG_FOOTER, GUMBO_TAG_NAV,
              GUMBO_TAG_ASIDE, GUMBO_TAG_MAIN, GUMBO_TAG_FIGURE, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_DETAILS,
              GUMBO_TAG_SUMMARY, GUMBO_TAG_FORM, GUMBO_TAG_FIELDSET})
            known.insert(tag, {Kind::Division, {}});
        for (GumboTag tag :
             {GUMBO_TAG_TITLE, GUMBO_TAG_SCRIPT, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_IFRAME,
              GUMBO_TAG_OBJECT, GUMBO_TAG_EMBED, GUMBO_TAG_APPLET, GUMBO_TAG_FRAMESET, GUMBO_TAG_NOFRAMES,
              GUMBO_TAG_AUDIO, GUMBO_TAG_VIDEO, GUMBO_TAG_CANVAS, GUMBO_TAG_SELECT, GUMBO_TAG_STYLE,
              GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_BASE})
            known.insert(tag, {Kind::Dropped, {}});
        for (GumboTag tag : {GUMBO_TAG_UL, GUMBO_TAG_OL, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_DL, GUMBO_TAG_DD})
            known.insert(tag, {Kind::Indenting, {"type", "start"}});
        known.insert(GUMBO_TAG_A, {Kind::Kept, {"href", "name"}});
        known.insert(GUMBO_TAG_IMG, {Kind::Kept, {"src", "alt", "width", "height"}});
        known.insert(GUMBO_TAG_FONT, {Kind::Kept, {"color", "face", "size"}});
        known.insert(GUMBO_TAG_HR, {Kind::Kept, {"width"}});
        known.insert(GUMBO_TAG_TABLE,
                     {Kind::Table, {"width", "height", "border", "cellpadding", "cellspacing", "bgcolor"}});
        for (GumboTag tag :
             {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR, GUMBO_TAG_CAPTION})
            known.insert(tag, {Kind::TablePart, {"bgcolor"}});
        for (GumboTag tag : {GUMBO_TAG_TD, GUMBO_TAG_TH})
            known.insert(tag,
                         {Kind::TablePart, {"width", "height", "bgcolor", "colspan", "rowspan", "nowrap"}});
        return known;
    }();
    return table;
}

bool isVoid(GumboTag tag) {
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG;
}

// A whole number in a range, or a percentage where `percent` allows one; nothing for anything else.
std::optional<QString> number(const QString& value, int min, int max, bool percent = false) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,9})(?:\\.\\d*)?\\s*(%?)\\s*$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch() || (!match.captured(2).isEmpty() && !percent))
        return std::nullopt;
    const bool isPercent = !match.captured(2).isEmpty();
    const int clamped = std::clamp(match.captured(1).toInt(), min, isPercent ? 100 : max);
    return QString::number(clamped) + (isPercent ? QStringLiteral("%") : QString());
}

std::optional<QString> matching(const QString& value, const QRegularExpression& form) {
    return form.match(value).hasMatch() ? std::optional<QString>(value) : std::nullopt;
}

// A picture's address as the view may show it: one it fetches from the web, or the program's own picture.
// Any other the layout would look for on this computer's disk.
std::optional<QString> shownPicture(const QString& value) {
    const QString address = value.trimmed();
    const QUrl url(address);
    if (address.size() > 2048 ||
        !(WebFetch::IsWebAddress(url) || url.scheme() == PageRebuilder::OwnPictureScheme))
        return std::nullopt;
    return address;
}

// An attribute's value as the rebuilt page gives it, or nothing.
std::optional<QString> attributeValue(const QString& name, const QString& value) {
    static const QRegularExpression names(QStringLiteral("^[-_a-zA-Z0-9 ]{1,200}$"));
    static const QRegularExpression word(QStringLiteral("^[a-zA-Z0-9]{0,20}$"));
    static const QRegularExpression colour(QStringLiteral("^#?[a-zA-Z0-9]{1,30}$"));
    static const QRegularExpression fontSize(QStringLiteral("^\\s*[+-]?[1-7]\\s*$"));
    if (name == u"style")
        return StyleRebuilder::Declarations(value);
    if (name == u"id" || name == u"class")
        return matching(value, names);
    if (name == u"align" || name == u"valign" || name == u"type" || name == u"nowrap")
        return matching(value, word);
    if (name == u"bgcolor" || name == u"color")
        return matching(value, colour);
    if (name == u"face")
        return StyleRebuilder::IsFontFamilyList(value) ? std::optional<QString>(value) : std::nullopt;
    if (name == u"src")
        return shownPicture(value);
    if (name == u"size")
        return matching(value, fontSize);
    if (name == u"width" || name == u"height")
        return number(value, 0, PageRebuilder::MaxPictureSide, true);
    if (name == u"border")
        return number(value, 0, 20);
    if (name == u"cellpadding" || name == u"cellspacing")
        return number(value, 0, 50);
    if (name == u"colspan" || name == u"rowspan")
        return number(value, 1, 1000);
    if (name == u"start")
        return number(value, 0, 1'000'000);
    // Addresses, anchors' names and pictures' texts: any text of a sane length.
    return value.size() <= 2048 ? std::optional<QString>(value) : std::nullopt;
}

// Whether the layout may break a line at the character: spaces do, but not those that join words.
bool breaksLine(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x200B) ||
           (c.category() == QChar::Separator_Space && c != QChar(0xA0) && c != QChar(0x2007) &&
            c != QChar(0x202F));
}

// What the walk knows of an element it has entered.
struct Open {
    const GumboVector* children = nullptr;
    unsigned next = 0;
    QString closing;
    int depth = 0;
    int tables = 0;
    int indents = 0;
    // Whether the nearest table around is kept, so that its rows and cells may be.
    bool inKeptTable = false;
};

class Rebuilding {
public:
    Rebuilding(int rules, const PageRebuilder::PictureSizes& known, int widest)
        : m_rules(rules), m_known(known), m_widest(widest) {}

    std::optional<PageRebuilder::Page> page(const GumboNode& root);

private:
    void text(const char* utf8);
    void element(const GumboNode& node, const Open& around);
    void styleElement(const GumboElement& element);
    QString startTag(const GumboElement& element, const Element& known);
    QString pictureSize(const GumboElement& element, const QString& address);

    int m_rules;
    const PageRebuilder::PictureSizes& m_known;
    int m_widest;
    QList<PageRebuilder::Picture> m_pictures;
    QHash<QString, qsizetype> m_pictureAt;
    int m_elements = 0;
    int m_run = 0;
    int m_marks = 0;
    // The last character of the text before, as a reader sees it.
    QString m_tail;
    QString m_body;
    QString m_style;
    std::vector<Open> m_open;
};

std::optional<PageRebuilder::Page> Rebuilding::page(const GumboNode& root) {
    Open document;
    document.children = &root.v.document.children;
    m_open.push_back(document);
    while (!m_open.empty()) {
        Open& top = m_open.back();
        if (top.next >= top.children->length) {
            m_body += top.closing;
            m_open.pop_back();
            continue;
        }
        const auto& node = *static_cast<const GumboNode*>(top.children->data[top.next++]);
        switch (node.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text(node.v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
            element(node, Open(top));
            break;
        default:
            break;
        }
        if (m_body.size() > PageRebuilder::MaxRebuiltLength)
            return std::nullopt;
    }
    return PageRebuilder::Page{m_style.isEmpty() ? m_body
                                                 : QStringLiteral("<style>\n") + m_style +
                                                       QStringLiteral("</style>") + m_body,
                               m_pictures};
}

// Whether the character belongs to the one before it: the second half of a surrogate pair, a mark set on
// a letter, or what joins or varies a picture character. A break never goes in front of one.
bool continuesCharacter(QChar c) {
    return c.isLowSurrogate() || c.isMark() || c == QChar(0x200D) ||
           (c >= QChar(0xFE00) && c <= QChar(0xFE0F));
}

// The text, escaped, with a zero-width space wherever letters have gone on too long for the layout to find
// a place to break the line quickly, and no more marks on one letter than real writing sets. A break goes
// between characters as a reader sees them (a syllable, a flag, a letter with its marks), found with the
// end of the text before, which the layout reads as one with this one.
void Rebuilding::text(const char* utf8) {
    QString kept;
    for (const QChar c : QString::fromUtf8(utf8)) {
        m_marks = c.isMark() ? m_marks + 1 : 0;
        if (m_marks <= PageRebuilder::MaxMarks)
            kept += c;
    }
    if (kept.isEmpty())
        return;
    const QString context = m_tail + kept;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, context);
    for (qsizetype at = 0; at < kept.size(); ++at) {
        const QChar c = kept[at];
        m_run = breaksLine(c) ? 0 : m_run + 1;
        characters.setPosition(m_tail.size() + at);
        // A character longer than any writing makes is broken where the layout can.
        const bool mayBreak = characters.isAtBoundary() ||
                              (m_run > PageRebuilder::MaxUnbrokenRun + PageRebuilder::MaxCharacterLength &&
                               !continuesCharacter(c));
        if (m_run > PageRebuilder::MaxUnbrokenRun && mayBreak) {
            m_body += QChar(0x200B);
            m_run = 1;
        }
        if (c == u'&')
            m_body += QStringLiteral("&amp;");
        else if (c == u'<')
            m_body += QStringLiteral("&lt;");
        else if (c == u'>')
            m_body += QStringLiteral("&gt;");
        else
            m_body += c;
    }
    characters.toEnd();
    const qsizetype last =
        std::max(characters.toPreviousBoundary(), context.size() - PageRebuilder::MaxCharacterLength);
    m_tail = context.mid(context[last].isLowSurrogate() ? last + 1 : last);
}

void Rebuilding::element(const GumboNode& node, const Open& around) {
    const GumboElement& element = node.v.element;
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return;
    if (element.tag == GUMBO_TAG_STYLE)
        return styleElement(element);
    const auto found = elements().constFind(element.tag);
    Open inside = around;
    inside.children = &element.children;
    inside.next = 0;
    inside.closing.clear();
    bool kept = found != elements().cend() && around.depth < PageRebuilder::MaxDepth &&
                m_elements < PageRebuilder::MaxElements;
    // A picture with nothing the view may show has no place in the page either.
    if (element.tag == GUMBO_TAG_IMG) {
        const GumboAttribute* source = gumbo_get_attribute(&element.attributes, "src");
        if (!source || !shownPicture(QString::fromUtf8(source->value)))
            return;
    }
    if (found != elements().cend()) {
        switch (found->kind) {
        case Kind::Dropped:
            return;
        case Kind::Table:
            kept = kept && around.tables < PageRebuilder::MaxTableDepth;
            inside.inKeptTable = kept;
            inside.tables += kept ? 1 : 0;
            break;
        case Kind::TablePart:
            // Rows and cells go with their table, however deep.
            kept = around.inKeptTable;
            break;
        case Kind::Indenting:
            kept = kept && around.indents < PageRebuilder::MaxListDepth;
            inside.indents += kept ? 1 : 0;
            break;
        default:
            break;
        }
    }
    if (kept) {
        ++m_elements;
        ++inside.depth;
        m_body += startTag(element, *found);
        if (isVoid(element.tag))
            return;
        // The parser drops the line break right after <pre>, and so will the view's: one it drops, so that
        // a blank line the page starts with stays.
        if (element.tag == GUMBO_TAG_PRE)
            m_body += u'\n';
        const QString name = found->kind == Kind::Division
                                 ? QStringLiteral("div")
                                 : QString::fromLatin1(gumbo_normalized_tagname(element.tag));
        inside.closing = QStringLiteral("</") + name + u'>';
        if (found->kind != Kind::TablePart)
            inside.inKeptTable = found->kind == Kind::Table;
    }
    m_open.push_back(inside);
}

void Rebuilding::styleElement(const GumboElement& element) {
    QString css;
    for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
            css += QString::fromUtf8(child->v.text.text);
    }
    m_style += StyleRebuilder::StyleSheet(css, m_rules);
}

QString Rebuilding::startTag(const GumboElement& element, const Element& known) {
    const bool picture = element.tag == GUMBO_TAG_IMG;
    QString tag =
        u'<' + (known.kind == Kind::Division ? QStringLiteral("div")
                                             : QString::fromLatin1(gumbo_normalized_tagname(element.tag)));
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const QString name = QString::fromUtf8(attribute->name).toLower();
        if (!kGlobalAttributes.contains(name) && !known.attributes.contains(name))
            continue;
        // A picture's place is given whole below.
        if (picture && (name == u"width" || name == u"height"))
            continue;
        const std::optional<QString> value = attributeValue(name, QString::fromUtf8(attribute->value));
        if (name == u"nowrap")
            tag += QStringLiteral(" nowrap");
        else if (value && !value->isEmpty())
            tag += u' ' + name + QStringLiteral("=\"") + value->toHtmlEscaped() + u'"';
    }
    if (picture) {
        const GumboAttribute* source = gumbo_get_attribute(&element.attributes, "src");
        tag += pictureSize(element, *shownPicture(QString::fromUtf8(source->value)));
    }
    return tag + u'>';
}

// The place of a picture in the page, as width and height attributes, and the picture noted. A length the
// layout would take in pixels counts; a percentage or anything else counts as none, as the layout cannot
// measure it without the picture.
QString Rebuilding::pictureSize(const GumboElement& element, const QString& address) {
    const auto length = [&](const char* name) -> std::optional<int> {
        const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
        const std::optional<QString> value =
            attribute ? number(QString::fromUtf8(attribute->value), 0, PageRebuilder::MaxPictureSide)
                      : std::nullopt;
        return value ? std::optional(value->toInt()) : std::nullopt;
    };
    const std::optional<int> width = length("width");
    const std::optional<int> height = length("height");
    const auto own = m_known.constFind(address);
    PageRebuilder::Picture shown{address, QSize(width.value_or(0), height.value_or(0)), true};
    if (!width || !height) {
        if (own == m_known.cend())
            shown.sized = false;
        else if (!own->isEmpty())
            shown.size = PageRebuilder::PlaceOf(*own, width, height, width || height ? 0 : m_widest);
    }
    if (const auto at = m_pictureAt.constFind(address); at != m_pictureAt.cend()) {
        PageRebuilder::Picture& before = m_pictures[*at];
        before.size = before.size.expandedTo(shown.size);
        before.sized = before.sized && shown.sized;
    } else {
        m_pictureAt.insert(address, m_pictures.size());
        m_pictures.append(shown);
    }
    return QStringLiteral(" width=\"%1\" height=\"%2\"").arg(shown.size.width()).arg(shown.size.height());
}

} // namespace

QSize PageRebuilder::PlaceOf(QSize own, std::optional<int> width, std::optional<int> height, int widest) {
    QSize place = own;
    if (width && height)
        place = QSize(*width, *height);
    else if (width)
        place = QSize(*width, int(qRound64(qint64(*width) * own.height() / double(own.width()))));
    else if (height)
        place = QSize(int(qRound64(qint64(*height) * own.width() / double(own.height()))), *height);
    if (place.width() > MaxPictureSide || place.height() > MaxPictureSide)
        place = place.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio);
    if (widest > 0 && place.width() > widest)
        place = QSize(widest,
                      std::max(1, int(qRound64(qint64(widest) * place.height() / double(place.width())))));
    return place;
}

std::optional<PageRebuilder::Page> PageRebuilder::Rebuild(const QString& html, int rules,
                                                          const PictureSizes& known, int widest) {
    if (html.size() > MaxLength || html.count(u'<') > MaxTagMarks)
        return std::nullopt;
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    // Each error the parser records keeps a copy of the elements open at the time: on a deep page that alone
    // grows with the square of its depth.
    options.max_errors = 0;
    const auto destroy = [&options](GumboOutput* output) { gumbo_destroy_output(&options, output); };
    const std::unique_ptr<GumboOutput, decltype(destroy)> output(
        gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())), destroy);
    return Rebuilding(rules, known, widest).page(*output->document);
}

} // namespace brv
