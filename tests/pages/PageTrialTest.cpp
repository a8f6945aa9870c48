// The page helper as a window meets it: the verdict comes without the window's thread waiting; what counts
// is the helper's own time, not the window's clock; a helper that swells, crashes or babbles gives the
// notice for good, one that is lost gives it for now; verdicts are kept; pictures are read there too.
#include "HostilePages.h"
#include "IndexFixture.h"
#include "LanguagePages.h"
#include "ManyFontFamilies.h"
#include "PictureFixtures.h"
#include "ThreadHold.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

using namespace std::chrono_literals;

PageExchange::Request pageOf(const QString& html, const QString& styleSheet = {}) {
    return {600,        400,  15, QStringLiteral("Sans Serif,10,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"),
            styleSheet, html, {}};
}

struct Verdict {
    PageExchange::PageAnswer answer;
    bool lasting = false;

    // What the view shows.
    QString page() const { return answer ? answer->page : WebDocument::UnshownPageNotice; }
};

// The verdicts the child decides while it lives.
class Verdicts {
public:
    explicit Verdicts(PageTrialChild& child) {
        QObject::connect(&child, &PageTrialChild::decided, &m_context,
                         [this](const PageExchange::PageAnswer& answer, bool lasting) {
                             m_verdicts.append({answer, lasting});
                         });
    }
    // The next verdict, waited for on this thread's event loop as long as a helper may take to start and
    // answer before it counts as lost.
    std::optional<Verdict>
    next(int waitMs = int((HelperSession::kStartBackstop + PageTrialChild::kPageBackstop).count())) {
        if (m_verdicts.isEmpty() && !QTest::qWaitFor([this] { return !m_verdicts.isEmpty(); }, waitMs))
            return std::nullopt;
        return m_verdicts.takeFirst();
    }
    bool none() const { return m_verdicts.isEmpty(); }

private:
    QObject m_context;
    QList<Verdict> m_verdicts;
};

