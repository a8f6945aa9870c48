// The page helper's trial as a window meets it: the verdict comes without the window's thread waiting, a
// helper that runs over, swells, crashes or babbles gives the notice, and verdicts are kept.
#include "HostilePages.h"
#include "IndexFixture.h"
#include "PageTrialChild.h"
#include "ThreadHold.h"
#include "WebDocument.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

PageExchange::Request pageOf(const QString& html, const QString& styleSheet = {}) {
    return {600, 400, QStringLiteral("Sans Serif,10,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"), styleSheet, html};
}

class PageTrialTest : public ::testing::Test {
protected:
    void TearDown() override {
        PageTrialChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Page"));
        qunsetenv("BRV_PAGE_LOG");
    }
    void useFaultyHelper() {
        PageTrialChild::SetProgram(QStringLiteral(BRV_FAULTY_PAGE));
        qputenv("BRV_PAGE_LOG", log().toUtf8());
    }
    QString log() const { return folder.filePath(QStringLiteral("pages.log")); }
    // The pages the faulty helper was asked to try, in order.
    QStringList tried() const {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // What the child decided for the page, waited for on this thread's event loop.
    static QList<QVariant> decide(PageTrialChild& child, const PageExchange::Request& page) {
        QSignalSpy decided(&child, &PageTrialChild::decided);
        child.request(page);
        if (decided.isEmpty() && !decided.wait(15000))
            return {};
        return decided.takeFirst();
    }

    QTemporaryDir folder;
};

TEST_F(PageTrialTest, AnOrdinaryPageComesBackAsTheHelperRebuiltAndLaidItOut) {
    PageTrialChild child;
    const QList<QVariant> shown = decide(child, pageOf("<h2>Trip</h2><p>Hello", "h2 { color: #0a7d32 }"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].toString(), "<h2>Trip</h2><p>Hello</p>");
    EXPECT_EQ(shown[1].toString(), "h2 { color: #0a7d32; }\n");
    // Layout tables a page of the service nests for its look: a guess at their cost refused them once.
    const QString tables =
        QString("<table width=100%><tr><td>").repeated(4) +
        numbered("<p>Paragraph %1 of the page, as the service writes one in its invitations.</p>", 200) +
        QString("</td></tr></table>").repeated(4);
    EXPECT_NE(decide(child, pageOf(tables)).value(0).toString(), WebDocument::UnshownPageNotice);
}

// A page that holds the layout for long is ended at the deadline, and the thread that asked goes on.
TEST_F(PageTrialTest, APageThatRunsOverItsDeadlineGivesTheNoticeWithoutHoldingTheThread) {
    PageTrialChild child;
    const ThreadHold hold;
    const HostilePage fonts = HostilePages().at(HostilePages().size() - 3);
    ASSERT_EQ(QString(fonts.kind), "1,490 font names over sixteen scripts");
    EXPECT_EQ(decide(child, pageOf(fonts.html)).value(0).toString(), WebDocument::UnshownPageNotice);
    EXPECT_LT(hold.worstMs(), PageTrialChild::kDeadlineMs);
}

TEST_F(PageTrialTest, AHelperThatStallsSwellsCrashesOrBabblesGivesTheNoticeAndTheNextPageANewHelper) {
    useFaultyHelper();
    PageTrialChild child;
    for (const char* fault : {"stall", "hog", "crash", "babble"}) {
        SCOPED_TRACE(fault);
        const ThreadHold hold;
        EXPECT_EQ(decide(child, pageOf(QString("<p>%1</p>").arg(fault))).value(0).toString(),
                  WebDocument::UnshownPageNotice);
        EXPECT_EQ(decide(child, pageOf("<p>fine</p>")).value(0).toString(), "<p>fine</p>");
        EXPECT_LT(hold.worstMs(), PageTrialChild::kDeadlineMs);
        // The verdict on the fine page is kept for the next round.
        EXPECT_EQ(tried().count("<p>fine</p>"), 1);
    }
}

// While a page is on trial, only the page asked for last waits, and only its verdict is shown. A page tried
// before is not tried again, whatever its verdict was.
TEST_F(PageTrialTest, OnlyTheLastPageAskedForIsTriedNextAndVerdictsAreKept) {
    useFaultyHelper();
    PageTrialChild child;
    QSignalSpy decided(&child, &PageTrialChild::decided);
    child.request(pageOf("<p>stall one</p>"));
    child.request(pageOf("<p>two</p>"));
    child.request(pageOf("<p>three</p>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decided.isEmpty(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tried().size() == 2; }, 5000));
    EXPECT_EQ(decided.size(), 1);
    EXPECT_EQ(decided.takeFirst().value(0).toString(), "<p>three</p>");
    EXPECT_EQ(tried(), (QStringList{"<p>stall one</p>", "<p>three</p>"}));
    for (const char* again : {"<p>stall one</p>", "<p>three</p>"}) {
        child.request(pageOf(again));
        ASSERT_EQ(decided.size(), 1) << "at once";
        EXPECT_EQ(decided.takeFirst().value(0).toString(),
                  QString(again).contains("stall") ? WebDocument::UnshownPageNotice : QString(again));
    }
    EXPECT_EQ(tried().size(), 2);
    // Asked for again while on trial, a page is still tried once, and what waited for it is dropped.
    child.request(pageOf("<p>stall four</p>"));
    child.request(pageOf("<p>five</p>"));
    child.request(pageOf("<p>stall four</p>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decided.isEmpty(); }, 15000));
    EXPECT_EQ(decided.takeFirst().value(0).toString(), WebDocument::UnshownPageNotice);
    QTest::qWait(100);
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(tried().mid(2), QStringList{"<p>stall four</p>"});
}

// A picture from the web is decoded in the helper: one that stalls, swells or crashes it shows nothing and
// costs the thread that asked nothing, and the next picture still decodes, in a new helper.
TEST_F(PageTrialTest, APictureThatStallsSwellsOrCrashesTheHelperShowsNothingAndTheNextStillDecodes) {
    useFaultyHelper();
    const QByteArray fine = Picture(30, 20, "PNG");
    WebDocument document(
        [&](const QUrl& name) { return name.path() == "/fine.png" ? fine : name.path().toLatin1(); });
    QSignalSpy arrived(&document, &WebDocument::pictureArrived);
    const auto picture = [&](const QString& path) {
        const QUrl name(QStringLiteral("http://127.0.0.1") + path);
        const qsizetype before = arrived.size();
        document.resource(QTextDocument::ImageResource, name);
        if (arrived.size() == before && !arrived.wait(15000))
            return QSize();
        return document.resource(QTextDocument::ImageResource, name).value<QImage>().size();
    };
    for (const char* fault : {"/stall", "/hog", "/crash", "/babble"}) {
        SCOPED_TRACE(fault);
        const ThreadHold hold;
        EXPECT_EQ(picture(QString::fromLatin1(fault)), QSize(1, 1)) << "nothing shown";
        EXPECT_LT(hold.worstMs(), PageTrialChild::kDeadlineMs);
    }
    EXPECT_EQ(picture("/fine.png"), QSize(30, 20));
}

TEST_F(PageTrialTest, WithoutItsHelperNoPageIsShown) {
    PageTrialChild::SetProgram(folder.filePath(QStringLiteral("no-such-helper")));
    PageTrialChild child;
    EXPECT_EQ(decide(child, pageOf("<p>x</p>")).value(0).toString(), WebDocument::UnshownPageNotice);
}

} // namespace
} // namespace brv::test
