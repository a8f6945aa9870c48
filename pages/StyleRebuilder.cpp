#include "StyleRebuilder.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace brv {

namespace {

// The lengths a property may take, in pixels, and in percent where it takes them. Lengths past these make
// the layout's fixed-point numbers overflow or its lines grow without end; no page needs them.
struct LengthRange {
    double min = 0;
    double max = 0;
    double percentMax = 100;
    // A number without a unit is a multiple of the font's height, not a length in pixels.
    bool unitlessRatio = false;
};

struct Property {
    const char* name;
    std::optional<LengthRange> lengths;
};

constexpr LengthRange kFontSize{1, 72, 450};
constexpr LengthRange kMargin{-100, 200};
constexpr LengthRange kPadding{0, 200};
constexpr LengthRange kSize{0, 2000};
constexpr LengthRange kBorder{0, 20};

// The properties the text layout uses; the rest it would only read and drop.
const Property kProperties[] = {
    {"color", {}},
    {"background-color", {}},
    {"font-family", {}},
    {"font-style", {}},
    {"font-weight", {}},
    {"font-variant", {}},
    {"text-decoration", {}},
    {"text-transform", {}},
    {"text-align", {}},
    {"vertical-align", {}},
    {"white-space", {}},
    {"list-style-type", {}},
    {"list-style", {}},
    {"border-style", {}},
    {"border-color", {}},
    {"border-collapse", {}},
    {"float", {}},
    {"font-size", kFontSize},
    {"font", LengthRange{1, 72, 450, true}},
    {"line-height", LengthRange{0, 150, 400, true}},
    {"text-indent", LengthRange{-200, 400}},
    {"letter-spacing", LengthRange{-2, 20}},
    {"word-spacing", LengthRange{-10, 50}},
    {"margin", kMargin},
    {"margin-top", kMargin},
    {"margin-right", kMargin},
    {"margin-bottom", kMargin},
    {"margin-left", kMargin},
    {"padding", kPadding},
    {"padding-top", kPadding},
    {"padding-right", kPadding},
    {"padding-bottom", kPadding},
    {"padding-left", kPadding},
    {"width", kSize},
    {"height", kSize},
    {"border-spacing", kBorder},
    {"border-width", kBorder},
    {"border", kBorder},
    {"border-top", kBorder},
    {"border-right", kBorder},
    {"border-bottom", kBorder},
    {"border-left", kBorder},
    {"border-top-width", kBorder},
    {"border-right-width", kBorder},
    {"border-bottom-width", kBorder},
    {"border-left-width", kBorder},
};

const Property* findProperty(const QString& name) {
    const auto* found = std::find_if(std::begin(kProperties), std::end(kProperties),
                                     [&](const Property& p) { return name == QLatin1String(p.name); });
    return found == std::end(kProperties) ? nullptr : found;
}

// Pixels per unit, with the font's height taken as 16 pixels.
std::optional<double> pixelsPer(const QString& unit) {
    static const QHash<QString, double> units{{"", 1},    {"px", 1},    {"pt", 4.0 / 3}, {"pc", 16},
                                              {"in", 96}, {"cm", 37.8}, {"mm", 3.78},    {"em", 16},
                                              {"ex", 8},  {"rem", 16}};
    const auto found = units.constFind(unit);
    return found == units.cend() ? std::nullopt : std::optional<double>(*found);
}

// One number of a value within its range, in pixels or percent; nothing for a unit the layout does not know.
std::optional<QString> clampedLength(double number, const QString& unit, const LengthRange& range) {
    if (unit == u"%")
        return QString::number(std::lround(std::clamp(number, 0.0, range.percentMax))) + u'%';
    if (unit.isEmpty() && range.unitlessRatio)
        return QString::number(std::clamp(number, 0.0, range.percentMax / 100), 'g', 3);
    const std::optional<double> scale = pixelsPer(unit);
    if (!scale)
        return std::nullopt;
    return QString::number(std::lround(std::clamp(number * *scale, range.min, range.max))) +
           QStringLiteral("px");
}

// The value with every number in its property's range, or nothing when one cannot be brought there.
std::optional<QString> clampedValue(const QString& value, const LengthRange& range) {
    static const QRegularExpression number(
        QStringLiteral("(?<![#\\w.-])(-?(?:\\d+\\.?\\d*|\\.\\d+))([a-z%]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype from = 0;
    for (auto it = number.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<QString> length =
            clampedLength(match.captured(1).toDouble(), match.captured(2).toLower(), range);
        if (!length)
            return std::nullopt;
        result += QStringView(value).mid(from, match.capturedStart() - from);
        result += *length;
        from = match.capturedEnd();
    }
    result += QStringView(value).mid(from);
    return result;
}

// Whether every quote of the value closes on the same line, so that no string runs on into what follows.
bool quotesClose(const QString& value) {
    static const QRegularExpression closed(QStringLiteral("^(?:[^'\"]|'[^'\\n]*'|\"[^\"\\n]*\")*$"));
    return closed.match(value).hasMatch();
}

// A declaration as the layout may read it, or nothing.
std::optional<QString> declaration(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString name = text.left(colon).trimmed().toString().toLower();
    QString value = text.mid(colon + 1).trimmed().toString();
    value.remove(
        QRegularExpression(QStringLiteral("\\s*!\\s*important$"), QRegularExpression::CaseInsensitiveOption));
    // Colours, names, numbers and font names: no addresses, escapes or functions but colours. Font names
    // may be written in any script.
    static const QRegularExpression plain(QStringLiteral("^[-\\w\\s#%.,/'\"()]+$"));
    static const QRegularExpression named(QStringLiteral("^[-\\p{L}\\p{M}0-9_\\s\\x{3000}#%.,/'\"()]+$"));
    const Property* property = findProperty(name);
    if (!property || value.isEmpty() || value.size() > StyleRebuilder::MaxValueLength)
        return std::nullopt;
    const bool naming = name == u"font" || name == u"font-family";
    if (!(naming ? named : plain).match(value).hasMatch() || !quotesClose(value) ||
        value.contains(QStringLiteral("url"), Qt::CaseInsensitive) ||
        (name == u"font-family" && !StyleRebuilder::IsFontFamilyList(value)))
        return std::nullopt;
    if (property->lengths) {
        const std::optional<QString> clamped = clampedValue(value, *property->lengths);
        if (!clamped)
            return std::nullopt;
        value = *clamped;
    }
    return name + QStringLiteral(": ") + value;
}

// Whether the layout matches a selector at a cost that does not grow with the page's nesting: an element,
// a class, an id, or one of these, the element around it and a space between.
bool isSimpleSelector(const QString& selector) {
    static const QRegularExpression simple(
        QStringLiteral(
            "^(?:[a-z][a-z0-9]*)?(?:[.#][-_a-z0-9]+)?(?:\\s+(?:[a-z][a-z0-9]*)?(?:[.#][-_a-z0-9]+)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return !selector.isEmpty() && simple.match(selector).hasMatch();
}

// Where a block that opens before `at` ends: past its closing brace, or the end of the text.
qsizetype blockEnd(QStringView css, qsizetype at) {
    int depth = 1;
    for (; at < css.size() && depth > 0; ++at) {
        if (css[at] == u'{')
            ++depth;
        else if (css[at] == u'}')
            --depth;
    }
    return at;
}

QString withoutComments(QStringView css) {
    QString text;
    for (qsizetype at = 0; at < css.size();) {
        const qsizetype open = css.indexOf(QStringLiteral("/*"), at);
        text += css.mid(at, open < 0 ? -1 : open - at);
        if (open < 0)
            break;
        const qsizetype close = css.indexOf(QStringLiteral("*/"), open + 2);
        at = close < 0 ? css.size() : close + 2;
    }
    return text;
}

} // namespace

bool StyleRebuilder::IsFontFamilyList(const QString& value) {
    // Names of letters in any script, digits, spaces and a few signs, each bare or quoted whole.
    static const QRegularExpression list = [] {
        const QString name = QStringLiteral("[-\\p{L}\\p{M}0-9_. \\x{3000}]+");
        const QString one = QStringLiteral("(?:%1|'%1'|\"%1\")").arg(name);
        const QString space = QStringLiteral("[ \\t\\r\\n\\f]*");
        return QRegularExpression(QStringLiteral("^%2%1(?:%2,%2%1)*%2$").arg(one, space));
    }();
    return value.size() <= MaxValueLength && list.match(value).hasMatch();
}

QString StyleRebuilder::Declarations(QStringView declarations) {
    QStringList kept;
    for (const QStringView part : declarations.split(u';')) {
        if (kept.size() >= MaxDeclarations)
            break;
        if (const std::optional<QString> rebuilt = declaration(part))
            kept << *rebuilt;
    }
    return kept.join(QStringLiteral("; "));
}

QString StyleRebuilder::StyleSheet(QStringView css, int& rules) {
    const QString text = withoutComments(css);
    QString sheet;
    for (qsizetype at = 0; at < text.size() && rules > 0;) {
        const qsizetype open = text.indexOf(u'{', at);
        if (open < 0)
            break;
        const qsizetype end = blockEnd(text, open + 1);
        const QStringView prelude = QStringView(text).mid(at, open - at).trimmed();
        at = end;
        // At-rules (imports, media, fonts) and rules in them are left out whole; a statement ending in ";"
        // before the block belongs to none.
        const qsizetype statementEnd = prelude.lastIndexOf(u';');
        const QStringView selectors = statementEnd < 0 ? prelude : prelude.mid(statementEnd + 1).trimmed();
        if (selectors.startsWith(u'@'))
            continue;
        QStringList kept;
        for (const QStringView selector : selectors.split(u',')) {
            const QString simplified = selector.toString().simplified();
            if (isSimpleSelector(simplified) && kept.size() < rules)
                kept << simplified;
        }
        const qsizetype bodyEnd = text[end - 1] == u'}' && end - 1 > open ? end - 1 : end;
        const QString body = Declarations(QStringView(text).mid(open + 1, bodyEnd - open - 1));
        if (kept.isEmpty() || body.isEmpty())
            continue;
        rules -= int(kept.size());
        sheet += kept.join(QStringLiteral(", ")) + QStringLiteral(" { ") + body + QStringLiteral("; }\n");
    }
    return sheet;
}

} // namespace brv
