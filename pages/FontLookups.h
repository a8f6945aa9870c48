#pragma once

#include "FontChoices.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <utility>

class QPaintDevice;
class QTextDocument;

namespace brv {

// What laying a page's text out asks of the machine's fonts, read from the page's document before it is laid
// out: each font the page is set in, and each font named for the letters the page's fonts lack
// (FontChoices), in each style it is set in. Looked up ahead, a few a step, on the thread that lays the page
// out, they are at hand for the layout then, which searches none: a run set in named fonts has its letters
// set once in its fonts, which finds each font for the scripts it is set in, as the layout will. The same
// page with the same choices gives the same lookups on every run of one machine.
class FontLookups {
public:
    // The document as read in, its choices applied, with the paint device its layout measures fonts for, if
    // any.
    explicit FontLookups(const QTextDocument& document, const FontChoices& choices = {},
                         const QPaintDevice* device = nullptr);

    // The fonts the page is set in beside the document's own.
    qsizetype newFonts() const { return m_newFonts; }
    // The fonts named for letters, once for each style they are set in, and their families.
    qsizetype namedFonts() const { return m_namedFonts; }
    qsizetype namedFamilies() const { return m_namedFamilies.size(); }
    // The pictures in colour (emoji, flags, people in a skin tone or joined into a family), once for each
    // font they are set in; and the places they take, each laid out and drawn on its own.
    qsizetype colorPictures() const { return m_colorPictures; }
    qsizetype colorPlaces() const { return m_colorPlaces; }
    // The places where a run passes from one font to another named for its letters (a word of another
    // script, a mark its letter's font lacks): the layout shapes and draws each apart.
    qsizetype fallbackPlaces() const { return m_fallbackPlaces; }
    // The letters the page's fonts lack, as far as its fonts have been looked up, with the face of the runs
    // that lack them.
    FontChoices::Lacking lackingInFaces() const;

    // Does the next step on this thread: a few of the fonts, or the letters of a run set in named fonts.
    // False once all are done.
    bool next();

private:
    struct Run {
        QFont font;
        FontCoverage::Face face;
        // Each letter once, but those every font has.
        QSet<char32_t> letters;
        // A letter of each script for each font that holds some of them, in the order they come.
        QString sample;
        QSet<std::pair<int, qsizetype>> sampled;
        // Whether it is set in fonts named for letters too.
        bool named = false;
    };

    QList<Run> m_runs;
    qsizetype m_namedFonts = 0;
    QSet<QString> m_namedFamilies;
    qsizetype m_newFonts = 0;
    qsizetype m_colorPictures = 0;
    qsizetype m_colorPlaces = 0;
    qsizetype m_fallbackPlaces = 0;
    QMap<FontCoverage::Face, QSet<char32_t>> m_lacking;
    QList<QRawFont> m_held;
    qsizetype m_nextRun = 0;
    qsizetype m_nextNamed = 0;
};

} // namespace brv
