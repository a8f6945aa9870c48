// What a page from the service costs the window's thread, by kind of page, on a quiet machine and beside
// twice as many busy processes as the machine has cores (the bench starts and ends them). Each kind is shown
// in a view as wide as the invitation panel's, tried first in the page helper as the windows do; its pictures
// come from the web at once. Counted from the request until the last picture is painted, and on through a
// scroll to the end and a resize to a wider view: the worst single stall of the window's thread (a timer on
// it ticks every 5 ms), the processor time the thread spent, how many times the page was laid out (once for
// its width and once for the wider one are the goal), whether the page showed (not the notice) and how many
// of its pictures. The worst of the runs of a kind is printed, and the view's resident memory at its end
// over what the process held before.
//
//     page_hold_bench [runs (3)] [a part of the kinds' names]
#include "FakeWebFiles.h"
#include "HostilePages.h"
#include "ProcessLimits.h"
#include "ServicePageView.h"
#include "ThreadHold.h"
#include "pages/PagePictures.h"
#include "pages/PageTrialChild.h"
#include "pages/PageTrialServer.h"
#include "pages/WebDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace brv;

namespace {

const QString kOrdinary =
    "<table width=\"600\" border=0 cellpadding=\"0\"><tr><td align=center>"
    "<h2>Trip</h2><p>Day one<br>Day two</p><div id=\"msgbody\" class=\"maintext\">Hello,<br>come and "
    "see my channel.</div><p><a id=\"changetoken\" href=\"#changetoken\">Change representative image</a></p>"
    "<hr><p><small>&laquo;Subscription URL will appear here.&raquo;</small></p></td></tr></table>";

struct Kind {
    QString name;
    QString html;
    QString styleSheet;
    // Each picture's file by address; pictures the page names but that are not here never come.
    QHash<QUrl, QByteArray> files;
    // Whether a user would call it an ordinary page, which must show.
    bool ordinary = false;
    // A fresh font cache for the helper.
    bool coldFonts = false;
};

struct Run {
    qint64 worstStallMs = 0;
    double windowCpuMs = 0;
    int layouts = 0;
    bool shown = false;
    int pictures = 0;
    double rssMiB = 0;
};

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A picture with some detail, so its file is as costly to read as a photo's.
QByteArray photo(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return encoded(image, format);
}

Kind pictures(const QString& name, int count, QSize size, bool sized) {
    Kind kind{name, {}, {}, {}, true};
    const QByteArray file = photo(size.width(), size.height(), "JPG");
    for (int i = 0; i < count; ++i) {
        const QString address = QStringLiteral("http://127.0.0.1/p%1.jpg").arg(i);
        kind.html += sized ? QStringLiteral("<p>Picture %1 <img src=\"%2\" width=%3 height=%4></p>")
                                 .arg(i)
                                 .arg(address)
                                 .arg(std::min(size.width(), 300))
                                 .arg(std::min(size.height(), 300))
                           : QStringLiteral("<p>Picture %1 <img src=\"%2\"></p>").arg(i).arg(address);
        kind.files.insert(QUrl(address), file);
    }
    return kind;
}

bool showsAsPage(const ServicePageView& view) {
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    return view.toPlainText() != notice.toPlainText();
}

// Nearly the largest page of layout tables around paragraphs that a view such as the bench's shows: close to
// as much of the window's time as a page may cost. Found on a quiet machine, with a view of its own.
Kind nearTheLimit() {
    const auto page = [](int paragraphs) {
        return QString("<table width=100%><tr><td>").repeated(4) +
               test::numbered(
                   "<p>Paragraph %1 of the page, as the service writes one in its invitations.</p>",
                   paragraphs) +
               QString("</td></tr></table>").repeated(4);
    };
    ServicePageView view(nullptr);
    view.resize(640, 360);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "The view did not come on screen\n");
    int low = 1;
    int high = 2000;
    while (high - low > 4) {
        const int middle = (low + high) / 2;
        QSignalSpy shown(&view, &ServicePageView::pageShown);
        view.showPage(page(middle), {});
        shown.wait(30000);
        (showsAsPage(view) ? low : high) = middle;
    }
    // Below the largest, as a measure of processor time varies from one run to the next, on a busy machine
    // by a third and more.
    const int paragraphs = low * 3 / 4;
    return {QStringLiteral("accepted near the limit (%1 paragraphs)").arg(paragraphs),
            page(paragraphs),
            {},
            {},
            false};
}

