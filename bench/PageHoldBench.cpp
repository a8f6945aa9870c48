// How long a page from the service holds the window's thread, by kind of page: the worst of the steps a
// window takes with it, in a view as wide as the invitation panel's. The steps: the page checked, rebuilt
// and laid out (what the view does when a page or its style sheet arrives, or the invitation is edited);
// painted; scrolled to its end and painted; the view widened and painted. Each kind runs several times and
// the worst hold of all runs is printed, with the peak memory the process reached on that kind over what it
// held before. An ordinary invitation comes first, for comparison.
//
//     page_hold_bench [runs (3)]
#include "HostilePages.h"
#include "PeakMemory.h"
#include "WebDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTextBrowser>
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

// The worst hold of one run, in milliseconds.
qint64 worstHold(const test::HostilePage& page, const WebDocument::WebSource& web) {
    QTextBrowser view;
    auto* document = new WebDocument(web, &view);
    view.setDocument(document);
    view.resize(640, 360);
    view.show();
    const QString html =
        QString(page.html).replace(QStringLiteral("||CHANNELTITLE||"), QStringLiteral("Trip"));
    qint64 worst = 0;
    const auto held = [&worst](const std::function<void()>& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        QApplication::processEvents();
        worst = std::max(worst, timer.elapsed());
    };
    held([&] {
        document->setServiceStyleSheet(page.styleSheet);
        view.setHtml(document->showable(html));
    });
    held([&] { view.repaint(); });
    held([&] {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        view.repaint();
    });
    held([&] {
        view.resize(960, 480);
        view.repaint();
    });
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    std::printf("%-56s %14s %12s\n", "kind of page", "worst hold ms", "peak MiB");
    for (const test::HostilePage& page : pages) {
        test::ResetPeakMemory();
        const qint64 before = test::PeakMemory();
        qint64 worst = 0;
        for (int run = 0; run < runs; ++run)
            worst = std::max(worst, worstHold(page, [&](const QUrl&) {
                                 return &page == &pages.last() ? largePng : QByteArray();
                             }));
        std::printf("%-56s %14lld %12.1f\n", page.kind, static_cast<long long>(worst),
                    double(test::PeakMemory() - before) / (1024 * 1024));
        std::fflush(stdout);
    }
    return 0;
}
