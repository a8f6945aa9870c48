// A page of the service as its view shows it: exactly as the helper tried it, laid out once for each page
// and width, pictures painted into places the page gave them, and a page whose helper was lost tried again.
#include "ServicePageView.h"

#include "FakeWebFiles.h"
#include "HostilePages.h"
#include "IndexFixture.h"
#include "LanguagePages.h"
#include "OnScreen.h"
#include "ThreadHold.h"
#include "pages/PagePictures.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

using namespace std::chrono_literals;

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

// Counts the layouts of a document that hold a page: each time its layout is asked to lay out again what
// changed, but for the empty document a new page is put into.
class Layouts {
public:
    explicit Layouts(QTextDocument& document) {
        QObject::connect(document.documentLayout(), &QAbstractTextDocumentLayout::update, &m_context,
                         [this, &document] {
                             if (document.characterCount() > 1)
                                 ++m_count;
                         });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

// Counts the turns of the window's event loop between a page being read into the document and its layout.
class TurnsBeforeLayout {
public:
    explicit TurnsBeforeLayout(QTextDocument& document) {
        QObject::connect(&document, &QTextDocument::contentsChanged, &m_events,
                         [this, &document] { m_read = m_read || document.characterCount() > 1; });
        QObject::connect(document.documentLayout(), &QAbstractTextDocumentLayout::update, &m_events,
                         [this, &document] { m_laidOut = m_laidOut || document.characterCount() > 1; });
        m_events.callOnTimeout([this] { m_between += m_read && !m_laidOut; });
        m_events.start(0);
    }
    bool laidOut() const { return m_laidOut; }
    int between() const { return m_between; }

private:
    QTimer m_events;
    bool m_read = false;
    bool m_laidOut = false;
    int m_between = 0;
};

void showOnScreen(QWidget& view, QSize size) {
    view.resize(size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

TEST(ServicePageViewTest, APageThatPassesLooksAsWhenTheWindowShowedItItself) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    const QList<std::pair<const char*, QString>> pages{{"an invitation", QString::fromLatin1(kInvitation)},
                                                       {"the introduction page", introduction()}};
    for (const auto& [what, html] : pages) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(html.isEmpty());
        ServicePageView tried(nullptr);
        QTextBrowser direct;
        auto* document = new WebDocument(&direct);
        direct.setDocument(document);
        for (QTextBrowser* view : {static_cast<QTextBrowser*>(&tried), &direct}) {
            view->setFrameShape(QFrame::NoFrame);
            showOnScreen(*view, QSize(489, 420));
        }
        QSignalSpy shown(&tried, &ServicePageView::pageShown);
        tried.showPage(html, kStyleSheet);
        ASSERT_TRUE(shown.wait(10000));
        document->setServiceStyleSheet(kStyleSheet);
        direct.setHtml(document->showable(html).value_or(PageRebuilder::Page{}).html);
        EXPECT_EQ(tried.document()->defaultStyleSheet(), document->defaultStyleSheet());
        EXPECT_EQ(tried.toHtml(), direct.toHtml());
        EXPECT_EQ(tried.grab().toImage(), direct.grab().toImage());
    }
}

// The view lays a page out once, at the width its trial chose: beside the scroll bar when the page needs
// one, so the bar takes nothing from it. A resize lays out nothing until the page's trial at the new width
// decides, and a resize that changes neither the width nor the need for a bar asks for no trial at all.
TEST(ServicePageViewTest, APageIsLaidOutOnceForEachWidth) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    // A helper that takes three seconds over each page, asleep: long enough to see what the view does
    // before the verdict.
    PageTrialChild::SetProgram(QStringLiteral(BRV_FAULTY_PAGE));
    ServicePageView view(nullptr);
    showOnScreen(view, QSize(489, 300));
    Layouts layouts(*view.document());
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    view.showPage(numbered("<p>Day %1 of the trip, and what we saw there by the sea.</p>", 300) + "late", {});
    ASSERT_TRUE(shown.wait(10000));
    QTest::qWait(200);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_EQ(view.document()->textWidth(), view.viewport()->width()) << "beside the scroll bar";

    view.resize(620, 300);
    QTest::qWait(1000);
    EXPECT_EQ(layouts.count(), 1) << "nothing laid out before the trial";
    EXPECT_EQ(shown.size(), 1);
    ASSERT_TRUE(shown.wait(10000));
    QTest::qWait(200);
    EXPECT_EQ(layouts.count(), 2);
    EXPECT_EQ(view.document()->textWidth(), view.viewport()->width());

    view.resize(620, 260);
    QTest::qWait(300);
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(layouts.count(), 2);

    // A short page needs no bar, and gets the whole width.
    view.showPage("<p>Short</p>", {});
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(view.document()->textWidth(), view.viewport()->width());
    PageTrialChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Page"));
}

// A page held in one table, as the service's invitations are, is laid out whole: the view reads it in, lets
// the window's events run, and only then lays it out, so the window waits for one of the two at a time.
TEST(ServicePageViewTest, TheWindowsEventsRunBetweenReadingAPageInAndLayingItOut) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    ServicePageView view(nullptr);
    showOnScreen(view, QSize(489, 300));
    const TurnsBeforeLayout turns(*view.document());
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    view.showPage("<table width=600><tr><td>" +
                      numbered("<p>Day %1 of the trip, and what we saw there by the sea.</p>", 300) +
                      "</td></tr></table>",
                  {});
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_TRUE(turns.laidOut());
    EXPECT_GE(turns.between(), 1);
    EXPECT_GT(view.document()->size().height(), 300 * 10) << "the whole page";
}

