// What a page from the service costs the window that shows it, by kind of page, on a quiet machine and beside
// twice as many busy processes as the machine has cores (the bench starts and ends them). Each kind is shown
// in a view as wide as the invitation panel's, tried first in the page helper as the windows do: the tests'
// kinds in a bare view whose pictures are at hand, the wizard's kinds in its InvitationView over
// WebResources, every file fetched from a web server on 127.0.0.1 that the bench runs (the service's style
// sheet already fetched, as the wizard's earlier panels have it). Counted from the request until the last
// picture is painted (or none came for 5 s after the last was sent, or after the time the kind allows its
// first; pictures sent slowly, until none came for their deadline), and on through a scroll to the end and a
// resize to a wider view: the worst single stall of the window's thread (a timer on it ticks every 5 ms), the
// processor time the thread spent, the most times the page was laid out at one width, the verdicts (the page
// or the notice in its place), how many of its pictures show (and, beside files that hang or come slowly,
// when the last did) and the process's peak resident memory over what it held before. Of the runs of a kind
// the dearest figures are printed. The table is Markdown.
//
//     page_hold_bench [--quick] [runs (2)] [a pattern of the kinds' names]
//
// The six-table page is shown ten times, the pages in other languages eight times and pictures sent one at a
// time once, whatever the runs. A page entered again is first shown in views of its own, each left after
// VisitMs. --quick runs each kind once and leaves out the hostile kinds and the slowest
// trickles of pictures. The kinds of each font set run in a process of the bench of their own that sees the
// fonts bench/setup.sh unpacked (in BRV_BENCH_FONTS, /var/cache/brv-bench-fonts when unset) through the set's
// font configuration (bench/LanguageKinds.h); without them those kinds are left out.
#include "FakeWebFiles.h"
#include "InvitationView.h"
#include "LanguageKinds.h"
#include "LanguagePages.h"
#include "PageFileServer.h"
#include "PageHoldKinds.h"
#include "PeakMemory.h"
#include "ProcessLimits.h"
#include "ServicePageView.h"
#include "ThreadHold.h"
#include "WebResources.h"
#include "pages/PagePictures.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"
#include "pages/WebFetch.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace brv;
using namespace brv::bench;

namespace {

// How long no picture may come after the last was sent before the rest count as lost: longer beside busy
// processes, where the helper reads a large place's picture in seconds.
constexpr int kQuietForMs = 5000;
constexpr int kBusyQuietForMs = 10000;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kStallGoalMs = 250;
// The argument of the bench's processes that see a font set, followed by the set's name.
const QString kFontSet = QStringLiteral("--font-set");
constexpr double kMemoryGoalMiB = 200;

// One showing of a kind.
struct Run {
    qint64 worstStallMs = 0;
    double windowCpuMs = 0;
    int layoutsPerWidth = 0;
    bool shown = false;
    int pictures = 0;
    // When the last of them showed, from the request.
    qint64 lastPictureMs = 0;
    // Of those sent slowly.
    int slowPictures = 0;
    qint64 lastSlowMs = 0;
    double peakMiB = 0;
};

// The dearest of a kind's runs under one load.
struct Figures {
    qint64 worstStallMs = 0;
    double windowCpuMs = 0;
    int layoutsPerWidth = 0;
    int pages = 0;
    int notices = 0;
    int pictures = -1;
    qint64 lastPictureMs = 0;
    int slowPictures = -1;
    qint64 lastSlowMs = 0;
    double peakMiB = 0;

