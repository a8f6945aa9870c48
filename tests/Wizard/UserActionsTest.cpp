// What users do to the files of a channel, each while the detector watches (at once, or a step at a time),
// while none runs, and before a channel wizard that is cancelled: the service ends up with the disk as it is,
// hears only of files it has, and each file keeps the title and notes the user gave it.
#include "ChannelSend.h"
#include "Detector.h"
#include "FolderPreparation.h"
#include "WizardFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSqlQuery>
#include <QTest>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace brv;
using namespace brv::test;

namespace {

void put(const QString& path, const QByteArray& content) {
    WizardFixture::WriteAlike(path, content);
}

void move(const QString& from, const QString& to) {
    WizardFixture::Move(from, to);
}

// One thing a user does, in steps on the folder.
using Step = std::function<void(const QString& root)>;

struct Action {
    const char* name;
    // Files there before, each holding its own name, each titled by the user.
    std::vector<const char*> files;
    std::vector<Step> steps;
    // The service is away from the first step until every step is recorded, or until the steps are done
    // where no detector watches.
    bool outage = false;
    // The file whose content the user changes: its title becomes its name again, as for every change.
    const char* changed = "";
    // Done while the detector watches, and sent, before the steps.
    std::vector<Step> before = {};
};

// How the detector meets what the user does.
enum class Way { WatchingAtOnce, WatchingStepByStep, NoneRunning, BeforeACancelledWizard };

const char* nameOf(Way way) {
    switch (way) {
    case Way::WatchingAtOnce:
        return "WatchingAtOnce";
    case Way::WatchingStepByStep:
        return "WatchingStepByStep";
    case Way::NoneRunning:
        return "NoneRunning";
    case Way::BeforeACancelledWizard:
        return "BeforeACancelledWizard";
    }
    return "";
}

const std::vector<Action>& actions() {
    static const std::vector<Action> all = {
        {"SaveThenRename",
         {"a.mp3"},
         {[](const QString& r) { put(r + "/n.mp3", "a new song"); },
          [](const QString& r) { move(r + "/n.mp3", r + "/m.mp3"); }}},
        {"SaveChangeAndRenameDuringAnOutage",
         {"a.mp3"},
         {[](const QString& r) { put(r + "/n.mp3", "a new song"); },
          [](const QString& r) { put(r + "/a.mp3", "a.mp3, longer since the user changed it"); },
          [](const QString& r) { move(r + "/n.mp3", r + "/m.mp3"); },
          [](const QString& r) { move(r + "/a.mp3", r + "/c.mp3"); }},
         true,
         "a.mp3"},
        {"RenameAndNewFileAtTheOldName",
         {"a.mp3", "bb.mp3"},
         {[](const QString& r) { move(r + "/a.mp3", r + "/b.mp3"); },
          [](const QString& r) { put(r + "/a.mp3", "A.MP3"); }}},
        {"TwinsRenamedCrosswise",
         {"a.mp3", "b.mp3"},
         {[](const QString& r) { move(r + "/a.mp3", r + "/d.mp3"); },
          [](const QString& r) { move(r + "/b.mp3", r + "/c.mp3"); }}},
        {"TwinsSwappedThroughATemporaryName",
         {"a.mp3", "b.mp3"},
         {[](const QString& r) { move(r + "/a.mp3", r + "/t.mp3"); },
          [](const QString& r) { move(r + "/b.mp3", r + "/a.mp3"); },
          [](const QString& r) { move(r + "/t.mp3", r + "/b.mp3"); }}},
        {"TwinsMovedAcrossSubFolders",
         {"A/x.mp3", "B/y.mp3"},
         {[](const QString& r) { move(r + "/A/x.mp3", r + "/B/t.mp3"); },
          [](const QString& r) { move(r + "/B/y.mp3", r + "/A/x.mp3"); },
          [](const QString& r) { move(r + "/B/t.mp3", r + "/B/y.mp3"); }}},
        {"HardLinkThenTheFirstNameRemoved",
         {"a.mp3", "bb.mp3"},
         {[](const QString& r) {
              ASSERT_EQ(::link(QFile::encodeName(r + "/a.mp3"), QFile::encodeName(r + "/c.mp3")), 0);
          },
          [](const QString& r) { ASSERT_TRUE(QFile::remove(r + "/a.mp3")); }}},
        {"HardLinkSentThenTheSecondNameRemoved",
         {"a.mp3", "bb.mp3"},
         {[](const QString& r) { ASSERT_TRUE(QFile::remove(r + "/c.mp3")); }},
         false,
         "",
         {[](const QString& r) {
             ASSERT_EQ(::link(QFile::encodeName(r + "/a.mp3"), QFile::encodeName(r + "/c.mp3")), 0);
         }}},
        {"SymbolicLinkSentThenRemoved",
         {"a.mp3", "bb.mp3"},
         {[](const QString& r) { ASSERT_TRUE(QFile::remove(r + "/c.mp3")); }},
         false,
         "",
         {[](const QString& r) { ASSERT_EQ(::symlink("a.mp3", QFile::encodeName(r + "/c.mp3")), 0); }}},
        // An editor writes the new content aside, slowly enough to be sent, and renames it over the file.
        {"EditorSaveThroughATemporaryFileSent",
         {"a.mp3", "bb.mp3"},
         {[](const QString& r) {
             ASSERT_EQ(::rename(QFile::encodeName(r + "/a.tmp.mp3"), QFile::encodeName(r + "/a.mp3")), 0);
         }},
         false,
         "a.mp3",
         {[](const QString& r) { put(r + "/a.tmp.mp3", "a.mp3, saved anew by an editor"); }}},
    };
    return all;
}

struct Case {
    size_t action;
    Way way;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(actions()[info.param.action].name) + "_" + nameOf(info.param.way);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (size_t a = 0; a < actions().size(); ++a) {
        for (const Way way :
             {Way::WatchingAtOnce, Way::WatchingStepByStep, Way::NoneRunning, Way::BeforeACancelledWizard})
            cases.push_back({a, way});
    }
    return cases;
}

// A file as the service holds it, by its key.
struct ServiceFile {
    QString path; // its folder below the channel's (upper-cased, as the documents carry it) and its name
    qint64 size = -1;
};

class UserActions : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        root = fx.Folder("channel");
        for (const char* file : action().files)
            put(root + "/" + file, file);
        folderKey = fx.AddFolderRow(root);
        startDetector();
        // The detector finds every file new and tells the service; then the user titles each.
        ASSERT_TRUE(settled()) << rowsText().toStdString();
        QSqlQuery rows = fx.db().query("select [key], [path] from files");
        QList<std::pair<qint32, QString>> keys;
        while (rows.next())
            keys.append({rows.value(0).toInt(), rows.value(1).toString().mid(root.size() + 1)});
        for (const auto& [key, path] : keys) {
            ASSERT_TRUE(fx.db().exec("update files set [title]=?, [description]=? where [key]=?",
                                     {"Title of " + path, "Notes of " + path, key}));
            titled << path;
        }
        titled.sort();
        ASSERT_EQ(titled.size(), qsizetype(action().files.size()));
        if (action().before.empty())
            return;
        for (const Step& step : action().before)
            step(root);
        ASSERT_TRUE(settled()) << rowsText().toStdString();
    }

    const Action& action() const { return actions()[GetParam().action]; }

    void startDetector() {
        detector = std::make_unique<Detector>();
        detector->setSendDelay(150);
        detector->setRetryDelays(100, 400);
        QString error;
        ASSERT_TRUE(detector->StartD(&error)) << error.toStdString();
        detector->setCommStatus(1);
    }

    // The files on the disk, by their paths below the folder.
    QMap<QString, QByteArray> disk() const {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                files.insert(file.fileName().mid(root.size() + 1), file.readAll());
        }
        return files;
    }

    QString rowsText() {
        QStringList rows;
        QSqlQuery q = fx.db().query("select [key], [path], [new], [changed], [renamed], [deleted], "
                                    "[wizardchange] from files order by [key]");
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 7; ++i)
                cells << q.value(i).toString();
            rows << cells.join(' ');
        }
        return rows.join('\n');
    }

    // The live rows name the files on the disk, and nothing waits for the service.
    bool recorded() {
        QStringList paths;
        QSqlQuery q = fx.db().query("select [path] from files where ifnull([deleted],0)=0");
        while (q.next())
            paths << q.value(0).toString().mid(root.size() + 1);
        paths.sort();
        return paths == QStringList(disk().keys());
    }
    // Each file the user wrote notes of has them on the row at its path now.
    bool notesFollowTheFiles() {
        const QMap<QString, QByteArray> files = disk();
        QSqlQuery q = fx.db().query("select [path], [description] from files where ifnull([deleted],0)=0 and "
                                    "[description] like 'Notes of %'");
        while (q.next()) {
            if (!files.value(q.value(0).toString().mid(root.size() + 1))
                     .startsWith(q.value(1).toString().mid(9).toUtf8()))
                return false;
        }
        return true;
    }
    // Every change was recorded and the service took it.
    bool settled() {
        return fx.gateway.waitUntil(
            [&] {
                return recorded() &&
                       fx.Count(
                           "select count(*) from files where [new]<>0 or [changed]<>0 or [renamed]<>0 or "
                           "[deleted]<>0 or [wizardchange]<>0") == 0 &&
                       notesFollowTheFiles();
            },
            30000);
    }

    // The steps as the way has the detector meet them.
    void act() {
        if (action().outage)
            fx.gateway.goAway();
        const Way way = GetParam().way;
        const bool watching = way == Way::WatchingAtOnce || way == Way::WatchingStepByStep;
        if (!watching)
            detector.reset();
        for (const Step& step : action().steps) {
            step(root);
            if (way == Way::WatchingStepByStep) {
                ASSERT_TRUE(fx.gateway.waitUntil([&] { return recorded(); }, 10000))
                    << rowsText().toStdString();
            }
        }
        // The service mends while no detector runs.
        if (action().outage && !watching) {
            ASSERT_TRUE(fx.gateway.comeBack());
        }
        if (way == Way::BeforeACancelledWizard) {
            QString path = root;
            bool isNew = false;
            const qint32 held =
                FolderPreparation(fx.db(), fx.program().Exclusions()).PrepareFolder(path, isNew);
            ASSERT_EQ(held, folderKey);
            ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
            ASSERT_TRUE(
                ChannelSend(fx.program().context(), *fx.program().Connect(), 75).UndoCancelledRun(held));
        }
        if (!watching)
            startDetector();
        if (action().outage && watching) {
            ASSERT_TRUE(fx.gateway.waitUntil([&] { return recorded(); }, 10000)) << rowsText().toStdString();
            ASSERT_TRUE(fx.gateway.comeBack());
        }
    }

    // The service's files rebuilt from every document it took, in order; what a document says of a key the
    // service does not have (or a new one of a key it has) is kept in wrong.
    QMap<int, ServiceFile> serviceView(QStringList& wrong) const {
        QMap<int, ServiceFile> files;
        for (const RecordedRequest& request : fx.gateway.takenFor(112)) {
            QXmlStreamReader xml(postedDocument(request));
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("FILE"))
                    continue;
                const QXmlStreamAttributes file = xml.attributes();
                const int key = file.value("EXTKEY").toInt();
                const QString action = file.value("ACTION").toString();
                const QString said = action + ' ' + file.value("NAME").toString();
                if ((action == "CREATE") == files.contains(key)) {
                    wrong << said;
                    continue;
                }
                if (action == "DELETE") {
                    files.remove(key);
                    continue;
                }
                ServiceFile& held = files[key];
                held.path = file.value("PATH").toString() + '/' + file.value("NAME").toString();
                if (file.hasAttribute("SIZE"))
                    held.size = file.value("SIZE").toLongLong();
            }
        }
        return files;
    }

    WizardFixture fx;
    QString root;
    qint32 folderKey = 0;
    std::unique_ptr<Detector> detector;
    // The files the user titled, by their paths before.
    QStringList titled;
};