QList<Kind> kinds() {
    QList<Kind> all{{"an ordinary invitation", kOrdinary, {}, {}, true}};
    all.append(
        {"a price list of 80 rows of 8 cells",
         "<table border=1>" +
             QString("<tr>" + QString("<td>Ticket, front row</td><td>12.50</td>").repeated(4) + "</tr>")
                 .repeated(80) +
             "</table>",
         {},
         {},
         true});
    all.append({"2,000 short paragraphs",
                test::numbered("<p>Day %1 of the trip, by the sea.</p>", 2000),
                {},
                {},
                true});
    all.append(nearTheLimit());
    all.append(pictures("10 pictures of 600 x 600, sized", 10, QSize(600, 600), true));
    all.append(pictures("10 pictures of 600 x 600, no size given", 10, QSize(600, 600), false));
    all.append(pictures("100 pictures of 40 x 40", 100, QSize(40, 40), false));
    all.append(pictures("a 6000 x 4000 photo", 1, QSize(6000, 4000), true));
    Kind cold{"an ordinary invitation, cold font cache", kOrdinary, {}, {}, true};
    cold.coldFonts = true;
    all.append(cold);
    for (const test::HostilePage& page : test::HostilePages())
        all.append({QString::fromUtf8(page.kind), page.html, page.styleSheet, {}, false});
    for (Kind& kind : all)
        kind.html.replace(QStringLiteral("||CHANNELTITLE||"), QStringLiteral("Trip"));
    return all;
}

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

Run oneRun(const Kind& kind) {
    Run run;
    const double before = residentMiB();
    QTemporaryDir cache;
    if (kind.coldFonts)
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    {
        test::FakeWebFiles web([&](const QUrl& url) { return kind.files.value(url); });
        ServicePageView view(&web);
        view.resize(640, 360);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            std::fprintf(stderr, "The view did not come on screen\n");
        int layouts = 0;
        QObject::connect(view.document()->documentLayout(), &QAbstractTextDocumentLayout::update, &view,
                         [&] { layouts += view.document()->characterCount() > 1 ? 1 : 0; });
        QSignalSpy shown(&view, &ServicePageView::pageShown);
        QSignalSpy arrived(&view.pictures(), &PagePictures::arrived);
        const test::ThreadHold gauge(5);
        const auto cpuStart = ProcessLimits::ThreadProcessorTime();
        view.showPage(kind.html, kind.styleSheet);
        shown.wait(60000);
        // Until the last picture has come, or none has for ten seconds.
        while (arrived.size() < kind.files.size() && arrived.wait(10000)) {
        }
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
        run.layouts = layouts;
        run.shown = showsAsPage(view);
        for (const QUrl& url : kind.files.keys())
            run.pictures += view.pictures().picture(url).isNull() ? 0 : 1;
        run.rssMiB = residentMiB() - before;
    }
    qunsetenv("XDG_CACHE_HOME");
    return run;
}

// Busy processes, one for each, that only spin.
QList<pid_t> startBusy(int count) {
    QList<pid_t> busy;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PageTrialChild::SetProgram(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Page"));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QList<Kind> all = kinds();
    if (argc > 2)
        all.removeIf([&](const Kind& kind) { return !kind.name.contains(QString::fromLocal8Bit(argv[2])); });
    std::printf("%-58s %5s %10s %12s %8s %7s %9s %8s\n", "kind of page", "load", "stall ms", "thread CPU ms",
                "layouts", "shown", "pictures", "RSS MiB");
    bool met = true;
    for (const bool loaded : {false, true}) {
        const QList<pid_t> busy = loaded ? startBusy(2 * QThread::idealThreadCount()) : QList<pid_t>();
        for (const Kind& kind : all) {
            Run worst;
            worst.shown = true;
            worst.pictures = int(kind.files.size());
            for (int run = 0; run < runs; ++run) {
                const Run one = oneRun(kind);
                worst.worstStallMs = std::max(worst.worstStallMs, one.worstStallMs);
                worst.windowCpuMs = std::max(worst.windowCpuMs, one.windowCpuMs);
                worst.layouts = std::max(worst.layouts, one.layouts);
                worst.shown = worst.shown && one.shown;
                worst.pictures = std::min(worst.pictures, one.pictures);
                worst.rssMiB = std::max(worst.rssMiB, one.rssMiB);
            }
            met = met && worst.worstStallMs < 250 && worst.layouts <= 2 &&
                  (!kind.ordinary || (worst.shown && worst.pictures == kind.files.size()));
            std::printf("%-58s %5s %10lld %12.1f %8d %7s %4d/%-4lld %8.1f\n", qPrintable(kind.name.left(58)),
                        loaded ? "busy" : "quiet", static_cast<long long>(worst.worstStallMs),
                        worst.windowCpuMs, worst.layouts, worst.shown ? "page" : "notice", worst.pictures,
                        static_cast<long long>(kind.files.size()), worst.rssMiB);
            std::fflush(stdout);
        }
        endBusy(busy);
    }
    std::printf("goals (stall under 250 ms, at most one layout a width, ordinary pages whole): %s\n",
                met ? "met" : "NOT met");
    return 0;
}
