// How long a page from the service holds the window's thread, by kind of page: the worst of the steps a
// window takes with it, in a view as wide as the invitation panel's, the page tried first in the page helper
// as the windows do. The steps: the page given to the view and its verdict awaited (what the view does when
// a page or its style sheet arrives, or the invitation is edited); a page with pictures scrolled through and
// painted page by page, as a picture is asked for where it is painted, and its pictures from the web awaited
// as the page helper decodes them, each laid out again; painted at the top; scrolled to its end and painted;
// the view widened, its verdict at the new width awaited, and painted. A timer on the window's thread ticks
// throughout: its longest wait counts as a hold too. Each kind runs several times and the worst hold of all
// runs is printed, with what the view showed, the longest wait for a verdict, and the peak memory the process
// reached on that kind over what it held before. An ordinary invitation comes first, for comparison.
//
//     page_hold_bench [runs (3)]
#include "HostilePages.h"
#include "PageTrialChild.h"
#include "PeakMemory.h"
#include "ServicePageView.h"
#include "ThreadHold.h"
#include "WebDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace brv;

namespace {

const char kOrdinary[] =
    "<table width=\"600\" border=0 cellpadding=\"0\"><tr><td align=center>"
    "<h2>||CHANNELTITLE||</h2><p>Day one<br>Day two</p><div id=\"msgbody\" class=\"maintext\">Hello,<br>come "
    "and "
    "see my channel.</div><p><a id=\"changetoken\" href=\"#changetoken\">Change representative image</a></p>"
    "<hr><p><small>&laquo;Subscription URL will appear here.&raquo;</small></p></td></tr></table>";

struct Run {
    qint64 worstHold = 0;
    qint64 longestVerdict = 0;
    bool shown = false;
};

Run oneRun(const test::HostilePage& page, const WebDocument::WebSource& web, int pictures) {
    ServicePageView view(web);
    view.resize(640, 360);
    view.show();
    const QString html =
        QString(page.html).replace(QStringLiteral("||CHANNELTITLE||"), QStringLiteral("Trip"));
    Run run;
    // Fine ticks: a short hold shows too.
    const test::ThreadHold gauge(5);
    const auto held = [&run](const std::function<void()>& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        QApplication::processEvents();
        run.worstHold = std::max(run.worstHold, timer.elapsed());
    };
    const auto verdict = [&](const std::function<void()>& ask) {
        QSignalSpy shown(&view, &ServicePageView::pageShown);
        QElapsedTimer timer;
        timer.start();
        held(ask);
        if (shown.isEmpty())
            shown.wait(30000);
        run.longestVerdict = std::max(run.longestVerdict, timer.elapsed());
    };
    QSignalSpy arrived(&view.webDocument(), &WebDocument::pictureArrived);
    verdict([&] { view.showPage(html, page.styleSheet); });
    QScrollBar& bar = *view.verticalScrollBar();
    for (int top = 0; pictures > 0 && top <= bar.maximum(); top += bar.pageStep())
        held([&] {
            bar.setValue(top);
            view.repaint();
        });
    while (arrived.size() < pictures && arrived.wait(30000))
        held([] {});
    held([&] {
        bar.setValue(0);
        view.repaint();
    });
    held([&] {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        view.repaint();
    });
    verdict([&] { view.resize(960, 480); });
    held([&] { view.repaint(); });
    run.worstHold = std::max(run.worstHold, gauge.worstMs());
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    run.shown = view.toPlainText() != notice.toPlainText();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PageTrialChild::SetProgram(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Page"));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QList<test::HostilePage> pages{{"an ordinary invitation", QString::fromLatin1(kOrdinary), {}}};
    pages += test::HostilePages();
    // Every address of the last kind brings the same large picture, as the web may.
    QImage large(5000, 5000, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    QByteArray largePng;
    QBuffer buffer(&largePng);
    buffer.open(QIODevice::WriteOnly);
    large.save(&buffer, "PNG");
    pages.append({"twenty 5000 x 5000 pictures from the web",
                  test::numbered("<img src=\"http://127.0.0.1/p%1.png\" width=300 height=300>", 20),
                  {}});
    std::printf("%-56s %14s %8s %12s %10s\n", "kind of page", "worst hold ms", "shown", "verdict ms",
                "peak MiB");
    for (const test::HostilePage& page : pages) {
        test::ResetPeakMemory();
        const qint64 before = test::PeakMemory();
        Run worst;
        for (int run = 0; run < runs; ++run) {
            const bool large = &page == &pages.last();
            const Run one = oneRun(
                page, [&](const QUrl&) { return large ? largePng : QByteArray(); }, large ? 20 : 0);
            worst.worstHold = std::max(worst.worstHold, one.worstHold);
            worst.longestVerdict = std::max(worst.longestVerdict, one.longestVerdict);
            worst.shown = one.shown;
        }
        std::printf("%-56s %14lld %8s %12lld %10.1f\n", page.kind, static_cast<long long>(worst.worstHold),
                    worst.shown ? "page" : "notice", static_cast<long long>(worst.longestVerdict),
                    double(test::PeakMemory() - before) / (1024 * 1024));
        std::fflush(stdout);
    }
    return 0;
}
