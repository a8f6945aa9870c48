#pragma once

#include "HtmlBudget.h"

#include <QString>
#include <optional>

namespace brv {

// A page from the service rebuilt, from the tree an HTML5 parser makes of it, into HTML the text layout shows
// at a cost that grows no faster than the page: elements and attributes the layout knows (others give way to
// what they hold), their style rebuilt by StyleRebuilder, numbers in attributes within the ranges a page
// needs, elements nested no deeper than MaxDepth (tables and lists less), long runs of letters given
// places to break, no letter carrying more than MaxMarks marks, and pictures only where the view may fetch
// them (the web, or the program's own picture), never a name the layout would look for on the disk. The
// parser only ever meets a page short enough, with few enough tags, for its own work to stay small.
class PageRebuilder {
public:
    // The page the parser may read: its characters and its "<".
    static constexpr qsizetype MaxLength = 128 * 1024;
    static constexpr int MaxTagMarks = 3000;
    // Elements in the rebuilt page, and how deep they nest; tables and lists nest less deep.
    static constexpr int MaxElements = 3000;
    static constexpr int MaxDepth = 32;
    static constexpr int MaxTableDepth = 8;
    static constexpr int MaxListDepth = 8;
    // Letters in a row before the layout is given a place to break the line.
    static constexpr int MaxUnbrokenRun = 32;
    // A character as a reader sees it runs no longer than this in any writing; a longer one (thousands of
    // jamo, or of pictures joined) is given places to break as well.
    static constexpr int MaxCharacterLength = 32;
    // Marks set on one letter, more than any writing needs: the layout shapes a letter with all its marks at
    // once, and a letter with a hundred thousand of them holds it for seconds.
    static constexpr int MaxMarks = 30;
    // The scheme of the addresses under which a document shows a picture the program chose itself.
    static inline const QString OwnPictureScheme = QStringLiteral("brv-picture");
    // The rebuilt page's characters.
    static constexpr qsizetype MaxRebuiltLength = HtmlBudget::MaxLength;

    // The rebuilt page, its style elements holding at most `rules` rules (what the style sheet of the
    // document it is shown in left of StyleRebuilder::MaxRules); nothing when the page is too long or holds
    // too many tags to be read at all, or rebuilt grows too long.
    static std::optional<QString> Rebuild(const QString& html, int rules);
};

} // namespace brv
