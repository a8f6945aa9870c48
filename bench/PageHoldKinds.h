#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace brv::bench {

// A file a page names, by its path on the web server ("/p1.jpg").
struct PageFile {
    enum class Answer {
        Whole,
        // The request is taken and never answered.
        Never,
        // The answer begins and then brings a byte every 100 ms.
        Trickle,
        // The answer brings 18 KiB a second, a little faster than a fetch that gives way for crawling.
        Slow,
        // The answer brings all but its tail at once, and then its tail at 2 KiB a second.
        SlowEnd,
        // The answer brings 64 KiB a second, steadily: a file of 600 KB takes 9.4 s.
        Steady,
    };

    QString path;
    QByteArray bytes;
    QByteArray contentType;
    Answer answer = Answer::Whole;
    // Which of the server's sites serves it.
    int site = 0;
    // Of a file slow at its end, the bytes that crawl.
    qsizetype tail = 0;
};

// A kind of page the bench shows. Its text names its files as "||WEB||" followed by their path; the bench
// puts in the server's address.
struct PageKind {
    enum class Path {
        // A ServicePageView whose files are at hand when first asked for.
        PageView,
        // The wizard's own: an InvitationView over WebResources, each file fetched from a web server on this
        // computer.
        Wizard,
    };

    QString name;
    QString html;
    QString styleSheet;
    QList<PageFile> files;
    // Whether a user would call it an ordinary page: it must show, with every picture.
    bool ordinary = false;
    // A fresh font cache for the helper.
    bool coldFonts = false;
    Path path = Path::PageView;
    // The server sends one file this often, in the page's order; 0 sends each as soon as it is asked for.
    int intervalMs = 0;
    // Its pictures give no size, which costs one more layout a width once their sizes are in.
    bool unsized = false;
    // How often it is shown, whatever the runs asked for; 0 for as asked.
    int runs = 0;
    // The font set it is shown with (FontSets()), as on a desktop with those fonts; empty for the machine's
    // stock fonts.
    QString fontSet = {};
    // How long its first picture may take to show, whatever else it names.
    int waitMs = 0;
    // The wizard's page shown before it in the same window, until its pictures show.
    std::vector<PageKind> before = {};
    // How often it was shown before, each time in a view of its own that goes after VisitMs, as a page left
    // and entered again.
    int visits = 0;
};

// How long a visit to a page lasts before it is left.
constexpr int VisitMs = 12000;

// The pictures of the page that answer so; by default those that answer at once, which must show.
qsizetype answering(const PageKind& kind, PageFile::Answer answer = PageFile::Answer::Whole);
// The pictures of the page sent slowly, throughout or at their end.
qsizetype sentSlowly(const PageKind& kind);

// The kinds of page whose names match the pattern only: the tests' kinds in a bare view, then the wizard's
// kinds. A quick run leaves out the hostile kinds and the slowest of the pictures sent one at a time.
QList<PageKind> PageHoldKinds(bool quick, const QString& only);

} // namespace brv::bench
