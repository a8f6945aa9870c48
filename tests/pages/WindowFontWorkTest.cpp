// What the window's font engine does with a page the helper let through, on a desktop with a font for each
// script (the fonts the tests unpack), and with GNU FreeFont beside them: it opens no font file the helper
// did not count, and passes over no font for a script but those counted, whatever the script and the face it
// is set in; marks drawn from other fonts are counted where they are drawn.
#include "FontsTried.h"
#include "LanguagePages.h"
#include "FontCoverage.h"
#include "pages/FontLookups.h"
#include "pages/PageTrialServer.h"
#include "pages/WebDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QThread>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The font files opened on this thread: the font engine opens one for each font it loads.
thread_local int fontFilesOpened = 0;

} // namespace

// Stands before the font library's own for every caller in the process, counts, and hands on.
extern "C" int FT_New_Face(void* library, const char* path, long index, void** face) {
    using Open = int (*)(void*, const char*, long, void**);
    static const Open open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "FT_New_Face"));
    ++fontFilesOpened;
    return open(library, path, index, face);
}

namespace brv::test {
namespace {

const QString kServiceStyle = QStringLiteral("body { font-family: Arial, sans-serif; font-size: 10pt }");

struct FontWork {
    int opened = 0;
    int passedOver = 0;
};

// What the layout may pass over without a search: a run's own font, once for each script shaped by tables
// it is asked for in each font the page sets such letters in.
int ownFontsPassedOver(const QString& html) {
    QTextDocument document;
    document.setDefaultStyleSheet(kServiceStyle);
    document.setHtml(html);
    QSet<std::pair<QString, int>> asked;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString key = it.fragment().charFormat().font().key();
            for (const char32_t letter : it.fragment().text().toUcs4()) {
                if (FontCoverage::ShapedByTables(letter))
                    asked.insert({key, QChar::script(letter)});
            }
        }
    }
    return int(asked.size());
}

// The font set the tests run on.
bool onATestSet() {
    const QString file = qEnvironmentVariable("FONTCONFIG_FILE");
    return file == FontSetFile(QStringLiteral("scripts")) || file == FontSetFile(QStringLiteral("free"));
}

void paint(QTextDocument& document, int height) {
    QImage canvas(int(document.textWidth()), height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, canvas.width(), canvas.height()));
}

// The window's work on the page as the helper sent it, on a thread that has found only the view's font: read
// in, its letters set in the fonts named for them, its fonts looked up, laid out and painted.
FontWork asTheWindow(const PageExchange::Shown& shown) {
    FontWork work;
    const FontsTried passed;
    const int passedBefore = FontsTried::count();
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        QTextDocument own;
        own.setHtml(QStringLiteral("<p>Brisvane Transmitter</p>"));
        own.setTextWidth(200);
        paint(own, 50);
        const int before = fontFilesOpened;
        WebDocument document;
        document.setDefaultStyleSheet(shown.styleSheet);
        document.setHtml(shown.page);
        shown.fonts.apply(document);
        FontLookups fonts(document, shown.fonts);
        while (fonts.next()) {
        }
        document.setTextWidth(shown.width);
        paint(document, int(document.documentLayout()->documentSize().height()));
        work.opened = fontFilesOpened - before;
    }));
    thread->start();
    thread->wait();
    work.passedOver = FontsTried::count() - passedBefore;
    return work;
}

