#include "HtmlBudget.h"

#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>
#include <vector>

namespace brv {

namespace {

// The widest span Qt gives a table cell.
constexpr qint64 WidestSpan = 20480;

// Finds the tags of a page where Qt's HTML reader finds them: at every "<" outside a tag or comment, with
// names and attribute values read the same way, quoted or not. It counts what makes reading costly: tags,
// pictures, and each table's grid: its rows, and the columns its widest row asks for.
class TagCounter {
public:
    explicit TagCounter(QStringView html) : m_html(html) {}

    bool withinLimits();

private:
    struct Word {
        QString text;
        // Whether the reader would turn entities in it into characters.
        bool entities = false;
    };
    struct Table {
        qint64 rows = 0;
        qint64 row = 0;
        qint64 widest = 0;
    };

    bool atEnd() const { return m_at >= m_html.size(); }
    bool next(QChar c) const { return !atEnd() && m_html[m_at] == c; }
    void skipTagSpace();
    void skipPast(QChar c);
    Word readWord();
    void readTag();
    void readStartTag();
    qint64 readAttributes();
    void readDeclaration();
    // A table's grid, counted once it ends: no table has more rows than there are row tags and the one the
    // reader makes up for a lone cell.
    void closeTable();

    QStringView m_html;
    qsizetype m_at = 0;
    int m_tags = 0;
    int m_pictures = 0;
    // The tables open, innermost last; the first stands for cells and rows outside any table.
    std::vector<Table> m_tables{Table{}};
    qint64 m_grid = 0;
    // Tags without a name: the reader hands such an element's place to the next one and then finds that
    // one in its table once more, so each may repeat a row group, a row and a cell.
    qint64 m_nameless = 0;
    // A tag whose name holds an entity: no page needs one, and what it names is left unread.
    bool m_disguised = false;
};

bool TagCounter::withinLimits() {
    while (!atEnd()) {
        if (m_html[m_at++] == u'<')
            readTag();
        if (m_disguised || m_tags > HtmlBudget::MaxTags || m_pictures > HtmlBudget::MaxPictures)
            return false;
    }
    while (!m_tables.empty())
        closeTable();
    const qint64 repeats = m_nameless + 1;
    return m_grid <= HtmlBudget::MaxGrid / (repeats * repeats * repeats);
}

void TagCounter::closeTable() {
    const Table& table = m_tables.back();
    m_grid += (table.rows + 1) * table.widest;
    m_tables.pop_back();
}

void TagCounter::skipTagSpace() {
    while (!atEnd() && m_html[m_at].isSpace() && m_html[m_at] != QChar::ParagraphSeparator)
        ++m_at;
}

void TagCounter::skipPast(QChar c) {
    while (!atEnd() && m_html[m_at++] != c) {
    }
}

// A name or value: in double or single quotes, or up to a space, "=", "<", ">" or "/>".
TagCounter::Word TagCounter::readWord() {
    Word word;
    const auto take = [&](QChar c) {
        word.entities = word.entities || c == u'&';
        word.text += c;
    };
    if (next(u'"')) {
        ++m_at;
        while (!atEnd()) {
            const QChar c = m_html[m_at++];
            if (c == u'"')
                break;
            take(c);
        }
    } else if (next(u'\'')) {
        ++m_at;
        while (!atEnd()) {
            const QChar c = m_html[m_at++];
            // The reader lets a backslash keep a single quote inside.
            if (c == u'\'' && m_html[m_at - 2] != u'\\')
                break;
            word.text += c;
        }
    } else {
        while (!atEnd()) {
            const QChar c = m_html[m_at];
            if (c == u'>' || c == u'<' || c == u'=' || c.isSpace() ||
                (c == u'/' && m_at + 1 < m_html.size() && m_html[m_at + 1] == u'>'))
                break;
            ++m_at;
            take(c);
        }
    }
    return word;
}

void TagCounter::readTag() {
    skipTagSpace();
    if (next(u'!'))
        return readDeclaration();
    ++m_tags;
    if (next(u'/')) {
        ++m_at;
        const Word name = readWord();
        if (name.text.toLower() == u"table" && m_tables.size() > 1)
            closeTable();
        return skipPast(u'>');
    }
    readStartTag();
}

void TagCounter::readStartTag() {
    const Word name = readWord();
    m_disguised = name.entities;
    const QString tag = name.text.toLower();
    if (tag.isEmpty()) {
        ++m_nameless;
    } else if (tag == u"img") {
        ++m_pictures;
    } else if (tag == u"tr") {
        ++m_tables.back().rows;
        m_tables.back().row = 0;
    } else if (tag == u"table") {
        m_tables.emplace_back();
    }
    const qint64 span = !atEnd() && m_html[m_at].isSpace() ? readAttributes() : 1;
    if (tag == u"td" || tag == u"th") {
        Table& table = m_tables.back();
        table.row += span;
        table.widest = std::max(table.widest, table.row);
    }
    skipPast(u'>');
}

// Reads a tag's attributes and gives the columns it asks to span, were it a cell. A span written with
// entities counts as the widest.
qint64 TagCounter::readAttributes() {
    qint64 span = 1;
    while (!atEnd()) {
        skipTagSpace();
        if (next(u'>') || next(u'/'))
            break;
        const Word key = readWord();
        if (key.text.isEmpty())
            break;
        skipTagSpace();
        Word value{QStringLiteral("1")};
        if (next(u'=')) {
            ++m_at;
            skipTagSpace();
            value = readWord();
        }
        if (key.entities || (key.text.toLower() == u"colspan" && value.entities)) {
            span = WidestSpan;
        } else if (key.text.toLower() == u"colspan") {
            bool number = false;
            const int asked = value.text.toInt(&number);
            if (number)
                span = std::max(span, std::clamp<qint64>(asked, 1, WidestSpan));
        }
    }
    return span;
}

// A comment ends at "-->", any other declaration (a document type, CDATA) at its first ">".
void TagCounter::readDeclaration() {
    ++m_at;
    if (next(u'-') && m_at + 1 < m_html.size() && m_html[m_at + 1] == u'-') {
        const qsizetype end = m_html.indexOf(u"-->", m_at + 2);
        m_at = end < 0 ? m_html.size() : end + 3;
    } else {
        skipPast(u'>');
    }
}

} // namespace

bool HtmlBudget::Readable(const QString& html) {
    return html.size() <= MaxLength && TagCounter(html).withinLimits();
}

bool HtmlBudget::Affordable(const QTextDocument& document) {
    std::vector<std::pair<const QTextFrame*, int>> open{{document.rootFrame(), 0}};
    while (!open.empty()) {
        const auto [frame, depth] = open.back();
        open.pop_back();
        for (const QTextFrame* inner : frame->childFrames()) {
            if (depth + 1 > MaxFrameDepth)
                return false;
            open.emplace_back(inner, depth + 1);
        }
    }
    return true;
}

} // namespace brv
