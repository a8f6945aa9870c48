/*
 * Drives the responder through polls against a fake gateway and checks the marks sent back for
 * each request type. It also checks each request's effect on the index database, on files and on
 * started programs. A table of DispatchCase rows runs as one parameterized test per row. The
 * PollTest cases cover whole replies: run order, elements missing a key or a type, a reply
 * carrying errors, arguments with extra text after their value, the upload display reset, the idle
 * probe, and polls that prepare no statement.
 */
#include "BRV_UI_Common.h"
#include "RespondFixture.h"
#include "cConnect.h"
#include "cUploaderList.h"
#include "store/DbConnection.h"
#include "store/ProgramContext.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>

using namespace brv;
using namespace brv::test;

// Every table row shares this state. It holds a folder whose name has a blank, with a channel, a
// media file and a subfolder, all marked as a tree. It also holds a small tmp7.zip in the work
// folder's misc path.
class DispatchTest : public RespondFixture, public ::testing::WithParamInterface<int> {
public:
    qint32 folder = 0;
    qint32 media = 0;
    QString zip;

    void SetUp() override {
        RespondFixture::SetUp();
        // The blank in the name puts a path with a space through the RemoveFolder and WizardFolder
        // rows.
        folder = index.AddFolder(QStringLiteral("with blanks"));
        index.AddChannel(folder, {{QStringLiteral("Title"), QStringLiteral("Holidays")}});
        media = index.AddFile(folder, QStringLiteral("a.mp3"));
        // The subfolder lets RemoveFolder show that desktop.ini goes from below the top folder
        // too, after MarkFolderTree has placed it in both.
        QDir().mkpath(folderPath() + QStringLiteral("/sub"));
        ASSERT_TRUE(MarkFolderTree(folderPath()));
        // The number in tmp7.zip matches the DeleteTempZip row, whose target 7 names the zip that
        // must be removed.
        zip = responder->context().WorkFolder.MiscPath() + QStringLiteral("/tmp7.zip");
        TestEnvironment::writeFile(zip, "zip");
    }
    QString folderPath() const { return index.FolderPath(QStringLiteral("with blanks")); }
    // Stops any uploader a row started before the base TearDown runs.
    void TearDown() override {
        responder->uploaders().Shutdown();
        RespondFixture::TearDown();
    }
};