    void add(const Run& run) {
        worstStallMs = std::max(worstStallMs, run.worstStallMs);
        windowCpuMs = std::max(windowCpuMs, run.windowCpuMs);
        layoutsPerWidth = std::max(layoutsPerWidth, run.layoutsPerWidth);
        (run.shown ? pages : notices) += 1;
        pictures = pictures < 0 ? run.pictures : std::min(pictures, run.pictures);
        lastPictureMs = std::max(lastPictureMs, run.lastPictureMs);
        slowPictures = slowPictures < 0 ? run.slowPictures : std::min(slowPictures, run.slowPictures);
        lastSlowMs = std::max(lastSlowMs, run.lastSlowMs);
        peakMiB = std::max(peakMiB, run.peakMiB);
    }
};

bool showsAsPage(const ServicePageView& view) {
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    return view.toPlainText() != notice.toPlainText();
}

int picturesShown(const ServicePageView& view, const QList<QUrl>& pictures) {
    return int(std::count_if(pictures.cbegin(), pictures.cend(),
                             [&](const QUrl& url) { return !view.pictures().picture(url).isNull(); }));
}

// Until the last picture shows, or none has for a while after the last was sent, by the clock started at the
// page's request; when the last that showed did.
qint64 waitForPictures(ServicePageView& view, const QList<QUrl>& pictures, const QElapsedTimer& clock,
                       qint64 sentMs, int quietForMs) {
    QSignalSpy arrived(&view.pictures(), &PagePictures::arrived);
    qint64 lastMs = 0;
    for (int showing = picturesShown(view, pictures);
         showing < pictures.size() && clock.elapsed() < std::max(sentMs, lastMs) + quietForMs;) {
        arrived.wait(100);
        if (const int now = picturesShown(view, pictures); now > showing) {
            showing = now;
            lastMs = clock.elapsed();
        }
    }
    return lastMs;
}

// Shows the page in the view (by show), as the module that uses the view does, and measures it.
Run measure(ServicePageView& view, const PageKind& kind, const QList<QUrl>& pictures,
            const QList<QUrl>& slowPictures, int quietForMs, const std::function<void()>& show) {
    Run run;
    view.resize(640, 360);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "The view did not come on screen\n");
    QMap<int, int> layouts;
    QObject::connect(view.document()->documentLayout(), &QAbstractTextDocumentLayout::update, &view, [&] {
        if (view.document()->characterCount() > 1)
            ++layouts[view.lineWrapColumnOrWidth()];
    });
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    const test::ThreadHold gauge(5);
    const auto cpuStart = ProcessLimits::ThreadProcessorTime();
    QElapsedTimer clock;
    clock.start();
    show();
    shown.wait(60000);
    run.lastPictureMs =
        waitForPictures(view, pictures, clock,
                        std::max<qint64>(kind.waitMs, qint64(kind.intervalMs) *
                                                          std::max<qsizetype>(0, kind.files.size() - 1)),
                        quietForMs);
    if (!slowPictures.isEmpty()) {
        // Those that went back to the queue for room come later than their deadline from the request.
        run.lastSlowMs = waitForPictures(view, slowPictures, clock, 0,
                                         int(std::chrono::milliseconds(WebFetch::Deadline).count()));
        run.slowPictures = picturesShown(view, slowPictures);
    }
    // The page tried again once its pictures' sizes are in.
    if (kind.unsized)
        QTest::qWait(ServicePageView::kSizesWaitMs + PagePictures::kLearnedTogetherMs);
    // As a reader sees them who waited; fewer after the resize below count too.
    const int picturesAfterWait = picturesShown(view, pictures);
    // Scrolled through page by page, as a reader would, the events of the window running in between.
    QScrollBar& bar = *view.verticalScrollBar();
    for (int top = 0; top <= bar.maximum(); top += bar.pageStep()) {
        bar.setValue(top);
        view.viewport()->repaint();
        QApplication::processEvents();
    }
    shown.clear();
    view.resize(960, 480);
    shown.wait(60000);
    view.viewport()->repaint();
    QTest::qWait(100);
    run.windowCpuMs = double((ProcessLimits::ThreadProcessorTime() - cpuStart).count()) / 1000;
    run.worstStallMs = gauge.worstMs();
    for (const int count : std::as_const(layouts))
        run.layoutsPerWidth = std::max(run.layoutsPerWidth, count);
    run.shown = showsAsPage(view);
    run.pictures = std::min(picturesAfterWait, picturesShown(view, pictures));
    return run;
}

// The page with the address of each site in place of its mark: "||WEB||" for the first, "||WEB1||" on.
QString withAddress(const PageKind& kind, const std::function<QString(int)>& site) {
    QString html = QString(kind.html).replace(QStringLiteral("||WEB||"), site(0));
    for (int each = 1; each < PageFileServer::Sites; ++each)
        html.replace(QStringLiteral("||WEB%1||").arg(each), site(each));
    return html;
}

QString withAddress(const PageKind& kind, const PageFileServer& server) {
    return withAddress(kind, [&](int site) { return server.url({}, site).toString(); });
}