// A path below the folder as the documents carry it: the folder upper-cased.
QString asCarried(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return (slash < 0 ? QString() : '/' + path.left(slash).toUpper()) + '/' + path.mid(slash + 1);
}

} // namespace

TEST_P(UserActions, ReachTheServiceAsTheUserDidThem) {
    ASSERT_NO_FATAL_FAILURE(act());
    ASSERT_TRUE(settled()) << rowsText().toStdString();

    const QMap<QString, QByteArray> files = disk();
    QStringList wrong;
    const QMap<int, ServiceFile> service = serviceView(wrong);
    EXPECT_EQ(wrong, QStringList()) << "told of a key it does not have, or of a new one it has";
    QMap<QString, qint64> onDisk;
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        onDisk.insert(asCarried(file.key()), file.value().size());
    QMap<QString, qint64> held;
    for (const ServiceFile& file : service)
        held.insert(file.path, file.size);
    EXPECT_EQ(held, onDisk);

    // Each file the user titled keeps its title and notes, under whatever name it has now (a changed file's
    // title is its name again), and the service knows it by its row's key.
    QSqlQuery rows = fx.db().query("select [key], [path], [title], [description] from files");
    QStringList kept;
    while (rows.next()) {
        const QString path = rows.value(1).toString().mid(root.size() + 1);
        const QString notes = rows.value(3).toString();
        EXPECT_EQ(service.value(rows.value(0).toInt()).path, asCarried(path));
        if (!notes.startsWith("Notes of "))
            continue;
        const QString was = notes.mid(9);
        EXPECT_TRUE(files.value(path).startsWith(was.toUtf8())) << qPrintable(path + " with " + notes);
        if (was != QLatin1String(action().changed)) {
            EXPECT_EQ(rows.value(2).toString(), "Title of " + was);
        }
        kept << was;
    }
    kept.sort();
    EXPECT_EQ(kept, titled) << "notes were lost";
}

INSTANTIATE_TEST_SUITE_P(Ways, UserActions, ::testing::ValuesIn(allCases()), caseName);
