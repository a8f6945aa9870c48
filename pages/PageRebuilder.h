#pragma once

#include "HtmlBudget.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace brv {

// A page from the service rebuilt, from the tree an HTML5 parser makes of it, into HTML the text layout shows
// at a cost that grows no faster than the page: elements and attributes the layout knows (others give way to
// what they hold), their style rebuilt by StyleRebuilder, numbers in attributes within the ranges a page
// needs, elements nested no deeper than MaxDepth (tables and lists less), long runs of letters given
// places to break, no letter carrying more than MaxMarks marks, and pictures only where the view may fetch
// them (the web, or the program's own picture), never a name the layout would look for on the disk. Every
// picture is given the size of its place in the page, so the layout never asks for a picture to measure it:
// one that comes later is painted into its place. The parser only ever meets a page short enough, with few
// enough tags, for its own work to stay small: its time grows with the square of how deep tags nest.
class PageRebuilder {
public:
    // A picture as the rebuilt page shows it.
    struct Picture {
        QString address;
        // Its place: the element's own width and height, or what the picture's own size makes of them, at
        // most MaxPictureSide a side; without a width or height in pixels, at most as wide as the view.
        QSize size;
        // Whether the place has its size. A picture the page gives no size stands in an empty place until
        // its own size is known.
        bool sized = true;

        bool operator==(const Picture&) const = default;
    };
    // The pictures' own sizes as their files tell them, by address; an empty size for a picture that has
    // none to tell (it did not come, or is no picture).
    using PictureSizes = QHash<QString, QSize>;
    struct Page {
        QString html;
        // Each address once, at the largest place the page gives it, in the page's order.
        QList<Picture> pictures;
    };

    // The page the parser may read: its characters and its "<". As many tags as an ordinary page of that
    // length holds, nested as deep as they may, take the parser a tenth of a second.
    static constexpr qsizetype MaxLength = 128 * 1024;
    static constexpr int MaxTagMarks = 8000;
    // Elements in the rebuilt page, and how deep they nest; tables and lists nest less deep.
    static constexpr int MaxElements = 8000;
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
    // The largest place of a picture, either way.
    static constexpr int MaxPictureSide = 2000;

    // The rebuilt page, its style elements holding at most `rules` rules (what the style sheet of the
    // document it is shown in left of StyleRebuilder::MaxRules), its pictures' places made with the sizes
    // known, a picture the page gives neither width nor height in pixels (none, or per cent) at most
    // `widest` wide when that is not 0; nothing when the page is too long to be read at all, or rebuilt
    // grows too long.
    static std::optional<Page> Rebuild(const QString& html, int rules, const PictureSizes& known = {},
                                       int widest = 0);
    // The place of a picture of its own size (not empty) where the page gives the width or height, or
    // neither: the other follows the picture's shape, and the place is no larger than MaxPictureSide, nor
    // wider than `widest` when that is not 0.
    static QSize PlaceOf(QSize own, std::optional<int> width, std::optional<int> height, int widest = 0);
};

} // namespace brv
