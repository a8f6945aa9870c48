#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QtGlobal>

class QPaintDevice;
class QTextDocument;

namespace brv {

// What laying a page's text out asks of the machine's fonts, read from the page's document before it is laid
// out: each font the page is set in, and each run of letters of a script that its font has no letters for.
// For such a run the layout searches the machine's fonts, one after another, for one that has them; where
// none has, it goes through every font of the machine, once for each font and script, which takes far longer
// than laying the letters out. Looked up ahead, a step at a time, on the thread that lays the page out, they
// are at hand for the layout then; the machine's fonts such a search goes through are loaded ahead too, a few
// a step, so that the search itself finds their files read and takes a few milliseconds. The same page gives
// the same lookups on every run of one machine.
class FontLookups {
public:
    // The document as read in, with the paint device its layout measures fonts for, if any.
    explicit FontLookups(const QTextDocument& document, const QPaintDevice* device = nullptr);

    // The fonts the page is set in beside the document's own.
    qsizetype newFonts() const { return m_newFonts; }
    // The searches for letters the fonts lack, and how many of the machine's fonts they go through
    // together, as far as the fonts have been looked up.
    qsizetype searches() const { return m_searches.size(); }
    qint64 fontsSearched() const { return m_fontsSearched; }

    // Does the next step on this thread: a few of the page's fonts, a few of the machine's fonts a search
    // will go through, or one search. False once all are done.
    bool next();

private:
    struct Search {
        QFont font;
        QString letters;
    };
    // A font with the letters of each script other than Latin it is to lay out.
    struct Run {
        QFont font;
        QMap<int, QString> letters;
    };

    void lookUp(const Run& run);

    QList<Run> m_runs;
    qsizetype m_newFonts = 0;
    QList<Search> m_searches;
    qint64 m_fontsSearched = 0;
    // The fonts a search goes through, by script.
    QHash<int, qint64> m_searchedFor;
    // The machine's fonts in each weight and style a search goes through them all in, loaded ahead and held
    // until the searches are done.
    QSet<QString> m_stylesSearched;
    QList<QFont> m_machineFonts;
    qsizetype m_nextMachineFont = 0;
    QList<QRawFont> m_heldFonts;
    qsizetype m_nextRun = 0;
    qsizetype m_nextSearch = 0;
};

} // namespace brv