class PageTrialTest : public ::testing::Test {
protected:
    void TearDown() override {
        PageTrialChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Page"));
        PageTrialChild::SetBackstop(0ms);
        qunsetenv("BRV_PAGE_LOG");
        qunsetenv("FONTCONFIG_FILE");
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
    static std::optional<Verdict> decide(PageTrialChild& child, const PageExchange::Request& page) {
        Verdicts verdicts(child);
        child.request(page);
        return verdicts.next();
    }
    // What the helper read of a picture's file, waited for.
    static std::optional<PageExchange::Picture> read(PageTrialChild& child,
                                                     const PageExchange::PictureRequest& picture) {
        std::optional<std::optional<PageExchange::Picture>> read;
        const QObject context;
        QObject::connect(&child, &PageTrialChild::pictureRead, &context,
                         [&](const std::optional<PageExchange::Picture>& answer) { read = answer; });
        child.read(picture);
        if (!QTest::qWaitFor([&] { return read.has_value(); }, 30000))
            return std::nullopt;
        return *read;
    }

    QTemporaryDir folder;
};

TEST_F(PageTrialTest, AnOrdinaryPageComesBackAsTheHelperRebuiltAndLaidItOut) {
    PageTrialChild child;
    const std::optional<Verdict> shown =
        decide(child, pageOf("<h2>Trip</h2><p>Hello", "h2 { color: #0a7d32 }"));
    ASSERT_TRUE(shown && shown->answer);
    EXPECT_TRUE(shown->lasting);
    EXPECT_EQ(shown->answer->page, "<h2>Trip</h2><p>Hello</p>");
    EXPECT_EQ(shown->answer->styleSheet, "h2 { color: #0a7d32; }\n");
    EXPECT_EQ(shown->answer->width, 600);
    EXPECT_FALSE(shown->answer->scrolls);
}

// Photos the page gives no size in pixels, none or per cent, are placed at most as wide as the view beside
// its scroll bar, whatever their own size: a gallery of them shows within the view.
TEST_F(PageTrialTest, PhotosWithoutASizeInPixelsFitTheView) {
    for (const QString& size : {QString(), QStringLiteral(" width=\"100%\"")}) {
        SCOPED_TRACE(size.toStdString());
        PageExchange::Request page =
            pageOf(numbered("<p><img src=\"http://127.0.0.1/p%1.jpg\"" + size + "></p>", 30));
        for (int i = 0; i < 30; ++i)
            page.pictureSizes.insert(QStringLiteral("http://127.0.0.1/p%1.jpg").arg(i), QSize(1600, 1200));
        PageTrialChild child;
        const std::optional<Verdict> verdict = decide(child, page);
        ASSERT_TRUE(verdict && verdict->answer);
        ASSERT_EQ(verdict->answer->pictures.size(), 30);
        for (const PageRebuilder::Picture& picture : verdict->answer->pictures) {
            EXPECT_LE(picture.size.width(), verdict->answer->width) << picture.size.width();
            EXPECT_LE(std::abs(picture.size.width() * 3 - picture.size.height() * 4), 4) << "its own shape";
        }
    }
}

// Pages of the kinds the service sends, long ones too, show: what their layout counts stays within what the
// window may spend.
TEST_F(PageTrialTest, OrdinaryPagesShowBesideAScrollBarWhereTheyAreLong) {
    const QString row = "<tr>" + QString("<td>Ticket, front row</td><td>12.50</td>").repeated(4) + "</tr>";
    const QList<std::pair<const char*, QString>> pages{
        {"a price list of 80 rows of 8 cells", "<table border=1>" + row.repeated(80) + "</table>"},
        {"2,000 short paragraphs", numbered("<p>Day %1 of the trip, by the sea.</p>", 2000)},
        {"a table of 400 rows of one cell",
         "<table>" + numbered("<tr><td>Episode %1: the harbour at dawn</td></tr>", 400) + "</table>"},
        {"a page of 30 pictures",
         numbered("<p><img src=\"http://127.0.0.1/p%1.jpg\" width=120 height=90> Picture %1</p>", 30)},
        {"layout tables around 200 paragraphs",
         inTables(4,
                  numbered("<p>Paragraph %1 of the page, as the service writes one in its invitations.</p>",
                           200))},
    };
    PageTrialChild child;
    for (const auto& [what, html] : pages) {
        SCOPED_TRACE(what);
        const std::optional<Verdict> verdict = decide(child, pageOf(html));
        ASSERT_TRUE(verdict && verdict->answer);
        EXPECT_TRUE(verdict->answer->scrolls);
        EXPECT_EQ(verdict->answer->width, 600 - 15) << "beside the scroll bar";
        EXPECT_LE(verdict->answer->work, PageExchange::kWindowWork);
    }
}

// A page that would hold the window's thread longer than the window may be held is refused for good, by
// what the helper counts of that work; the thread that asked goes on meanwhile.
TEST_F(PageTrialTest, APageThatWouldHoldTheWindowGivesTheNoticeForGood) {
    PageTrialChild child;
    const ThreadHold hold;
    const HostilePage fonts = HostilePages().at(HostilePages().size() - 3);
    ASSERT_EQ(QString(fonts.kind), "1,490 font names over sixteen scripts");
    const QString tables = QString("<table border=1 width=100%><tr><td>cell</td><td>").repeated(8) +
                           QString("word ").repeated(2000) + QString("</td></tr></table>").repeated(8);
    for (const QString& page : {fonts.html, tables}) {
        const std::optional<Verdict> verdict = decide(child, pageOf(page));
        ASSERT_TRUE(verdict);
        EXPECT_FALSE(verdict->answer);
        EXPECT_TRUE(verdict->lasting);
    }
    EXPECT_LT(hold.worstMs(), 1000);
}

// A page of many fonts costs the window what finding and loading each of them costs its thread, however
// often the helper laid the page out before: each trial meets those fonts as new, as the window does, and
// is refused every time. The same words in the view's own font show.
TEST_F(PageTrialTest, APageOfManyFontsIsRefusedEveryTimeHoweverWarmTheHelper) {
    QString spans;
    QString plain;
    for (int i = 0; i < 476; ++i) {
        spans += QStringLiteral("<span style=\"font-family: Quay%1; font-size: %2px\">word %1 </span>")
                     .arg(i)
                     .arg(8 + i % 40);
        plain += QStringLiteral("<span>word %1 </span>").arg(i);
    }
    PageTrialChild child;
    for (const int width : {600, 620, 600, 640}) {
        SCOPED_TRACE(width);
        PageExchange::Request fonts = pageOf(spans);
        fonts.width = width;
        const std::optional<Verdict> verdict = decide(child, fonts);
        ASSERT_TRUE(verdict);
        EXPECT_FALSE(verdict->answer);
        EXPECT_TRUE(verdict->lasting);
        PageExchange::Request same = pageOf(plain);
        same.width = width;
        const std::optional<Verdict> shown = decide(child, same);
        ASSERT_TRUE(shown && shown->answer);
        EXPECT_LE(shown->answer->work, PageExchange::kWindowWork);
    }
}

// A page gets the same verdict from every helper, and the same cost: it rests on what the page counts, not
// on how long one layout happened to take.
TEST_F(PageTrialTest, OnePageAtOneWidthGetsTheSameVerdictFromEveryHelper) {
    const QString page = inTables(
        4, numbered("<p>Paragraph %1 of the page, as the service writes one in its invitations.</p>", 300));
    std::optional<Verdict> first;
    for (int i = 0; i < 3; ++i) {
        PageTrialChild child;
        const std::optional<Verdict> verdict = decide(child, pageOf(page));
        ASSERT_TRUE(verdict);
        if (!first)
            first = verdict;
        EXPECT_EQ(verdict->answer.has_value(), first->answer.has_value());
        if (verdict->answer && first->answer) {
            EXPECT_EQ(verdict->answer->work, first->answer->work);
        }
    }
}

// Ordinary pages in other scripts and with emoji, whatever fonts the machine has for them, show from every
// fresh helper, at the same cost, also on a desktop of hundreds of font families: the helper names the fonts
// that hold the letters the page's fonts lack from the font configuration's index, and names none for
// letters no font holds, so nothing counts a search through the machine's fonts. A page of hundreds of font
// names is refused by every helper.
TEST_F(PageTrialTest, PagesInOtherScriptsGetTheSameVerdictFromEveryFreshHelperAmongHundredsOfFamilies) {
    const HostilePage fonts = HostilePages().at(HostilePages().size() - 2);
    ASSERT_EQ(QString(fonts.kind), "300 font names over Devanagari letters");
    const QList<std::tuple<const char*, QString, bool>> pages{
        {"the Hindi invitation", HindiInvitation(), true},
        {"an invitation with emoji", EmojiInvitation(), true},
        {"a page in Sinhala", SinhalaPage(), true},
        {"a welcome in 12 languages", Welcome(12), true},
        {fonts.kind, fonts.html, false},
    };
    const ManyFontFamilies many(300);
    ASSERT_TRUE(many.made());
    QHash<QString, PageExchange::PageAnswer> onStock;
    for (const bool manyFamilies : {false, true}) {
        SCOPED_TRACE(manyFamilies ? "300 families more" : "stock fonts");
        if (manyFamilies)
            qputenv("FONTCONFIG_FILE", many.file().toUtf8());
        for (const auto& [what, html, shows] : pages) {
            SCOPED_TRACE(what);
            for (int i = 0; i < 3; ++i) {
                PageTrialChild child;
                const std::optional<Verdict> verdict = decide(child, pageOf(html));
                ASSERT_TRUE(verdict);
                EXPECT_TRUE(verdict->lasting);
                ASSERT_EQ(verdict->answer.has_value(), shows) << "helper " << i;
                if (!onStock.contains(what))
                    onStock.insert(what, verdict->answer);
                if (!verdict->answer)
                    continue;
                EXPECT_EQ(verdict->answer->work, onStock.value(what)->work) << "helper " << i;
                EXPECT_EQ(verdict->answer->fonts, onStock.value(what)->fonts) << "helper " << i;
            }
        }
    }
    const auto named = onStock.value("a page in Sinhala")->fonts.choices();
    EXPECT_TRUE(std::any_of(named.cbegin(), named.cend(), [](const FontChoices::Choice& choice) {
        return choice.family.isEmpty() && choice.letters.contains(QString::fromUtf8("ක"));
    })) << "no font is named for letters no font holds";
}

// Thousands of runs of letters no font holds, private-use letters, emoji on fonts without them and code
// points not yet assigned, cost what setting them apart costs, which each count: every fresh helper gives the
// same verdict at each width, as the window would see it.
TEST_F(PageTrialTest, PagesOfLettersNoFontHoldsGetTheSameVerdictFromEveryFreshHelperAtEachWidth) {
    const QList<std::pair<const char*, QString>> pages{
        {"1,400 private-use words", PrivateUseWords(1400)},
        {"4,000 emoji", EmojiParagraph(4000)},
        {"8,000 unassigned code points", UnassignedLetters(8000)},
    };
    for (const auto& [what, html] : pages) {
        SCOPED_TRACE(what);
        for (const int width : {600, 760}) {
            SCOPED_TRACE(width);
            std::optional<PageExchange::PageAnswer> first;
            for (int i = 0; i < 3; ++i) {
                PageExchange::Request page = pageOf(html);
                page.width = width;
                PageTrialChild child;
                const std::optional<Verdict> verdict = decide(child, page);
                ASSERT_TRUE(verdict);
                EXPECT_TRUE(verdict->lasting);
                if (!first)
                    first = verdict->answer;
                ASSERT_EQ(verdict->answer.has_value(), first->has_value()) << "helper " << i;
                if (verdict->answer) {
                    EXPECT_EQ(verdict->answer->work, (*first)->work) << "helper " << i;
                }
            }
        }
    }
}

// An invitation in fourteen languages, each in five styles, on a desktop with a font for each script: its
// named fonts count what they cost there, and every fresh helper shows it.
TEST_F(PageTrialTest, AnInvitationInFourteenLanguagesAndFiveStylesShowsWithAFontForEachScript) {
    const QString fonts = FontSetFile(QStringLiteral("scripts"));
    ASSERT_TRUE(QFile::exists(fonts)) << qPrintable(fonts) << " is missing: run ./install-deps.sh";
    qputenv("FONTCONFIG_FILE", fonts.toUtf8());
    std::optional<PageExchange::Shown> first;
    for (int i = 0; i < 3; ++i) {
        PageTrialChild child;
        const std::optional<Verdict> verdict = decide(child, pageOf(FourteenLanguages()));
        ASSERT_TRUE(verdict);
        ASSERT_TRUE(verdict->answer) << "helper " << i;
        EXPECT_TRUE(verdict->lasting);
        if (!first)
            first = verdict->answer;
        EXPECT_EQ(verdict->answer->work, first->work) << "helper " << i;
        EXPECT_EQ(verdict->answer->fonts, first->fonts) << "helper " << i;
    }
    EXPECT_GE(first->fonts.families().size(), 8) << "a font named for each of its scripts";
}

TEST_F(PageTrialTest, AHelperThatSwellsCrashesOrBabblesGivesTheNoticeForGoodAndTheNextPageANewHelper) {
    useFaultyHelper();
    PageTrialChild child;
    for (const char* fault : {"hog", "crash", "babble"}) {
        SCOPED_TRACE(fault);
        const std::optional<Verdict> failed = decide(child, pageOf(QString("<p>%1</p>").arg(fault)));
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->answer);
        EXPECT_TRUE(failed->lasting);
        EXPECT_EQ(decide(child, pageOf("<p>fine</p>"))->page(), "<p>fine</p>");
        // The verdicts are kept for the next round.
        EXPECT_EQ(tried().count("<p>fine</p>"), 1);
    }
    EXPECT_EQ(decide(child, pageOf("<p>crash</p>"))->page(), WebDocument::UnshownPageNotice);
    EXPECT_EQ(tried().count("<p>crash</p>"), 1);
}