namespace {

// One request type of the table: what the service queues, what it hears back in order, and what changes.
struct DispatchCase {
    // Used as the test name suffix and in the failure trace.
    const char* name;
    // The request key is 500 plus this type, so each row gets its own key.
    int type;
    // The request's argument; "%F" stands for the folder key, "%M" for the media file's key.
    QString target;
    QStringList marks; // after the delivery mark; "%K" stands for the request key
    // Runs after the marks have been compared, to check the request's effect through the fixture.
    std::function<void(DispatchTest&)> check;
};

// The marks that every refused type gets, used by the TypeZero, Seven, Sixteen and Unknown rows.
// PollTest expects the same pair for malformed arguments.
const QStringList kRefused = {QStringLiteral("107 rk=%K ec=26"), QStringLiteral("121 rk=%K")};

// For rows whose only effect is their marks.
void unchanged(DispatchTest&) {}

// Built once on the first call. INSTANTIATE_TEST_SUITE_P reads its size at registration and each
// test indexes it by its parameter, so the order of rows fixes which parameter runs which request.
const std::vector<DispatchCase>& cases() {
    static const std::vector<DispatchCase> table = {
        {"TypeZero", 0, {}, kRefused, unchanged},
        {"Ack", 5, {}, {"108 rk=%K"}, unchanged},
        {"None", 6, {}, {}, unchanged},
        {"Seven", 7, {}, kRefused, unchanged},
        {"RemoveFolder",
         8,
         "%F",
         {"108 rk=%K"},
         [](DispatchTest& t) {
             // RemoveFolder deletes the folder row, its channel and its files, and leaves a
             // semaphore file named after the folder key. It also takes desktop.ini out of both
             // the folder and its subfolder.
             EXPECT_FALSE(t.index.Exists("Folders", t.folder));
             EXPECT_EQ(t.Count("select count(*) from channels where folderkey=?", {t.folder}), 0);
             EXPECT_FALSE(t.index.Exists("Files", t.media));
             EXPECT_TRUE(QFile::exists(t.responder->context().SemaphorePath + "/~~REMFOLDER#" +
                                       QString::number(t.folder) + ".BRV"));
             for (const QString& unmarked : {t.folderPath(), t.folderPath() + "/sub"})
                 EXPECT_FALSE(QFile::exists(unmarked + "/desktop.ini")) << unmarked.toStdString();
         }},
        {"ClientDetails",
         9,
         {},
         {"115 rk=%K", "121 rk=%K"},
         [](DispatchTest& t) {
             // last() takes the most recent body posted under 115, which must be the client
             // details document.
             const QString doc = postedDocument(t.gateway.requestsFor(115).last());
             EXPECT_TRUE(doc.contains("PURPOSE=\"CLIENTDETAILS\"")) << doc.toStdString();
         }},
        {"ClientDatabase",
         10,
         {},
         {"116 rk=%K", "121 rk=%K"},
         [](DispatchTest& t) {
             // The database dump posted under 116 must include the Files table.
             const QString doc = postedDocument(t.gateway.requestsFor(116).last());
             EXPECT_TRUE(doc.contains("<TABLE NAME=\"Files\">")) << doc.toStdString();
         }},
        {"ClientDataEmpty",
         11,
         {},
         {"117 rk=%K", "121 rk=%K"},
         [](DispatchTest& t) { EXPECT_EQ(t.gateway.requestsFor(117).last().body, "content="); }},
        {"DeleteTempZip",
         12,
         "7",
         {"108 rk=%K"},
         [](DispatchTest& t) { EXPECT_FALSE(QFile::exists(t.zip)); }},
        {"Upload",
         13,
         "%M&&900|640",
         {"121 rk=%K"},
         [](DispatchTest& t) {
             // The target %M&&900|640 gives the file key, remote key 900 and resolution 640.
             // Request 13 stores type 1, while requests 15 and 17 below store type 2.
             EXPECT_EQ(
                 t.Count("select count(*) from uploads where filekey=? and remotekey=900 and type=1 and "
                         "resolution=640",
                         {t.media}),
                 1);
             // The upload program runs as a separate process, so its start has to be awaited. It
             // receives /UP followed by the key of the new uploads row.
             ASSERT_TRUE(t.fakes.waitForStarts(1));
             const qint32 row = t.index.db->scalar("select [key] from uploads").toInt();
             EXPECT_EQ(t.fakes.starts().first(),
                       QStringList({"BRV_Tx_Upload", "/UP " + QString::number(row)}));
         }},
        {"FolderFix",
         14,
         "%F",
         {"108 rk=%K", "112"},
         [](DispatchTest& t) {
             // FolderFix posts a 112 document with SOURCE BRVMAINTENANCE after its 108 mark.
             const QString doc = postedDocument(t.gateway.requestsFor(112).last());
             EXPECT_TRUE(doc.contains("SOURCE=\"BRVMAINTENANCE\"")) << doc.toStdString();
         }},
        {"UploadTA",
         15,
         "%M&&901|",
         {"121 rk=%K"},
         [](DispatchTest& t) {
             // An empty resolution after the bar is stored as 0.
             EXPECT_EQ(t.Count("select count(*) from uploads where type=2 and resolution=0"), 1);
         }},
        {"Sixteen", 16, {}, kRefused, unchanged},
        {"UploadType2",
         17,
         "%M&&902|",
         {"121 rk=%K"},
         [](DispatchTest& t) { EXPECT_EQ(t.Count("select count(*) from uploads where type=2"), 1); }},
        {"StartWizard",
         18,
         {},
         {"108 rk=%K"},
         [](DispatchTest& t) {
             // With no target the wizard starts with /B. The WizardFolder row below starts it with
             // the folder's path instead and keeps the folder row.
             ASSERT_TRUE(t.fakes.waitForStarts(1));
             EXPECT_EQ(t.fakes.starts().first(), QStringList({"BRV_Tx_Wizard", "/B"}));
         }},
        {"AddMessage",
         19,
         "31||2||||http://x.test||Look||Hello||Text",
         {"108 rk=%K"},
         [](DispatchTest& t) {
             // Split on ||, the fields are id 31, mode 2, an empty field, the URL, caption Look,
             // subject Hello and message Text. The stored row has expires 0 and no expiration
             // date.
             EXPECT_EQ(t.Count("select count(*) from messages where id=31 and mode=2 and subject='Hello' and "
                               "message='Text' and expires=0 and expirationdate is null"),
                       1);
         }},
        {"WizardFolder",
         20,
         "%F",
         {"108 rk=%K"},
         [](DispatchTest& t) {
             ASSERT_TRUE(t.fakes.waitForStarts(1));
             EXPECT_EQ(t.fakes.starts().first(), QStringList({"BRV_Tx_Wizard", t.folderPath()}));
             EXPECT_TRUE(t.index.Exists("Folders", t.folder));
         }},
        {"Unknown", 99, {}, kRefused, unchanged},
    };
    return table;
}

} // namespace

