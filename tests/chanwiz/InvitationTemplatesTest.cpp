/*
 * Checks how invitation templates stored in a folder are expanded. Each table row writes its files
 * into a fresh temporary folder, builds an InvitationTemplates on that folder and calls
 * BuildInvitation. It then compares the text and whether errors() is empty. The rows cover marker
 * replacement with HTML escaping that depends on the mode, and `||TEMPLATE:name||` includes looked
 * up with the file name's case ignored. They also cover loops, path names and missing files. The
 * standalone tests cover the nesting limit, the MaxLength cap on any expansion, single expansion
 * of shared includes and BodyPart.
 */
#include "InvitationTemplates.h"

#include "TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brv {
namespace {

// One table row: the files to write, the template and mode to expand with, the values, the exact
// expected text, and whether an error must be reported.
struct TemplateCase {
    const char* name;
    // Each pair is a file name and the raw bytes written under it. Several rows name a file in
    // another case than templateName or the include, so lookup by name ignores case.
    QList<QPair<QString, QByteArray>> files; // the templates folder
    QString templateName;
    InviteMode mode;
    InvitationValues values;
    QString expected;
    // Defaults to false, so only rows that expect errors() to be non-empty set it.
    bool hasError = false;
};

// gtest finds this overload by argument lookup and uses it to print a parameter, so a failing row
// is shown by its name only.
void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << c.name;
}

class TemplateTableTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateTableTest, Expands) {
    const TemplateCase& c = GetParam();
    // Each row gets its own folder, deleted when dir leaves scope, so files of one row never leak
    // into another.
    QTemporaryDir dir;
    for (const auto& [name, text] : c.files)
        test::TestEnvironment::writeFile(dir.filePath(name), text);
    InvitationTemplates templates(dir.path());
    EXPECT_EQ(templates.BuildInvitation(c.templateName, c.values, c.mode), c.expected);
    // The joined errors are printed on failure, so an unexpected error shows its text.
    EXPECT_EQ(!templates.errors().isEmpty(), c.hasError) << templates.errors().join("\n").toStdString();
}

// The values hold an ampersand, angle brackets and CRLF breaks so rows can show escaping and the
// `<br />` conversion. By the rows, the first value is the title, the second the description, the
// third the broadcaster name, the fourth the path shown for TOKENURL in preview, and the fifth the
// message body.
const InvitationValues kValues{"Trip & Co", "Day 1\r\nDay 2", "Ann <Lee>", "/m/p.jpg", "Hello\r\nthere"};

INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateTableTest,
    ::testing::Values(
        TemplateCase{"TitleEscaped",
                     {{"INVITATION.TEM", "<h1>||CHANNELTITLE||</h1>"}},
                     "invitation.tem",
                     InviteMode::InvitePreview,
                     kValues,
                     "<h1>Trip &amp; Co</h1>"},
        TemplateCase{"DescriptionLinesAndBroadcaster",
                     {{"INVITATION.TEM", "||CHANNELDESCRIPTION||/||BROADCASTERNAME||/||BROADCASTEREMAIL||."}},
                     "INVITATION.TEM",
                     InviteMode::InviteMail,
                     kValues,
                     "Day 1<br />Day 2/Ann &lt;Lee&gt;/."},
        TemplateCase{"SameMarkerEverywhere",
                     {{"a.tem", "||CHANNELTITLE||-||CHANNELTITLE||"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     {"T", "", "", "", ""},
                     "T-T"},
        TemplateCase{"OtherCaseMarkerStays",
                     {{"a.tem", "||channeltitle||"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     kValues,
                     "||channeltitle||"},
        TemplateCase{
            "PreviewLinks",
            {{"a.tem", "||SUBSCRIPTIONURL||;||SHOWSUBSCRIPTIONURL||;||SUGGESTSUBURL||;||TOKENURL||"}},
            "a.tem",
            InviteMode::InvitePreview,
            kValues,
            "#;&laquo;Subscription URL will appear here.&raquo;;#;/m/p.jpg"},
        TemplateCase{"MailSuggestionLink",
                     {{"a.tem", "||SUBSCRIPTIONURL||;||SUGGESTSUBURL||;||CHGTOKENTEXT||"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     {"Trip", "", "", "", ""},
                     ";mailto:?subject=Brisvane%20Subscriber%20Suggestion%20for%20Channel:%20Trip;"},
        TemplateCase{"EditChangeTokenAnchor",
                     {{"a.tem", "||CHGTOKENANCHOR||||CHGTOKENTEXT||</a>"}},
                     "a.tem",
                     InviteMode::InviteEdit,
                     kValues,
                     "<a id=\"changetoken\" href=\"#changetoken\">Change representative image</a>"},
        TemplateCase{"BodyIncludeIsTheMarker",
                     {{"a.tem", "[||TEMPLATE:INVITE_BODY.TEM||]"}, {"INVITE_BODY.TEM", "file"}},
                     "a.tem",
                     InviteMode::InvitePreview,
                     {"T", "", "", "", "Hi ||CHANNELTITLE||\r\n<b>"},
                     "[Hi T<br /><b>]"},
        TemplateCase{"BodyInEditFormShowsItsMarkupAsText",
                     {{"a.tem", "||TEMPLATE:INVITE_BODY.TEM||"}},
                     "a.tem",
                     InviteMode::InviteEdit,
                     {"T", "", "", "", "Hi <b>you</b>\r\n"},
                     "<div id=\"msgbody\" class=\"maintext\">Hi &lt;b&gt;you&lt;/b&gt;<br /></div>"},
        TemplateCase{"FooterIncludeExpanded",
                     {{"INVITATION.TEM", "page ||TEMPLATE:INVITE_FOOTER.TEM||"},
                      {"invite_footer.tem", "by ||BROADCASTERNAME||"}},
                     "invitation.tem",
                     InviteMode::InviteMail,
                     {"", "", "Ann", "", ""},
                     "page by Ann"},
        TemplateCase{"IncludeOfAnyCase",
                     {{"a.tem", "x||template:b.tem||y"}, {"b.tem", "B"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     kValues,
                     "xBy"},
        TemplateCase{"MarkerNameInAnotherCaseIsTheFile",
                     {{"a.tem", "[||TEMPLATE:INVITE_BODY.TEM||][||TEMPLATE:invite_body.tem||]"},
                      {"INVITE_BODY.TEM", "file"}},
                     "a.tem",
                     InviteMode::InvitePreview,
                     {"T", "", "", "", "B"},
                     "[B][file]"},
        TemplateCase{"FileIncludedFromManyTemplatesIsExpandedAlike",
                     {{"a.tem", "||TEMPLATE:b.tem||/||TEMPLATE:c.tem||/||TEMPLATE:d.tem||"},
                      {"b.tem", "b(||TEMPLATE:d.tem||)"},
                      {"c.tem", "c(||TEMPLATE:D.TEM||)"},
                      {"d.tem", "||CHANNELTITLE||"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     {"T", "", "", "", ""},
                     "b(T)/c(T)/T"},
        TemplateCase{"MissingBodyGivesEmptyPart",
                     {{"a.tem", "[||TEMPLATE:INVITE_BODY.TEM||]"}},
                     "a.tem",
                     InviteMode::InvitePreview,
                     {"T", "", "", "", "  "},
                     "[]"},
        TemplateCase{"MissingTemplateIsEmpty", {}, "invitation.tem", InviteMode::InviteMail, kValues, ""},
        TemplateCase{"IncludeLoopStops",
                     {{"a.tem", "a(||TEMPLATE:b.tem||)"}, {"b.tem", "b(||TEMPLATE:A.TEM||)"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     kValues,
                     "a(b())",
                     true},
        TemplateCase{"SelfIncludeStops",
                     {{"a.tem", "a||TEMPLATE:a.tem||"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     kValues,
                     "a",
                     true},
        TemplateCase{"PathInIncludeRefused",
                     {{"a.tem", "[||TEMPLATE:../secret.txt||]"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     kValues,
                     "[]",
                     true},
        TemplateCase{"AbsolutePathInIncludeRefused",
                     {{"a.tem", "[||TEMPLATE:/etc/passwd||]"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     kValues,
                     "[]",
                     true},
        TemplateCase{"UnclosedIncludeStaysText",
                     {{"a.tem", "x||TEMPLATE:b"}},
                     "a.tem",
                     InviteMode::InviteMail,
                     kValues,
                     "x||TEMPLATE:b"}),
    [](const auto& info) { return std::string(info.param.name); });

// t0 through t19 each include the next, and t19 names a t20 that does not exist. The text stops
// after "15.", the output of the sixteen files t0 to t15, so the include that would open a
// seventeenth level is refused.
TEST(InvitationTemplatesTest, NestingDeeperThanSixteenStops) {
    QTemporaryDir dir;
    // Each file writes its own number and a dot, then includes the next, e.g. t3 holds
    // "3.||TEMPLATE:t4.tem||".
    for (int i = 0; i < 20; ++i)
        test::TestEnvironment::writeFile(
            dir.filePath(QStringLiteral("t%1.tem").arg(i)),
            QStringLiteral("%1.||TEMPLATE:t%2.tem||").arg(i).arg(i + 1).toUtf8());
    InvitationTemplates templates(dir.path());
    // Calls ExpandTemplateFile directly with empty values, without going through BuildInvitation.
    const QString text = templates.ExpandTemplateFile("t0.tem", {});
    EXPECT_EQ(text, "0.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.");
    // Exactly one error: the files deeper than the limit are never read, so they report nothing of
    // their own.
    ASSERT_EQ(templates.errors().size(), 1);
    EXPECT_TRUE(templates.errors().first().contains("16 levels"));
}

// The service writes the templates: whatever they include or repeat, an expansion makes no more than a page
// may hold, says what it left out, and keeps what fits.
TEST(InvitationTemplatesTest, AnExpansionStopsAtTheLengthOfAPage) {
    // 100,000 bytes, so 400 copies would come to 40,000,000 bytes, far past MaxLength.
    const QByteArray footer = QByteArray("f").repeated(100'000);
    QByteArray missing;
    // 8,000 includes, each naming a different file that is never written.
    for (int i = 0; i < 8000; ++i)
        missing += "||TEMPLATE:x" + QByteArray::number(i) + "||";
    // `start` is what the page must begin with; an empty `start` means the whole page must be
    // empty.
    struct Case {
        const char* what;
        QByteArray page;
        QString body;
        QString start;
    };
    // In the row with the footer before the page's own text, the expected "ppp" start shows the
    // footer is left out of the result while the page's own text is kept.
    const QList<Case> cases{
        {"a large footer included 400 times",
         "page " + QByteArray("||TEMPLATE:INVITE_FOOTER.TEM||").repeated(400), "", "page " + QString(footer)},
        {"the footer through a chain of includes", "page ||TEMPLATE:twice.tem||", "",
         "page " + QString(footer)},
        {"the body marker 400 times", "page " + QByteArray("||TEMPLATE:INVITE_BODY.TEM||").repeated(400),
         QString("b").repeated(10'000), "page "},
        {"a template longer than a page", QByteArray("p").repeated(InvitationTemplates::MaxLength + 1), "",
         ""},
        {"a large footer before much text of the page's own",
         "||TEMPLATE:INVITE_FOOTER.TEM||" + QByteArray("p").repeated(100'000), "", "ppp"},
        {"8,000 includes of templates that are not there", missing, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // Written in upper case but asked for as "invitation.tem", relying on lookup that ignores
        // case.
        test::TestEnvironment::writeFile(dir.filePath("INVITATION.TEM"), c.page);
        test::TestEnvironment::writeFile(dir.filePath("INVITE_FOOTER.TEM"), footer);
        // twice.tem includes the footer twice and then twice2.tem, which includes it once more.
        // That reaches the footer through a chain rather than directly.
        test::TestEnvironment::writeFile(dir.filePath("twice.tem"),
                                         QByteArray("||TEMPLATE:INVITE_FOOTER.TEM||").repeated(2) +
                                             "||TEMPLATE:twice2.tem||");
        test::TestEnvironment::writeFile(dir.filePath("twice2.tem"), "||TEMPLATE:INVITE_FOOTER.TEM||x");
        InvitationTemplates templates(dir.path());
        // Preview mode, with the row's body passed as the fifth value so INVITE_BODY.TEM markers
        // expand to it.
        const QString page =
            templates.BuildInvitation("invitation.tem", {"T", "", "", "", c.body}, InviteMode::InvitePreview);
        // Every row, however its text grows, must end within MaxLength.
        EXPECT_LE(page.size(), InvitationTemplates::MaxLength);
        EXPECT_TRUE(c.start.isEmpty() ? page.isEmpty() : page.startsWith(c.start))
            << page.left(40).toStdString();
        // An error about the length is required when something was cut after a kept start, or when
        // the page template alone exceeds MaxLength. The row of 8,000 missing includes meets
        // neither, so its errors are not checked.
        if (!c.start.isEmpty() || c.page.size() > InvitationTemplates::MaxLength) {
            ASSERT_FALSE(templates.errors().isEmpty());
            EXPECT_TRUE(templates.errors().first().contains("longer than"))
                << templates.errors().first().toStdString();
        }
    }
}

// Three templates on each of sixteen levels, each including the three of the next level: written out, the
// page would be 3^16 includes long. Each template is expanded once, each of its includes is looked at once,
// and the page stops at the length of a page.
TEST(InvitationTemplatesTest, IncludesOfIncludesAreExpandedOnce) {
    // 16 levels of 3 templates make 48 files. Written out in full the page would be 3^16 =
    // 43,046,721 includes long.
    constexpr int levels = 16;
    const QList<QByteArray> kinds{"a", "b", "c"};
    QTemporaryDir dir;
    for (int level = 0; level < levels; ++level) {
        for (const QByteArray& kind : kinds) {
            // Each template first writes its own tag, e.g. "<p>b4</p>", then includes all three of
            // the next level; the last level includes nothing.
            QByteArray text = "<p>" + kind + QByteArray::number(level) + "</p>";
            if (level + 1 < levels) {
                for (const QByteArray& next : kinds)
                    text += "||TEMPLATE:" + next + QByteArray::number(level + 1) + ".tem||";
            }
            test::TestEnvironment::writeFile(dir.filePath(kind + QByteArray::number(level) + ".tem"), text);
        }
    }
    InvitationTemplates templates(dir.path());
    const QString page = templates.ExpandTemplateFile("a0.tem", {});
    EXPECT_LE(page.size(), InvitationTemplates::MaxLength);
    // More than half of MaxLength is kept, so the cut falls late rather than giving up early.
    EXPECT_GT(page.size(), InvitationTemplates::MaxLength / 2);
    // Depth first: a0 writes its tag, then its first include a1 writes its tag, then a1's first
    // include a2 writes its tag.
    EXPECT_TRUE(page.startsWith("<p>a0</p><p>a1</p><p>a2</p>")) << page.left(40).toStdString();
    // The deepest level, 15, is reached even though most paths to it are cut.
    EXPECT_TRUE(page.contains("<p>c15</p>"));
    // What did not fit is told once for each include that stands in a template, never once for each way
    // to reach it.
    ASSERT_FALSE(templates.errors().isEmpty());
    // At most one error per include written in a file: 15 levels that include, times 3 templates,
    // times 3 includes each, makes 135.
    EXPECT_LE(templates.errors().size(), (levels - 1) * kinds.size() * kinds.size());
    EXPECT_TRUE(templates.errors().first().contains("longer than"))
        << templates.errors().first().toStdString();
}

// BodyPart keeps the text between the body tags, and returns text without them whole.
TEST(InvitationTemplatesTest, OnlyTheBodyOfAPageIsKept) {
    EXPECT_EQ(InvitationTemplates::BodyPart("<html><body>in</body></html>"), "in");
    EXPECT_EQ(InvitationTemplates::BodyPart("<p>whole</p>"), "<p>whole</p>");
}

} // namespace
} // namespace brv