// A page in a script no font of the machine has shows, its letters as empty boxes, and the window's events
// run between reading it in, looking its fonts up and laying it out.
TEST(ServicePageViewTest, APageInAScriptNoFontHasShowsWithTheWindowsEventsBetweenItsSteps) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    ASSERT_TRUE(QFontDatabase::families(QFontDatabase::Devanagari).isEmpty())
        << "the machine has a Devanagari font";
    ServicePageView view(nullptr);
    showOnScreen(view, QSize(489, 300));
    const TurnsBeforeLayout turns(*view.document());
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    view.showPage(HindiInvitation(), {});
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_TRUE(turns.laidOut());
    QTextDocument page;
    page.setHtml(HindiInvitation());
    EXPECT_EQ(view.toPlainText().size(), page.toPlainText().size());
    EXPECT_GE(turns.between(), 2);
    // What is copied is the page's own text, not the letters drawn for it.
    view.selectAll();
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.toPlainText());
}

// Pictures from the web are read in the page helper, at the size of their places, while the window's thread
// stays free; each is only painted into its place as it comes, and the page is not laid out again.
TEST(ServicePageViewTest, PicturesFromTheWebArePaintedIntoTheirPlacesAsTheyCome) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    // Of one colour throughout, darkCyan.
    const QByteArray large = Picture(5000, 5000, "PNG");
    const QByteArray small = Picture(600, 600, "PNG");
    FakeWebFiles web;
    for (int i = 0; i < 10; ++i)
        web.hold(QUrl(QStringLiteral("http://127.0.0.1/p%1.png").arg(i)), i == 0 ? large : small);
    ServicePageView view(&web);
    view.setFrameShape(QFrame::NoFrame);
    showOnScreen(view, QSize(489, 420));
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    view.showPage(numbered("<img src=\"http://127.0.0.1/p%1.png\" width=300 height=300>", 10), {});
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(pixelsOf(screenImageOf(view), QColor(Qt::darkCyan)), 0) << "nothing before it is read";
    const ThreadHold hold;
    Layouts layouts(*view.document());
    QSignalSpy arrived(&view.pictures(), &PagePictures::arrived);
    for (int i = 0; i < 10; ++i) {
        web.come(QUrl(QStringLiteral("http://127.0.0.1/p%1.png").arg(i)));
        ASSERT_TRUE(arrived.size() > i || arrived.wait(30000)) << i;
    }
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_LT(hold.worstMs(), 1000);
    // The first picture, of 25 million pixels, is kept at the size of its place only.
    EXPECT_EQ(view.pictures().picture(QUrl("http://127.0.0.1/p0.png")).size(), QSize(300, 300));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pixelsOf(screenImageOf(view), QColor(Qt::darkCyan)) >= 300 * 300; }, 5000));
}

