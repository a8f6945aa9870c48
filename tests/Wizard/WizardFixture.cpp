/*
 * Builds the test fixture around a started wizard program and gives tests helpers for files,
 * database rows and the service's recorded requests. The constructor points the installed settings
 * at the local test gateway, signs up one user in the shared database and the credential store,
 * then starts the program and cuts its waits. While the fixture lives, folder marking goes to the
 * recording marker. Rows are written through Insert, which the folder, file and channel helpers
 * build on. RunUnattended starts a separate program and keeps this process's event loop running
 * until that program ends.
 */
#include "WizardFixture.h"

#include "CredentialStore.h"
#include "FolderPreparation.h"
#include "IndexFixture.h"
#include "cWorkFolder.h"
#include "store/Database.h"
#include "store/WizardHolds.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>

namespace brv::test {

using namespace std::chrono_literals;

// A failed listen is thrown rather than asserted because a constructor cannot use gtest's fatal
// assertions.
WizardFixture::WizardFixture() {
    if (!gateway.listen())
        throw std::runtime_error("the test gateway cannot listen");
    // The settings must name the gateway's URL before the program starts, since the program reads
    // them at start.
    env.writeInstalledSettings(gateway.url());
    QString error;
    {
        // The handle lives only inside this block, so it is gone before WizardProgram::Start runs.
        auto db = OpenDatabase(cWorkFolder().PublicPath(), error);
        if (!db)
            throw std::runtime_error(error.toStdString());
        db->exec("update users set [username]=?", {QStringLiteral("a@b.test")});
    }
    CredentialStore::writePassword(QStringLiteral("a@b.test"), QStringLiteral("s3cret"));
    m_program = WizardProgram::Start(error);
    if (!m_program)
        throw std::runtime_error(error.toStdString());
    // Every wait is cut to two seconds and every pause to tens of milliseconds, with the semaphore
    // pause removed, so a failing try ends quickly instead of stalling the test.
    WizardProgram::Timing& t = m_program->timing();
    t.Login = 2s;
    t.LoginPause = 50ms;
    t.Session = 2s;
    t.SessionPause = 50ms;
    t.SemaphorePause = 0ms;
    t.FileIndexSend = 2s;
    t.DeletionSend = 2s;
    t.NewFileWait = 2s;
    t.NewFilePoll = 20ms;
    FolderMarker::setCurrent(&marker);
}

WizardFixture::~WizardFixture() {
    // The marker is a member that is destroyed after this body, so the global pointer is cleared
    // first to leave it pointing at nothing.
    FolderMarker::setCurrent(nullptr);
    m_program.reset();
}

QString WizardFixture::Folder(const QString& name) const {
    const QString path = env.path(QStringLiteral("media/") + name);
    QDir().mkpath(path);
    return path;
}

void WizardFixture::Write(const QString& path, const QByteArray& content) {
    TestEnvironment::writeFile(path, content);
}

// Two files written with equal content get equal size and the same modification time. A failed
// open or time change records a fatal failure and returns at once.
void WizardFixture::WriteAlike(const QString& path, const QByteArray& content) {
    Write(path, content);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                                 QFileDevice::FileModificationTime));
}

void WizardFixture::Move(const QString& from, const QString& to) {
    // QFile::rename does not overwrite an existing target, so moving onto an existing file fails
    // the assertion.
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::rename(from, to)) << qPrintable(from);
}

// Names and values come from one pass over the map, in key order, so each column lines up with its
// bound value. For example, {FolderKey: 3, Title: "Trip"} gives "insert into channels
// ([FolderKey],[Title]) values (?,?)" with 3 and "Trip" bound. The returned key is
// last_insert_rowid on the program's own connection.
qint32 WizardFixture::Insert(const QString& table, const QVariantMap& columns) {
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << QStringLiteral("[%1]").arg(it.key());
        marks << QStringLiteral("?");
        values << it.value();
    }
    // Table and column names come from the test itself; only values are bound.
    if (!db().exec(
            QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), marks.join(',')),
            values))
        throw std::runtime_error(db().lastError().toStdString());
    return db().scalar(QStringLiteral("select last_insert_rowid()")).toInt();
}

