// A page of the service that passes its trial looks in its view exactly as it did when the window's thread
// rebuilt and showed it itself: the same rebuilt page and style sheet, at the same width, in the same font.
#include "ServicePageView.h"

#include "HostilePages.h"
#include "IndexFixture.h"
#include "OnScreen.h"
#include "PageTrialChild.h"
#include "ThreadHold.h"
#include "WebDocument.h"

#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

const char kInvitation[] =
    "<html><body><table width=\"600\" border=0 cellpadding=\"0\"><tr><td align=center>"
    "<h2>Trips 2026</h2><p>Day one<br>Day two</p><textarea id=\"msgbody\" name=\"msgbody\" "
    "class=\"maintext\" "
    "rows=12 cols=60>Hello,\ncome and see my channel.</textarea><p><a id=\"changetoken\" href=\"#\">Change "
    "representative image</a></p><hr><p><small>&laquo;Subscription URL will appear here.&raquo;</small></p>"
    "<p><i>Sent for Dana</i></p></td></tr></table></body></html>";
const char kStyleSheet[] = "h2 { color: #0a7d32; font-family: Arial }\n.maintext { font-size: 9pt }\n"
                           "small { color: #336699 }\ntd { padding: 4px }";

QString introduction() {
    QFile page(QStringLiteral(BRV_SOURCE_DIR "/main/intro.htm"));
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

TEST(ServicePageViewTest, APageThatPassesLooksAsWhenTheWindowShowedItItself) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    const QList<std::pair<const char*, QString>> pages{{"an invitation", QString::fromLatin1(kInvitation)},
                                                       {"the introduction page", introduction()}};
    for (const auto& [what, html] : pages) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(html.isEmpty());
        ServicePageView tried({});
        QTextBrowser direct;
        auto* document = new WebDocument({}, &direct);
        direct.setDocument(document);
        for (QTextBrowser* view : {static_cast<QTextBrowser*>(&tried), &direct}) {
            view->setFrameShape(QFrame::NoFrame);
            view->resize(489, 420);
            view->show();
        }
        QSignalSpy shown(&tried, &ServicePageView::pageShown);
        tried.showPage(html, kStyleSheet);
        ASSERT_TRUE(shown.wait(10000));
        document->setServiceStyleSheet(kStyleSheet);
        direct.setHtml(document->showable(html));
        EXPECT_EQ(tried.document()->defaultStyleSheet(), document->defaultStyleSheet());
        EXPECT_EQ(tried.toHtml(), direct.toHtml());
        EXPECT_EQ(tried.grab().toImage(), direct.grab().toImage());
    }
}

// Twenty large pictures from the web are decoded apart from the window: its thread stays free while they
// are, the view shows nothing in their place until they come, and then what the document may hold of them,
// scaled.
TEST(ServicePageViewTest, LargePicturesFromTheWebShowScaledOnceDecodedApartFromTheWindow) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    // Of one colour throughout, darkCyan.
    const QByteArray file = Picture(5000, 5000, "PNG");
    ServicePageView view([&](const QUrl&) { return file; });
    view.setFrameShape(QFrame::NoFrame);
    view.resize(489, 420);
    view.show();
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    QSignalSpy arrived(&view.webDocument(), &WebDocument::pictureArrived);
    const ThreadHold hold;
    view.showPage(numbered("<img src=\"http://127.0.0.1/p%1.png\" width=300 height=300>", 20), {});
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(pixelsOf(screenImageOf(view), QColor(Qt::darkCyan)), 0) << "nothing before it is decoded";
    // A picture is asked for where it is painted: all of them once the page has been scrolled through.
    QScrollBar& bar = *view.verticalScrollBar();
    for (int top = 0; top <= bar.maximum(); top += bar.pageStep()) {
        bar.setValue(top);
        view.viewport()->repaint();
    }
    while (arrived.size() < 20 && arrived.wait(30000))
        ;
    ASSERT_EQ(arrived.size(), 20);
    EXPECT_LT(hold.worstMs(), PageTrialChild::kDeadlineMs);
    // One picture of 25 million pixels fits the document's allowance, and is kept at the largest side shown.
    const QImage first = view.document()
                             ->resource(QTextDocument::ImageResource, QUrl("http://127.0.0.1/p0.png"))
                             .value<QImage>();
    EXPECT_EQ(first.size(), QSize(WebDocument::MaxPictureSide, WebDocument::MaxPictureSide));
    bar.setValue(0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pixelsOf(screenImageOf(view), QColor(Qt::darkCyan)) == 300 * 300; }, 5000));
}

} // namespace
} // namespace brv::test