// A picture the page gives no size holds the page's first showing back until its header has told the
// size, so its place is made before the page is laid out, once.
TEST(ServicePageViewTest, APictureWithoutASizeHasItsPlaceBeforeThePageShows) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    const QUrl picture("http://127.0.0.1/quay.png");
    FakeWebFiles web;
    web.hold(picture, Picture(120, 80, "PNG"));
    ServicePageView view(&web);
    showOnScreen(view, QSize(489, 420));
    Layouts layouts(*view.document());
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    view.showPage("<p>The quay<img src=\"http://127.0.0.1/quay.png\"></p>", {});
    QTest::qWait(300);
    EXPECT_TRUE(shown.isEmpty()) << "waiting for the picture's size";
    web.come(picture);
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_TRUE(view.toHtml().contains("width=\"120\" height=\"80\"")) << view.toHtml().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.pictures().picture(picture).isNull(); }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(shown.size(), 1);
}

// Whether the whole page can be scrolled to: wherever it is larger than the viewport, a bar that shows
// reaches its end.
bool reachable(ServicePageView& view) {
    const QSizeF page = view.document()->size();
    const auto reach = [](const QScrollBar& bar) { return bar.isVisible() ? bar.maximum() : 0; };
    return std::ceil(page.height()) <= view.viewport()->height() + reach(*view.verticalScrollBar()) &&
           std::ceil(page.width()) <= view.viewport()->width() + reach(*view.horizontalScrollBar());
}

// A page wider than the view at sizes around its own, reached from a taller and from a shorter view: it can
// be scrolled to its last line and column with either bar or both, however few pixels it lacks.
TEST(ServicePageViewTest, AResizeKeepsTheWholePageReachable) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    // A picture's place is as wide as it is, however narrow the view.
    const QString page =
        numbered("<p>Row %1</p>", 5) + "<img src=\"http://127.0.0.1/wide.png\" width=560 height=20>";
    QSize own;
    int bar = 0;
    {
        ServicePageView view(nullptr);
        view.setFrameShape(QFrame::NoFrame);
        showOnScreen(view, QSize(300, 600));
        QSignalSpy shown(&view, &ServicePageView::pageShown);
        view.showPage(page, {});
        ASSERT_TRUE(shown.wait(10000));
        own = view.document()->size().toSize();
        bar = view.horizontalScrollBar()->sizeHint().height();
    }
    ASSERT_GT(own.width(), 500);
    for (const int width : {own.width() - 60, own.width() + 4, own.width() + bar + 4}) {
        for (const int height :
             {own.height() - 4, own.height() + 4, own.height() + bar - 4, own.height() + bar + 4}) {
            for (const int from : {own.height() + 300, own.height() / 3}) {
                SCOPED_TRACE(
                    QString("%1 x %2 from a height of %3").arg(width).arg(height).arg(from).toStdString());
                ServicePageView view(nullptr);
                view.setFrameShape(QFrame::NoFrame);
                showOnScreen(view, QSize(width, from));
                QSignalSpy shown(&view, &ServicePageView::pageShown);
                view.showPage(page, {});
                ASSERT_TRUE(shown.wait(10000));
                view.resize(width, height);
                EXPECT_TRUE(QTest::qWaitFor([&] { return reachable(view); }, 10000));
                QTest::qWait(200);
                EXPECT_TRUE(reachable(view));
            }
        }
    }
}

