#include "BRV_UI_Common.h"
#include "ProcessControl.h"
#include "RespondFixture.h"
#include "cUploaderList.h"

#include <QFile>
#include <QTest>
#include <functional>

using namespace brv;
using namespace brv::test;

namespace {

// What keeps the responder's statements from taking effect.
enum class Fault {
    Locked,          // another program holds the database's write lock
    Unreadable,      // the responder's connection fails every statement, reads too
    ChannelsRefused, // deleting Channels rows fails, the statements before it do not
    FilesGone,       // the Files table cannot be read by any connection
};

class DatabaseFaultTest : public RespondFixture {
public:
    void SetUp() override {
        RespondFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // A lock held longer than this fails the statement; the tests need not wait the usual seconds.
        ASSERT_TRUE(responder->db().exec("PRAGMA busy_timeout = 50"));
        folder = index.AddFolder("media");
        index.AddChannel(folder, {{"Title", "Holidays"}});
        media = index.AddFile(folder, "clip.mp4");
        ASSERT_TRUE(MarkFolderTree(folderPath()));
    }
    void TearDown() override {
        Clear();
        responder->uploaders().Shutdown();
        RespondFixture::TearDown();
    }

    QString folderPath() const { return index.FolderPath("media"); }

    void Inflict(Fault fault) {
        switch (fault) {
        case Fault::Locked:
            lock = std::make_unique<DbConnection::Transaction>(*index.db);
            ASSERT_TRUE(lock->isActive());
            break;
        case Fault::Unreadable:
            responder->db().database().close();
            break;
        case Fault::ChannelsRefused:
            ASSERT_TRUE(index.db->exec("create trigger keep_channels before delete on channels "
                                       "begin select raise(abort, 'refused'); end"));
            break;
        case Fault::FilesGone:
            ASSERT_TRUE(index.db->exec("alter table files rename to files_away"));
            break;
        }
    }
    // Undoes whatever fault was inflicted.
    void Clear() {
        lock.reset();
        if (!responder->db().database().isOpen())
            responder->db().database().open();
        index.db->exec("drop trigger if exists keep_channels");
        if (index.db->scalar("select count(*) from sqlite_master where name='files_away'").toInt() == 1)
            index.db->exec("alter table files_away rename to files");
    }

    qint32 folder = 0;
    qint32 media = 0;
    std::unique_ptr<DbConnection::Transaction> lock;
};

struct FaultCase {
    const char* name;
    int type;
    QString target; // "%F" stands for the folder key, "%M" for the media file's key
    Fault fault;
    QStringList marks; // after the delivery mark
    std::function<void(DatabaseFaultTest&)> check;
};

void uploadRefused(DatabaseFaultTest& t) {
    EXPECT_EQ(t.Count("select count(*) from uploads"), 0);
    EXPECT_EQ(t.responder->uploaders().count(), 0);
    EXPECT_FALSE(t.fakes.waitForStarts(1, 500));
    EXPECT_EQ(t.Poll(), QStringList());
}

void channelKept(DatabaseFaultTest& t) {
    EXPECT_TRUE(t.index.Exists("Folders", t.folder));
    EXPECT_EQ(t.Count("select count(*) from channels where folderkey=?", {t.folder}), 1);
    EXPECT_TRUE(t.index.Exists("Files", t.media));
    EXPECT_TRUE(QFile::exists(t.folderPath() + "/desktop.ini"));
}

const std::vector<FaultCase>& cases() {
    static const std::vector<FaultCase> table = {
        {"UploadLocked", 13, "%M&&9|", Fault::Locked, {"107 ec=12", "121"}, uploadRefused},
        {"UploadUnreadable", 15, "%M&&9|", Fault::Unreadable, {"107 ec=12", "121"}, uploadRefused},
        {"RemoveFolderLocked", 8, "%F", Fault::Locked, {"108", "122"}, channelKept},
        {"RemoveFolderChannelsRefused", 8, "%F", Fault::ChannelsRefused, {"108", "122"}, channelKept},
        {"AddMessageLocked",
         19,
         "31||2||||http://x.test||Look||Hello||Text",
         Fault::Locked,
         {"108", "122"},
         [](DatabaseFaultTest& t) { EXPECT_EQ(t.Count("select count(*) from messages"), 0); }},
        {"WizardFolderUnreadable",
         20,
         "%F",
         Fault::Unreadable,
         {"108", "122"},
         [](DatabaseFaultTest& t) { EXPECT_FALSE(t.fakes.waitForStarts(1, 500)); }},
        {"FolderFixFilesGone",
         14,
         "%F",
         Fault::FilesGone,
         {"108", "122"},
         [](DatabaseFaultTest& t) { EXPECT_TRUE(t.gateway.requestsFor(112).isEmpty()); }},
        {"ClientDatabaseUnreadable",
         10,
         {},
         Fault::Unreadable,
         {"122"},
         [](DatabaseFaultTest& t) { EXPECT_TRUE(t.gateway.requestsFor(116).isEmpty()); }},
    };
    return table;
}

class FaultTableTest : public DatabaseFaultTest, public ::testing::WithParamInterface<int> {};

// A request whose database work fails is refused (an upload, as a busy file) or marked dead, and nothing of
// its effect is kept.
TEST_P(FaultTableTest, FailedStatementsLeaveNothingHalfDone) {
    const FaultCase& c = cases()[size_t(GetParam())];
    const int key = 700 + c.type;
    QString target = c.target;
    target.replace("%F", QString::number(folder)).replace("%M", QString::number(media));
    QStringList expected{"109"};
    expected += c.marks;
    for (QString& mark : expected)
        mark.insert(3, QString(" rk=%1").arg(key));

    Inflict(c.fault);
    EXPECT_EQ(RunRequest(key, c.type, target), expected);
    Clear();
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTableTest, ::testing::Range(0, int(cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(cases()[size_t(info.param)].name);
                         });

// A row that cannot be read is neither complete nor missing: the ended transmitter's request is marked dead
// once the row reads again.
TEST_F(DatabaseFaultTest, UnreadableRowIsNotTakenForComplete) {
    qputenv("BRV_FAKE_UPLOAD", "exit");
    ASSERT_EQ(RunRequest(1, 13, QString::number(media) + "&&9|"), QStringList({"109 rk=1", "121 rk=1"}));
    const qint64 pid = responder->uploaders().at(0).pid;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ProcessControl::IsProcessRunning(pid); }, 10000));

    Inflict(Fault::Unreadable);
    EXPECT_EQ(Poll(), QStringList());
    EXPECT_EQ(responder->uploaders().count(), 1);
    Clear();
    EXPECT_EQ(Poll(), QStringList({"122 rk=1"}));
    EXPECT_EQ(responder->uploaders().count(), 0);
}

// A transmitter whose id cannot enter the process registry is ended at once, and its request is marked dead.
TEST_F(DatabaseFaultTest, UnregisteredTransmitterIsEnded) {
    ASSERT_TRUE(index.db->exec("create trigger refuse_pids before insert on runningpids "
                               "begin select raise(abort, 'refused'); end"));
    qputenv("BRV_FAKE_UPLOAD", "wait");
    ASSERT_EQ(RunRequest(2, 13, QString::number(media) + "&&9|"), QStringList({"109 rk=2", "121 rk=2"}));
    const qint64 pid = responder->uploaders().at(0).pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessControl::IsProcessRunning(pid); }, 10000));
    EXPECT_EQ(Poll(), QStringList({"122 rk=2"}));
}

} // namespace