Run pageViewRun(const PageKind& kind, int quietForMs) {
    const QString web = QStringLiteral("http://127.0.0.1");
    QHash<QUrl, QByteArray> files;
    for (const PageFile& file : kind.files)
        files.insert(QUrl(web + file.path), file.bytes);
    test::FakeWebFiles fake([&](const QUrl& url) { return files.value(url); });
    ServicePageView view(&fake);
    return measure(view, kind, files.keys(), {}, quietForMs,
                   [&] { view.showPage(withAddress(kind, [&](int) { return web; }), kind.styleSheet); });
}

// The kind's pictures that answer at once and those sent slowly, served as it sends them.
std::pair<QList<QUrl>, QList<QUrl>> served(const PageKind& kind, PageFileServer& server,
                                           QHash<QString, PageFileServer::File>& files) {
    constexpr int kTrickleMs = 100;
    constexpr qsizetype kSlowBytesPerTrickle = 18 * 1024 * kTrickleMs / 1000;
    constexpr qsizetype kSlowEndBytesPerTrickle = 2 * 1024 * kTrickleMs / 1000;
    constexpr qsizetype kSteadyBytesPerTrickle = 64 * 1024 * kTrickleMs / 1000;
    std::pair<QList<QUrl>, QList<QUrl>> pictures;
    for (qsizetype i = 0; i < kind.files.size(); ++i) {
        const PageFile& file = kind.files[i];
        const bool never = file.answer == PageFile::Answer::Never;
        const bool slowEnd = file.answer == PageFile::Answer::SlowEnd;
        const bool steady = file.answer == PageFile::Answer::Steady;
        const bool slow = file.answer == PageFile::Answer::Slow || slowEnd || steady;
        const bool trickle = file.answer == PageFile::Answer::Trickle || slow;
        files.insert(file.path, {file.bytes, file.contentType, never ? -1 : int(kind.intervalMs * i),
                                 trickle ? kTrickleMs : 0,
                                 slowEnd  ? kSlowEndBytesPerTrickle
                                 : steady ? kSteadyBytesPerTrickle
                                 : slow   ? kSlowBytesPerTrickle
                                          : 1,
                                 slowEnd ? file.bytes.size() - file.tail : 0});
        if (file.answer == PageFile::Answer::Whole)
            pictures.first.append(server.url(file.path, file.site));
        if (slow)
            pictures.second.append(server.url(file.path, file.site));
    }
    return pictures;
}

Run wizardRun(const PageKind& kind, PageFileServer& server, int quietForMs) {
    const QUrl styleSheet = server.url(QStringLiteral("/brv.css"));
    QHash<QString, PageFileServer::File> files{
        {styleSheet.path(), {kind.styleSheet.toUtf8(), "text/css", 0}}};
    const auto [pictures, slowPictures] = served(kind, server, files);
    WebResources web;
    QSignalSpy sheet(&web, &WebResources::arrived);
    server.serve(files);
    web.get(styleSheet);
    if (!sheet.wait(10000))
        std::fprintf(stderr, "The style sheet did not come\n");
    InvitationView view(web, styleSheet);
    for (const PageKind& before : kind.before) {
        const QList<QUrl> shownBefore = served(before, server, files).first;
        server.serve(files);
        QSignalSpy shown(&view, &ServicePageView::pageShown);
        view.resize(640, 360);
        view.show();
        QElapsedTimer clock;
        clock.start();
        view.showInvitation(withAddress(before, server));
        shown.wait(60000);
        waitForPictures(view, shownBefore, clock, 0, quietForMs);
        std::fprintf(stderr, "      before it: %d of %lld pictures\n", picturesShown(view, shownBefore),
                     static_cast<long long>(shownBefore.size()));
    }
    for (int visit = 1; visit <= kind.visits; ++visit) {
        server.serve(files);
        InvitationView left(web, styleSheet);
        left.resize(640, 360);
        left.show();
        left.showInvitation(withAddress(kind, server));
        QTest::qWait(VisitMs);
        std::fprintf(stderr, "      visit %d: %d of %lld pictures by %.0f s\n", visit,
                     picturesShown(left, pictures), static_cast<long long>(pictures.size()),
                     VisitMs / 1000.0);
    }
    // The files are sent from the request of the page on.
    return measure(view, kind, pictures, slowPictures, quietForMs, [&] {
        server.serve(files);
        view.showInvitation(withAddress(kind, server));
    });
}

