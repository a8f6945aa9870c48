#pragma once

#include <QString>
#include <QStringView>

namespace brv {

// Style from the service (a style sheet, a page's style elements, an element's style attribute) rebuilt of
// what the text layout can show at a cost that does not grow faster than the page: the properties Qt's rich
// text uses, every length within a range a page needs, and rules whose selectors name at most an element,
// a class or an id and, once, the element around it. Whatever else the style holds is left out.
class StyleRebuilder {
public:
    // Rules a page may hold, all its style sheets together; each selector of a list counts one.
    static constexpr int MaxRules = 200;
    // Declarations of one rule or one style attribute.
    static constexpr int MaxDeclarations = 40;
    // Characters of one property value.
    static constexpr int MaxValueLength = 200;

    // The rules of a style sheet, at most `rules` of them; `rules` is lowered by the number kept.
    static QString StyleSheet(QStringView css, int& rules);
    // The declarations of a style attribute.
    static QString Declarations(QStringView declarations);
    // Whether the value names fonts and nothing else: names in any script, each bare or quoted whole,
    // between commas.
    static bool IsFontFamilyList(const QString& value);
};

} // namespace brv