// A page of a greeting in any one script, Thaana among them, and pages of 10 and 20 scripts: the window
// opens only the fonts the helper counted, and passes over no other. A script whose fonts Qt will not shape
// it with (Thaana's place its marks but substitute no letters) is drawn as empty boxes without a search.
TEST(WindowFontWorkTest, TheWindowOpensNoFontTheHelperDidNotCountForAnyScript) {
    ASSERT_TRUE(onATestSet()) << "run ./install-deps.sh";
    QList<std::pair<QString, QString>> pages;
    for (const auto& [script, greeting] : ScriptGreetings())
        pages.append({script, GreetingIn(greeting)});
    pages.append({QStringLiteral("10 scripts"), GreetingsInScripts(10)});
    pages.append({QStringLiteral("20 scripts"), GreetingsInScripts(20)});
    pages.append({QStringLiteral("every mark"), MarksAfterLetters()});
    for (const auto& [what, html] : pages) {
        SCOPED_TRACE(qPrintable(what));
        const PageExchange::Request request{600, 400, 15, {}, kServiceStyle, html, {}};
        const std::optional<PageCost> cost = CostOf(request);
        ASSERT_TRUE(cost);
        const PageExchange::PageAnswer shown = TryPage(request);
        if (!what.startsWith(QStringLiteral("every"))) {
            ASSERT_TRUE(shown) << "a greeting shows";
        } else if (!shown) {
            continue;
        }
        const FontWork work = asTheWindow(*shown);
        // The fonts counted, and the view's own: Qt may try each of a run's fonts for a script it shapes by
        // tables, in their order, before the one named for it; it tries no other.
        const qint64 counted = cost->counts.newFonts + cost->counts.namedFonts;
        EXPECT_LE(work.opened, counted);
        EXPECT_LE(work.passedOver, counted + ownFontsPassedOver(html));
    }
}

// A greeting as a heading, in bold, in italics and in both, in each script, on a desktop where some
// families shape a script in one face and not in another (FreeFont's regular faces substitute Tamil,
// Bengali, Gujarati, Oriya, Malayalam and Syriac letters, its bold and italic faces do not): each face is set
// only in fonts the layout takes for it, so the window passes over no font the helper did not count, and
// every trial gives the same verdict and work.
TEST(WindowFontWorkTest, EveryFaceOfEveryScriptIsSetInFontsTheLayoutTakesForIt) {
    ASSERT_TRUE(onATestSet()) << "run ./install-deps.sh";
    for (const auto& [script, greeting] : ScriptGreetings()) {
        SCOPED_TRACE(qPrintable(script));
        const QString html = GreetingInStyles(greeting);
        const PageExchange::Request request{600, 400, 15, {}, kServiceStyle, html, {}};
        const std::optional<PageCost> cost = CostOf(request);
        ASSERT_TRUE(cost);
        const PageExchange::PageAnswer shown = TryPage(request);
        ASSERT_TRUE(shown) << "a greeting shows in every face";
        for (int i = 0; i < 2; ++i) {
            const PageExchange::PageAnswer again = TryPage(request);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->work, shown->work);
            EXPECT_EQ(again->fonts, shown->fonts);
        }
        const FontWork work = asTheWindow(*shown);
        const qint64 counted = cost->counts.newFonts + cost->counts.namedFonts;
        EXPECT_LE(work.opened, counted);
        EXPECT_LE(work.passedOver, counted + ownFontsPassedOver(html));
    }
}

// Every combining mark after a letter: those the letter's font lacks are looked up and drawn from the fonts
// named for them, each place counted, and the page gets the same verdict from every trial at each width.
TEST(WindowFontWorkTest, MarksFromOtherFontsAreCountedAndGetTheSameVerdictEveryTime) {
    for (const int width : {600, 760}) {
        SCOPED_TRACE(width);
        const PageExchange::Request request{width, 400, 15, {}, kServiceStyle, MarksAfterLetters(), {}};
        const std::optional<PageCost> cost = CostOf(request);
        ASSERT_TRUE(cost);
        EXPECT_GE(cost->counts.fallbackPlaces, 1000);
        EXPECT_GE(cost->counts.namedFamilies, 5);
        const PageExchange::PageAnswer first = TryPage(request);
        for (int i = 0; i < 2; ++i) {
            const PageExchange::PageAnswer again = TryPage(request);
            ASSERT_EQ(again.has_value(), first.has_value());
            if (again) {
                EXPECT_EQ(again->work, first->work);
            }
        }
    }
}

} // namespace
} // namespace brv::test
