// What each count of a page's layout costs: lays pages of many kinds out cold, as the page helper tries them,
// and prints for each its counts and the dearest processor time of its reading in and layout (its fonts
// looked up ahead, as the window does), beside what its counts come to, as tab-separated rows for a fit. Run
// it on a quiet machine, and with FONTCONFIG_FILE for a font set:
//     page_cost_fit [layouts a page] [a part of the kinds' names] > costs.tsv
#include "HostilePages.h"
#include "LanguagePages.h"
#include "PageHoldKinds.h"
#include "pages/PageTrialServer.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

using namespace brv;

namespace {

// Builds every page the fit is timed on. Several series share one kind name, such as the fifteen
// "paragraphs in tables" pages, so their rows are told apart only by their count columns.
QList<test::HostilePage> corpus() {
    QList<test::HostilePage> pages;
    // Three paragraph counts, each with 0 to 4 tables, make 15 pages.
    for (const int paragraphs : {100, 400, 1600})
        for (int tables = 0; tables <= 4; ++tables)
            pages.append(
                {"paragraphs in tables",
                 test::inTables(tables, test::numbered("<p>Paragraph %1 of the page, as the service writes "
                                                       "one in its invitations.</p>",
                                                       paragraphs)),
                 {}});
    for (const int words : {2000, 8000})
        pages.append({"one long paragraph", "<p>" + QString("word ").repeated(words) + "</p>", {}});
    // Each row repeats the pair of cells four times, so it has 8 cells, and 200 rows come to 1600
    // cells.
    for (const int rows : {20, 80, 200})
        pages.append(
            {"price list",
             "<table border=1>" +
                 QString("<tr>" + QString("<td>Ticket, front row</td><td>12.50</td>").repeated(4) + "</tr>")
                     .repeated(rows) +
                 "</table>",
             {}});
    // The family name carries %1, as the word does, so the count of spans sets how many faces the
    // page names.
    for (const int spans : {50, 200, 476})
        pages.append(
            {"font spans",
             test::numbered("<span style=\"font-family: 'Face %1'; font-size: 13px\">word %1 </span>", spans),
             {}});
    for (const int spans : {500, 2000})
        pages.append({"bold and plain", test::numbered("<b>word %1</b> and <i>more</i> ", spans), {}});
    // Each kind's "||WEB||" mark is replaced with a fixed local address, so the html names real
    // URLs with no bench server behind them.
    for (const char* only : {"ordinary", "price list", "paragraphs", "six tables", "spans", "pictures"})
        for (const bench::PageKind& kind : bench::PageHoldKinds(false, QString::fromLatin1(only)))
            pages.append(
                {"bench kind", QString(kind.html).replace("||WEB||", "http://127.0.0.1:9"), kind.styleSheet});
    for (const test::HostilePage& page : test::HostilePages())
        pages.append(page);
    // The kind names are kept as QByteArrays in a static list because each page keeps only
    // kind.constData(), a pointer that must stay valid after corpus() returns and while main
    // prints it with %s.
    static const QList<std::pair<QByteArray, QString>> languages = [] {
        QList<std::pair<QByteArray, QString>> all{
            {"the Hindi invitation", test::HindiInvitation()},
            {"an invitation with emoji", test::EmojiInvitation()},
            {"a page in Sinhala", test::SinhalaPage()},
            {"a welcome in 5 languages", test::Welcome(5)},
            {"a welcome in 10 languages", test::Welcome(10)},
            {"a welcome in 12 languages", test::Welcome(12)},
        };
        for (const auto& [script, html] : test::ScriptInvitations())
            all.append({"an invitation in " + script.toUtf8(), html});
        for (const auto& [kind, html] : test::LettersSetApart())
            all.append({kind.toUtf8(), html});
        for (const auto& [kind, html] : test::LettersFromOtherFonts())
            all.append({kind.toUtf8(), html});
        return all;
    }();
    for (const auto& [kind, html] : languages)
        pages.append({kind.constData(), html, {}});
    return pages;
}

} // namespace

// The first argument is the number of layouts per page, at least 1 and 5 by default. The second
// keeps only the kinds whose names contain it.
int main(int argc, char** argv) {
    // This is set before the QGuiApplication is made, since the platform is chosen when it is
    // constructed, so the bench runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // toInt gives 0 for text that is not a number, so "abc" becomes max(1, 0) = 1 layout.
    const int layouts = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 5;
    // An empty filter matches every kind, since any name contains the empty string.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // These columns must stay in the order of the printf for each row below.
    std::printf(
        "kind\tcharacters\tlines\tblocks\tfragments\tapart\tmarks apart\tpage characters\ttags\trules\trule "
        "matches\tnew "
        "fonts\tnamed fonts\tnamed families\tcolor pictures\tcolor places\tfallback places\tconfigured "
        "fonts\tcounted "
        "us\tdearest us\tcheapest us\tlookups us\n");
    for (const test::HostilePage& page : corpus()) {
        if (!QString::fromUtf8(page.kind).contains(only))
            continue;
        // Every page goes out in the same request, and only its style sheet and html vary.
        PageExchange::Request request{640, 360, 15, {}, page.styleSheet, page.html, {}};
        std::optional<PageCost> dearest;
        qint64 cheapest = -1;
        // The loop keeps the layout with the largest took and the smallest took. A failed CostOf
        // ends the page's layouts early.
        for (int i = 0; i < layouts; ++i) {
            const std::optional<PageCost> cost = CostOf(request);
            if (!cost)
                break;
            if (!dearest || cost->took > dearest->took)
                dearest = cost;
            // -1 stands for "none yet", so the first layout sets cheapest.
            cheapest = cheapest < 0 ? cost->took.count() : std::min<qint64>(cheapest, cost->took.count());
            // A page far past any bound tells enough by one layout.
            if (cost->took > std::chrono::seconds(1))
                break;
        }
        // The page prints nothing if its very first layout failed.
        if (!dearest)
            continue;
        // All the counts and the lookups come from the dearest layout, not the cheapest one.
        const LayoutCounts& c = dearest->counts;
        std::printf("%s\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%"
                    "lld\t%lld\t%lld\t%lld\t%lld\t%"
                    "lld\t%lld\t%lld\n",
                    page.kind, static_cast<long long>(c.characters), static_cast<long long>(c.lines),
                    static_cast<long long>(c.blocks), static_cast<long long>(c.fragments),
                    static_cast<long long>(c.apart), static_cast<long long>(c.marksApart),
                    static_cast<long long>(c.pageCharacters), static_cast<long long>(c.tags),
                    static_cast<long long>(c.rules), static_cast<long long>(c.ruleMatches),
                    static_cast<long long>(c.newFonts), static_cast<long long>(c.namedFonts),
                    static_cast<long long>(c.namedFamilies), static_cast<long long>(c.colorPictures),
                    static_cast<long long>(c.colorPlaces), static_cast<long long>(c.fallbackPlaces),
                    static_cast<long long>(c.configuredFonts), static_cast<long long>(c.Work().count()),
                    static_cast<long long>(dearest->took.count()), static_cast<long long>(cheapest),
                    static_cast<long long>(dearest->lookups.count()));
        // Each row is flushed as soon as it is measured, so costs.tsv keeps every finished page
        // even if a later page stalls or the run is cut short.
        std::fflush(stdout);
    }
    return 0;
}