Run oneRun(const PageKind& kind, PageFileServer& server, bool loaded) {
    const int quietForMs = loaded ? kBusyQuietForMs : kQuietForMs;
    QTemporaryDir cache;
    if (kind.coldFonts)
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    // The peak starts afresh at what the process holds now.
    test::ResetPeakMemory();
    const qint64 start = test::PeakMemory();
    Run run = kind.path == PageKind::Path::Wizard ? wizardRun(kind, server, quietForMs)
                                                  : pageViewRun(kind, quietForMs);
    run.peakMiB = double(test::PeakMemory() - start) / kMiB;
    qunsetenv("XDG_CACHE_HOME");
    return run;
}

// Busy processes, one for each, that only spin.
QList<pid_t> startBusy(int count) {
    QList<pid_t> busy;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Ended with the bench, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile int spin = 0;
            while (spin == 0) {
            }
        }
        if (pid > 0)
            busy.append(pid);
    }
    return busy;
}

void endBusy(const QList<pid_t>& busy) {
    for (const pid_t pid : busy) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// What the kind missed of its goals, quiet and busy; empty when it met them all.
QStringList missed(const PageKind& kind, const Figures& quiet, const Figures& busy) {
    QStringList missed;
    const auto any = [&](const auto& failing) { return failing(quiet) || failing(busy); };
    if (kind.ordinary && any([&](const Figures& f) {
            return f.notices > 0 || f.pictures < answering(kind) || f.slowPictures < sentSlowly(kind);
        }))
        missed << QStringLiteral("shown");
    if (any([](const Figures& f) { return f.peakMiB >= kMemoryGoalMiB; }))
        missed << QStringLiteral("memory");
    if (any([&](const Figures& f) { return f.layoutsPerWidth > (kind.unsized ? 2 : 1); }))
        missed << QStringLiteral("layouts");
    if (any([](const Figures& f) { return f.worstStallMs >= kStallGoalMs; }))
        missed << QStringLiteral("stall");
    if (any([](const Figures& f) { return f.pages > 0 && f.notices > 0; }))
        missed << QStringLiteral("same verdict");
    return missed;
}

QString verdicts(const Figures& f) {
    QStringList parts;
    if (f.pages > 0)
        parts << QStringLiteral("%1 page").arg(f.pages);
    if (f.notices > 0)
        parts << QStringLiteral("%1 notice").arg(f.notices);
    return parts.join(QStringLiteral(", "));
}

void printRow(const PageKind& kind, const Figures& quiet, const Figures& busy) {
    const auto both = [&](const auto& cell) { return cell(quiet) + QStringLiteral(" / ") + cell(busy); };
    // Where files hang or come slowly, when the last of the others showed, and of the slow ones.
    const bool hanging = answering(kind) < kind.files.size();
    const qsizetype slow = sentSlowly(kind);
    const QString pictures = kind.files.isEmpty() ? QStringLiteral("-") : both([&](const Figures& f) {
        QStringList shown;
        if (answering(kind) > 0)
            shown << QStringLiteral("%1 of %2").arg(f.pictures).arg(answering(kind)) +
                         (hanging ? QStringLiteral(" by %1 s").arg(double(f.lastPictureMs) / 1000, 0, 'f', 1)
                                  : QString());
        if (slow > 0)
            shown << QStringLiteral("%1 of %2 slow ones by %3 s")
                         .arg(f.slowPictures)
                         .arg(slow)
                         .arg(double(f.lastSlowMs) / 1000, 0, 'f', 1);
        return shown.join(QStringLiteral(", "));
    });
    const QStringList failed = missed(kind, quiet, busy);
    std::printf("| %s | %s | %s | %s | %s MiB | %s | %s ms | %s ms | %s |\n", qPrintable(kind.name),
                kind.path == PageKind::Path::Wizard ? "wizard" : "bare view", qPrintable(both(verdicts)),
                qPrintable(pictures),
                qPrintable(both([](const Figures& f) { return QString::number(f.peakMiB, 'f', 0); })),
                qPrintable(both([](const Figures& f) { return QString::number(f.layoutsPerWidth); })),
                qPrintable(both([](const Figures& f) { return QString::number(f.worstStallMs); })),
                qPrintable(both([](const Figures& f) { return QString::number(f.windowCpuMs, 'f', 1); })),
                failed.isEmpty() ? "met" : qPrintable("missed: " + failed.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

// The figures of each kind, quiet and busy, in the table's rows; whether all met their goals.
bool showAll(const QList<PageKind>& all, int runs) {
    PageFileServer server;
    QList<Figures> quiet(all.size());
    QList<Figures> busy(all.size());
    for (const bool loaded : {false, true}) {
        const QList<pid_t> spinning = loaded ? startBusy(2 * QThread::idealThreadCount()) : QList<pid_t>();
        for (qsizetype i = 0; i < all.size(); ++i) {
            Figures& figures = (loaded ? busy : quiet)[i];
            QElapsedTimer took;
            took.start();
            for (int run = 0; run < (all[i].runs > 0 ? all[i].runs : runs); ++run)
                figures.add(oneRun(all[i], server, loaded));
            std::fprintf(stderr,
                         "%-5s %s: stall %lld ms, %s, %d of %lld pictures, the last at %.1f s, "
                         "%d slow ones by %.1f s, %.0f MiB (%.0f s)\n",
                         loaded ? "busy" : "quiet", qPrintable(all[i].name),
                         static_cast<long long>(figures.worstStallMs), qPrintable(verdicts(figures)),
                         figures.pictures, static_cast<long long>(answering(all[i])),
                         double(figures.lastPictureMs) / 1000, figures.slowPictures,
                         double(figures.lastSlowMs) / 1000, figures.peakMiB, double(took.elapsed()) / 1000);
        }
        endBusy(spinning);
    }
    bool met = true;
    for (qsizetype i = 0; i < all.size(); ++i) {
        printRow(all[i], quiet[i], busy[i]);
        met = met && missed(all[i], quiet[i], busy[i]).isEmpty();
    }
    return met;
}

// The kinds of a font set, shown by a process of the bench that sees those fonts: whether they met their
// goals, or nothing when they could not be shown.
std::optional<bool> showWithFontSet(const QString& set, const QStringList& arguments) {
    const QString fonts = test::FontSetFile(set);
    if (!QFile::exists(fonts)) {
        std::fprintf(stderr, "No %s: the kinds of the font set %s are left out (bench/setup.sh)\n",
                     qPrintable(fonts), qPrintable(set));
        return std::nullopt;
    }
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), fonts);
    bench.setProcessEnvironment(environment);
    bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bench.start(QCoreApplication::applicationFilePath(), arguments + QStringList{kFontSet, set});
    if (!bench.waitForFinished(-1) || bench.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    std::fputs(bench.readAllStandardOutput().constData(), stdout);
    return bench.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PageTrialChild::SetProgram(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Page"));
    const QStringList arguments = app.arguments().mid(1);
    QStringList args = arguments;
    const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
    QString fontSet;
    if (const qsizetype at = args.indexOf(kFontSet); at >= 0 && at + 1 < args.size()) {
        fontSet = args.at(at + 1);
        args.remove(at, 2);
    }
    const int runs = args.isEmpty() ? (quick ? 1 : 2) : std::max(1, args.first().toInt());
    QList<PageKind> all = PageHoldKinds(quick, args.value(1));
    QStringList sets;
    for (const PageKind& kind : all) {
        if (!kind.fontSet.isEmpty() && !sets.contains(kind.fontSet))
            sets.append(kind.fontSet);
    }
    all.removeIf([&](const PageKind& kind) { return kind.fontSet != fontSet; });
    // The rows of a font set's process go on in the first one's table.
    if (!fontSet.isEmpty())
        return showAll(all, runs) ? 0 : 3;
    std::printf(
        "Goals: every picture of an ordinary page shown; peak memory under %.0f MiB over the start; one "
        "layout a width (two with unsized pictures); worst stall under %d ms; the same verdict every "
        "run. Quiet / beside %d busy processes, %d runs (the six-table page 10, the pages in other languages "
        "8, "
        "pictures sent one at a time 1), the dearest shown.\n\n",
        kMemoryGoalMiB, kStallGoalMs, 2 * QThread::idealThreadCount(), runs);
    std::printf(
        "| kind of page | view | verdicts | pictures shown | peak memory over start | layouts a width | "
        "worst stall | thread CPU | goals |\n|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    bool met = showAll(all, runs);
    for (const QString& set : sets)
        met = showWithFontSet(set, arguments).value_or(false) && met;
    std::printf("\nGoals %s.\n", met ? "met" : "NOT met");
    return 0;
}