// QVariantMap::insert replaces any Folder, UserKey or Type the caller passed, so those three
// columns are always these values.
qint32 WizardFixture::AddFolderRow(const QString& folder, const QVariantMap& columns) {
    QVariantMap all = columns;
    all.insert(QStringLiteral("Folder"), folder);
    all.insert(QStringLiteral("UserKey"), 1);
    all.insert(QStringLiteral("Type"), 0);
    return Insert(QStringLiteral("folders"), all);
}

qint32 WizardFixture::AddFileRow(qint32 folderKey, const QString& path, const QVariantMap& columns) {
    QVariantMap all = columns;
    all.insert(QStringLiteral("FolderKey"), folderKey);
    all.insert(QStringLiteral("Path"), path);
    // The Filename column is taken from the path, so ".../trip/a.mp3" stores "a.mp3".
    all.insert(QStringLiteral("Filename"), QFileInfo(path).fileName());
    all.insert(QStringLiteral("UserKey"), 1);
    return Insert(QStringLiteral("files"), all);
}

qint32 WizardFixture::ToldChannel(const QString& folder) {
    Write(folder + QStringLiteral("/song.mp3"), "a song");
    Write(folder + QStringLiteral("/other.mp3"), "another song");
    QString path = folder;
    bool isNew = false;
    // PrepareFolder takes the path by reference and may rewrite it. A key of zero or below means
    // the preparation failed.
    const qint32 key = FolderPreparation(db(), program().Exclusions()).PrepareFolder(path, isNew);
    if (key <= 0)
        return 0;
    // The channel went to the service long ago.
    db().exec(QStringLiteral("update files set [new]=0, [changed]=0, [renamed]=0"));
    // These updates clear the flags of every row in both tables, not only this folder's rows.
    db().exec(QStringLiteral("update folders set [new]=0"));
    if (!WizardHolds(db()).Release(key))
        return 0;
    Insert(QStringLiteral("channels"),
           {{QStringLiteral("FolderKey"), key}, {QStringLiteral("Title"), "Trip"}});
    return key;
}

QVariant WizardFixture::Value(const QString& table, const QString& column, qint32 key) {
    return db().scalar(QStringLiteral("select [%1] from %2 where [key]=?").arg(column, table), {key});
}

int WizardFixture::Count(const QString& sql, const QVariantList& values) {
    return db().scalar(sql, values).toInt();
}

QStringList WizardFixture::Semaphores() const {
    return QDir(cWorkFolder().SemaphorePath()).entryList(QDir::Files, QDir::Name);
}

// Only requests from index `from` onward are read, so a test can pass the request count it saw
// earlier and look only at later documents.
QStringList WizardFixture::IndexDocuments(qsizetype from) const {
    QStringList documents;
    for (const RecordedRequest& request : gateway.requests().mid(from)) {
        if (request.command() != 112)
            continue;
        // The "content=" prefix is cut by its length, and '+' becomes a space before
        // percent-decoding. This order keeps an encoded plus literal: "content=a+b%2Bc" gives "a
        // b+c".
        QByteArray body = request.body.mid(int(qstrlen("content="))).replace('+', ' ');
        documents << QUrl::fromPercentEncoding(body);
    }
    return documents;
}

QStringList WizardFixture::IndexDocumentsNaming(const QString& fileName, qsizetype from) const {
    QStringList found;
    for (const QString& document : IndexDocuments(from)) {
        if (!FileNamed(document, fileName).isEmpty())
            found << document;
    }
    return found;
}

QStringList WizardFixture::Titles() {
    QStringList titles;
    for (const auto& shown : env.prompter().shown())
        titles << shown.title;
    return titles;
}

ProgramRun RunUnattended(const QString& program, const QStringList& arguments) {
    // The child inherits this process's environment when it starts, so the variable is set just
    // for this run and removed afterwards.
    qputenv("BRV_UNATTENDED", "1");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // qWaitFor processes this process's events while it polls, which lets the gateway answer the
    // child. The child gets up to 10 s to start and then 60 s to end.
    const bool ended = process.waitForStarted(10'000) &&
                       QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60'000);
    qunsetenv("BRV_UNATTENDED");
    // A run that did not end is killed and gives the default ProgramRun: exit code -1 and empty
    // output.
    if (!ended) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // With merged channels, readAll returns both standard output and standard error.
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

} // namespace brv::test