// The helper's answer counts when it came within the helper's own time, however long it took by the clock
// or the window's thread was held: only a helper lost past the backstop gives the notice, and that only for
// now: the page is tried again when asked for again.
TEST_F(PageTrialTest, WhatCountsIsTheHelpersOwnTimeNotTheWindowsClock) {
    useFaultyHelper();
    PageTrialChild child;
    EXPECT_EQ(decide(child, pageOf("<p>late</p>"))->page(), "<p>late</p>") << "asleep, but within its time";

    PageTrialChild::SetBackstop(1000ms);
    Verdicts verdicts(child);
    child.request(pageOf("<p>held</p>"));
    // The window's thread is held past the backstop while the answer waits in the pipe.
    QThread::msleep(2500);
    const std::optional<Verdict> held = verdicts.next();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->page(), "<p>held</p>");

    const std::optional<Verdict> lost = decide(child, pageOf("<p>stall once</p>"));
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->answer);
    EXPECT_FALSE(lost->lasting);
    EXPECT_EQ(decide(child, pageOf("<p>stall once</p>"))->page(), "<p>stall once</p>") << "tried again";
    EXPECT_EQ(tried().count("<p>stall once</p>"), 2);
}

// While a page is on trial, only the page asked for last waits, and only its verdict is shown. A page tried
// before is not tried again.
TEST_F(PageTrialTest, OnlyTheLastPageAskedForIsTriedNextAndVerdictsAreKept) {
    useFaultyHelper();
    PageTrialChild child;
    Verdicts verdicts(child);
    child.request(pageOf("<p>late one</p>"));
    child.request(pageOf("<p>two</p>"));
    child.request(pageOf("<p>three</p>"));
    const std::optional<Verdict> first = verdicts.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->page(), "<p>three</p>");
    EXPECT_EQ(tried(), (QStringList{"<p>late one</p>", "<p>three</p>"}));
    for (const char* again : {"<p>late one</p>", "<p>three</p>"}) {
        child.request(pageOf(again));
        ASSERT_FALSE(verdicts.none()) << "at once";
        EXPECT_EQ(verdicts.next()->page(), QString(again));
    }
    EXPECT_EQ(tried().size(), 2);
    // Asked for again while on trial, a page is still tried once, and what waited for it is dropped.
    child.request(pageOf("<p>late four</p>"));
    child.request(pageOf("<p>five</p>"));
    child.request(pageOf("<p>late four</p>"));
    EXPECT_EQ(verdicts.next()->page(), "<p>late four</p>");
    QTest::qWait(100);
    EXPECT_TRUE(verdicts.none());
    EXPECT_EQ(tried().mid(2), QStringList{"<p>late four</p>"});
}