// A page that cost the window's thread more to lay out than its trial allowed shows the notice, and is
// refused at that width from then on without a trial; at another width it is tried again.
TEST(ServicePageViewTest, APageTheWindowFoundTooDearIsRefusedAtThatWidthFromThenOn) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    QTemporaryDir folder;
    const QString log = folder.filePath("pages.log");
    PageTrialChild::SetProgram(QStringLiteral(BRV_FAULTY_PAGE));
    qputenv("BRV_PAGE_LOG", log.toUtf8());
    const auto tried = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("<p>A dear page</p>")) : 0;
    };
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    // Each reading of the window's clock finds another 200 ms gone.
    std::chrono::microseconds now{0};
    ServicePageView::SetLayoutClock([&] { return now += 200ms; });
    ServicePageView view(nullptr);
    showOnScreen(view, QSize(489, 300));
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    view.showPage("<p>A dear page</p>", {});
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(view.toPlainText(), notice.toPlainText());
    EXPECT_EQ(tried(), 1);

    ServicePageView::SetLayoutClock({});
    shown.clear();
    view.showPage("<p>A dear page</p>", {});
    ASSERT_EQ(shown.size(), 1) << "at once";
    EXPECT_EQ(view.toPlainText(), notice.toPlainText());
    view.resize(520, 200);
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(view.toPlainText(), "A dear page") << "another width";
    EXPECT_EQ(tried(), 2);
    view.resize(489, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.toPlainText() == notice.toPlainText(); }, 10000));
    EXPECT_EQ(tried(), 2);
    PageTrialChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Page"));
    qunsetenv("BRV_PAGE_LOG");
}

// Pictures without a size that come one after another over seconds: the page shows with those that came
// within the first wait, and is laid out once more at its width, when the rest have come (however long they
// trickle in), or when none has come for the last wait; a size that comes later still lays out nothing.
TEST(ServicePageViewTest, PicturesWithoutSizesComingOverTimeCostOneLayoutMore) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    constexpr int kPictures = 6;
    const auto address = [](int i) { return QUrl(QStringLiteral("http://127.0.0.1/quay%1.png").arg(i)); };
    for (const bool lastComesLate : {false, true}) {
        SCOPED_TRACE(lastComesLate ? "the last after the wait" : "all within the wait");
        FakeWebFiles web;
        for (int i = 0; i < kPictures; ++i)
            web.hold(address(i), Picture(120, 80, "PNG"));
        ServicePageView view(&web);
        showOnScreen(view, QSize(489, 420));
        Layouts layouts(*view.document());
        // The places with their sizes each time the page shows.
        QList<int> sized;
        QObject::connect(&view, &ServicePageView::pageShown, &view,
                         [&] { sized.append(int(view.toHtml().count("width=\"120\" height=\"80\""))); });
        view.showPage(numbered("<p>The quay<img src=\"http://127.0.0.1/quay%1.png\"></p>", kPictures), {});
        const int coming = lastComesLate ? kPictures - 1 : kPictures;
        // Two come before the page shows, the others one after another once it has.
        web.come(address(0));
        web.come(address(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sized.isEmpty(); }, 20000));
        // All of them trickle in for longer than the last wait, each well within it of the one before.
        const int pause =
            lastComesLate ? 3 * PagePictures::kLearnedTogetherMs : ServicePageView::kSizesLastWaitMs / 3;
        for (int i = 2; i < coming; ++i) {
            web.come(address(i));
            QTest::qWait(pause);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sized.isEmpty() && sized.last() == coming; },
                                    ServicePageView::kSizesLastWaitMs + 10000));
        EXPECT_LE(sized.first(), 2);
        if (lastComesLate) {
            web.come(address(kPictures - 1));
            QTest::qWait(1000);
        }
        EXPECT_EQ(layouts.count(), 2);
    }
}

// A page whose helper was lost shows the notice for now, and is tried again a little later.
TEST(ServicePageViewTest, APageWhoseHelperWasLostIsTriedAgain) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    QTemporaryDir folder;
    PageTrialChild::SetProgram(QStringLiteral(BRV_FAULTY_PAGE));
    PageTrialChild::SetBackstop(1000ms);
    qputenv("BRV_PAGE_LOG", folder.filePath("pages.log").toUtf8());
    ServicePageView view(nullptr);
    showOnScreen(view, QSize(489, 300));
    QSignalSpy shown(&view, &ServicePageView::pageShown);
    view.showPage("<p>stall once</p>", {});
    ASSERT_TRUE(shown.wait(10000));
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    EXPECT_EQ(view.toPlainText(), notice.toPlainText());
    ASSERT_TRUE(shown.wait(ServicePageView::kRetryMs + 10000));
    EXPECT_EQ(view.toPlainText(), "stall once");
    PageTrialChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Page"));
    PageTrialChild::SetBackstop(0ms);
    qunsetenv("BRV_PAGE_LOG");
}

} // namespace
} // namespace brv::test