// Every request type of the table, one poll each: the marks the service receives in order, and the effect.
TEST_P(DispatchTest, RequestTypeGivesItsMarksAndEffect) {
    // The parameter is the row's index in the table.
    const DispatchCase& c = cases()[size_t(GetParam())];
    SCOPED_TRACE(c.name);
    // For example, Upload, type 13, runs as key 513.
    const int key = 500 + c.type;
    QString target = c.target;
    // %F and %M become the keys created in SetUp, so %M&&900|640 becomes the media key followed by
    // &&900|640.
    target.replace("%F", QString::number(folder)).replace("%M", QString::number(media));
    // Every request first gets the delivery mark, then the row's marks, with %K replaced in all of
    // them. For Ack the expected list is 109 rk=505 followed by 108 rk=505.
    QStringList expected{"109 rk=%K"};
    expected += c.marks;
    expected.replaceInStrings("%K", QString::number(key));

    // The marks are compared as a whole list, in order, before the effect check runs.
    EXPECT_EQ(RunRequest(key, c.type, target), expected);
    c.check(*this);
}

// Range gives one test per row, and the name generator uses the row's name so that a failure names
// the request type.
INSTANTIATE_TEST_SUITE_P(Table, DispatchTest, ::testing::Range(0, int(cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(cases()[size_t(info.param)].name);
                         });

// Each test builds its own rows and gateway replies.
class PollTest : public RespondFixture {};

// Types 5, 6 and 8 in one reply: 108, nothing, then 108 before the folder's rows go; a key twice runs twice.
TEST_F(PollTest, RequestsRunInReplyOrder) {
    const qint32 folder = index.AddFolder("gone");
    // Key 3 appears twice with the same folder. Both run and both get 108, the second after the
    // folder is already gone.
    gateway.addPollBatch(
        {{1, 5, {}}, {2, 6, {}}, {3, 8, QString::number(folder)}, {3, 8, QString::number(folder)}});
    // All delivery marks come first, in reply order, then the results in the same order; type 6
    // gives no result mark.
    EXPECT_EQ(Poll(), QStringList({"109 rk=1", "109 rk=2", "109 rk=3", "109 rk=3", "108 rk=1", "108 rk=3",
                                   "108 rk=3"}));
    EXPECT_FALSE(index.Exists("Folders", folder));
}

// An element without a whole-number request key is recorded, never run as request 0; one with a key but no
// type is refused as a type the responder does not handle.
TEST_F(PollTest, ElementWithoutKeyIsRecordedWithoutTypeRefused) {
    // The elements are: one with no key, one with a type but no key, key 78 with no type, and key
    // 77 with type 5. Only keyed elements get a delivery mark. Key 78 is refused like an unknown
    // type, and key 77 runs like the Ack row. The two keyless elements become one error record
    // that counts 2.
    gateway.on(102, GatewayReply::document({{"REQUEST", "x"},
                                            {"REQUEST", "y", 5},
                                            {"REQUEST", "w", std::nullopt, 78},
                                            {"REQUEST", "z", 5, 77}}));
    EXPECT_EQ(Poll(), QStringList({"109 rk=78", "109 rk=77", "107 rk=78 ec=26", "121 rk=78", "108 rk=77"}));
    ASSERT_EQ(responder->session().Errors.size(), 1);
    EXPECT_TRUE(responder->session().Errors.first().Description.contains("without a request key: 2"));
    // The status stays 1 despite the keyless elements, unlike the 3 that a reply with errors gives
    // below.
    EXPECT_EQ(responder->ConnStatus(), 1);
}

// Thousands of keyless elements, one with a huge name, make one short record of the poll; the request among
// them still runs.
TEST_F(PollTest, ManyKeylessElementsMakeOneShortRecord) {
    // There are 20,000 keyless elements, the first with a 100,000-character name, followed by one
    // keyed request. The count goes into a single error whose text stays under 1024 characters,
    // and the error log gains exactly one row.
    constexpr int kKeyless = 20'000;
    QList<ReplyElement> elements{{QString(100'000, QLatin1Char('N')), "x", 5}};
    for (int i = 1; i < kKeyless; ++i)
        elements.append({"REQUEST", "x", 5});
    elements.append({"REQUEST", "z", 5, 77});
    gateway.on(102, GatewayReply::document(elements));
    const qint32 before = Count("select count(*) from errorlog");

    EXPECT_EQ(Poll(), QStringList({"109 rk=77", "108 rk=77"}));
    ASSERT_EQ(responder->session().Errors.size(), 1);
    const QString description = responder->session().Errors.first().Description;
    EXPECT_TRUE(description.contains("without a request key: 20000")) << description.left(200).toStdString();
    EXPECT_LT(description.size(), 1024);
    EXPECT_EQ(Count("select count(*) from errorlog"), before + 1);
    // No stored description reaches 64 KiB, so the huge name was not copied into the log.
    EXPECT_LT(Count("select max(length(description)) from errorlog"), 64 * 1024);
}

// A reply with errors runs nothing and shows the connection as failed.
TEST_F(PollTest, ReplyWithErrorsRunsNothing) {
    // A reply carrying an error list yields no marks and sets ConnStatus to 3.
    gateway.on(102, GatewayReply::errors({"Service busy"}));
    EXPECT_EQ(Poll(), QStringList());
    EXPECT_EQ(responder->ConnStatus(), 3);
}

// Hostile arguments: a key with SQL after it, a zip number that climbs out of the work folder, a message with
// quotes and surplus "||" fields change nothing they should not.
TEST_F(PollTest, HostileArgumentsChangeNothingElse) {
    // Each argument has extra text after a value that looks valid. The responder refuses them with
    // ec=26, or ec=21 for the upload. Only the message is stored, with its quotes and text kept as
    // given.
    const qint32 folder = index.AddFolder("kept");
    const qint32 media = index.AddFile(folder, "a.mp3");
    const QString outside = index.env.path("x.zip");
    TestEnvironment::writeFile(outside, "not ours");
    const QString misc = responder->context().WorkFolder.MiscPath();
    // One x.zip lies outside the misc folder and one inside it, and both must survive request 12
    // with target ../../x.
    TestEnvironment::writeFile(misc + "/x.zip", "not ours");

    EXPECT_EQ(RunRequest(61, 8, "5; drop table files"),
              QStringList({"109 rk=61", "107 rk=61 ec=26", "121 rk=61"}));
    EXPECT_EQ(RunRequest(62, 12, "../../x"), QStringList({"109 rk=62", "107 rk=62 ec=26", "121 rk=62"}));
    EXPECT_EQ(RunRequest(63, 14, "1 or 1=1"), QStringList({"109 rk=63", "107 rk=63 ec=26", "121 rk=63"}));
    EXPECT_EQ(RunRequest(64, 20, "1; rm -rf /"), QStringList({"109 rk=64", "107 rk=64 ec=26", "121 rk=64"}));
    // The media key is valid but has text after it, so the request is refused with ec=21 and adds
    // no uploads row.
    EXPECT_EQ(RunRequest(65, 13, QString("%1; drop table files|0").arg(media)),
              QStringList({"109 rk=65", "107 rk=65 ec=21", "121 rk=65"}));
    const QString text =
        "41||1||||http://x.test/'a'||Cap \"q\"||Sub'ject'); delete from files; --||Body||more||end";
    // The surplus || fields stay inside the message text instead of shifting other columns. Quotes
    // and SQL-looking text are stored unchanged.
    EXPECT_EQ(RunRequest(66, 19, text), QStringList({"109 rk=66", "108 rk=66"}));

    EXPECT_TRUE(index.Exists("Folders", folder));
    EXPECT_TRUE(index.Exists("Files", media));
    EXPECT_EQ(Count("select count(*) from uploads"), 0);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(misc + "/x.zip"));
    // None of these requests may start a program.
    EXPECT_TRUE(fakes.starts().isEmpty());
    EXPECT_EQ(index.db->scalar("select [subject] from messages where id=41").toString(),
              "Sub'ject'); delete from files; --");
    EXPECT_EQ(index.db->scalar("select [urlcaption] from messages where id=41").toString(), "Cap \"q\"");
    EXPECT_EQ(index.db->scalar("select [message] from messages where id=41").toString(), "Body||more||end");
}

// Request 12 shows no upload until the next poll recomputes the display.
TEST_F(PollTest, DeleteTempZipResetsTheUploadDisplay) {
    const qint32 folder = index.AddFolder("f");
    const qint32 media = index.AddFile(folder, "a.mp3");
    // The fake uploader reports progress and keeps running, so its uploads row stays in progress.
    qputenv("BRV_FAKE_UPLOAD", "progress wait");
    RunRequest(70, 13, QString::number(media) + "&&1|");
    ASSERT_TRUE(fakes.waitForStarts(1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Count("select count(*) from uploads where inprogress<>0") == 1; }, 10000));
    gateway.addPollBatch({{71, 12, "3"}});
    // The first poll after request 12 reports Status 0 and Percent 0, even though the upload is
    // still running.
    Poll();
    EXPECT_EQ(responder->Status(), 0);
    EXPECT_EQ(responder->Percent(), 0);
    // The next poll reads the running upload back into the display.
    Poll();
    EXPECT_EQ(responder->Status(), 1);
    EXPECT_EQ(responder->Percent(), 42);
    responder->uploaders().Shutdown();
}

// With the idle limit reached by empty polls and no upload, the probe for the next upload starts once.
TEST_F(PollTest, IdlePollsStartTheProbe) {
    // The limit is three days in milliseconds. Two empty polls start nothing. After a reply
    // holding only a type 6 request and two more polls, the upload program has started exactly
    // once, with /CHECK.
    responder->setIdleLimit(3 * 86'400'000);
    Poll();
    Poll();
    EXPECT_TRUE(fakes.starts().isEmpty());
    gateway.addPollBatch({{80, 6, {}}});
    Poll();
    Poll();
    ASSERT_TRUE(fakes.waitForStarts(1));
    EXPECT_EQ(fakes.starts(), QList<QStringList>({{"BRV_Tx_Upload", "/CHECK"}}));
}

// Polls that bring nothing, the responder's state at rest, ask nothing of the database once the first has
// run.
TEST_F(PollTest, PollsAtRestPrepareNoStatement) {
    // The first poll may prepare statements. The next ten must add nothing to the count of
    // statements prepared in the process.
    EXPECT_EQ(Poll(), QStringList());
    const quint64 prepared = DbConnection::preparedInProcess();
    for (int poll = 0; poll < 10; ++poll)
        EXPECT_EQ(Poll(), QStringList());
    EXPECT_EQ(DbConnection::preparedInProcess() - prepared, 0u);
    EXPECT_EQ(responder->ConnStatus(), 1);
}