// A picture from the web is read in the helper, at the size asked for and within its allowance, or only for
// its own size. One that stalls, swells or crashes the helper shows nothing and costs the thread that asked
// nothing, and the next picture is still read, in a new helper.
TEST_F(PageTrialTest, PicturesAreReadInTheHelperAndOneThatFailsItCostsOnlyItself) {
    useFaultyHelper();
    PageTrialChild::SetBackstop(2000ms);
    PageTrialChild child;
    const QByteArray fine = Picture(300, 200, "PNG");
    for (const char* fault : {"stall", "hog", "crash", "babble"}) {
        SCOPED_TRACE(fault);
        const ThreadHold hold;
        EXPECT_FALSE(read(child, {1'000'000, QSize(30, 20), fault}));
        EXPECT_LT(hold.worstMs(), 1000);
    }
    const std::optional<PageExchange::Picture> shown = read(child, {1'000'000, QSize(30, 20), fine});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->own, QSize(300, 200));
    EXPECT_EQ(shown->image.size(), QSize(30, 20));
    const std::optional<PageExchange::Picture> header = read(child, {0, {}, fine});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->own, QSize(300, 200));
    EXPECT_TRUE(header->image.isNull());
    // Kept at the size of its place, or at its own where that is smaller, and allowed as it is kept.
    const std::optional<PageExchange::Picture> wide = read(child, {300 * 100, QSize(600, 100), fine});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->image.size(), QSize(300, 100));
    EXPECT_FALSE(read(child, {30 * 20 - 1, QSize(30, 20), fine})) << "past its allowance";
    EXPECT_FALSE(read(child, {1'000'000, QSize(30, 20), PictureBomb("png")})) << "too many pixels of its own";
}

TEST_F(PageTrialTest, WithoutItsHelperNoPageIsShownForNow) {
    PageTrialChild::SetProgram(folder.filePath(QStringLiteral("no-such-helper")));
    PageTrialChild child;
    const std::optional<Verdict> verdict = decide(child, pageOf("<p>x</p>"));
    ASSERT_TRUE(verdict);
    EXPECT_FALSE(verdict->answer);
    EXPECT_FALSE(verdict->lasting);
}

} // namespace
} // namespace brv::test
