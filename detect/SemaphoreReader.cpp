/*
 * Acts on command files left in a semaphore folder. ProcessSemaphore takes the key after "#",
 * deletes the file, and dispatches on the upper-cased start of the name. The commands add, remove,
 * ignore, change or move a folder, or refresh an exclusion. The remove, change and move commands
 * depend on another program's database writes, so they poll the folders and files tables through
 * waitFor, which keeps the program's events running, and give up at the row or path limits. A
 * moved folder is then resynced: rows whose file is gone are marked deleted, files on disk without
 * a row are inserted, and a token file is chosen if none remains.
 */
#include "SemaphoreReader.h"

#include "ChangeRecorder.h"
#include "FileLister.h"
#include "Semaphore.h"
#include "Standard_Functions.h"
#include "cChangedFile.h"
#include "cFolderCheck.h"
#include "index/cExclusionMgr.h"
#include "pictures/MFreeImage.h"
#include "store/DbConnection.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace brv {

namespace {

// Milliseconds to pause before each command file is deleted.
constexpr int kSemaphoreSettleMs = 100;
// With a 10 ms pause after each failed removal, deletion stops trying after about 100 ms.
constexpr int kDeleteTries = 10;
constexpr int kPollMs = 50;

// The first 11 characters, trimmed and upper-cased, so commands match regardless of case; a
// command matches only when "~~" plus its constant equals exactly these characters.
QString commandOf(const QString& name) {
    return name.trimmed().toUpper().left(11);
}

} // namespace

SemaphoreReader::SemaphoreReader(SemaphoreHost& host, DbConnection& db, const QString& semaphoreFolder,
                                 cExclusionMgr& exclusions, cFolderCheck& folderCheck)
    : m_host(host), m_db(db), m_folder(semaphoreFolder), m_exclusions(exclusions),
      m_folderCheck(folderCheck) {}

void SemaphoreReader::setWaitLimits(std::chrono::milliseconds rowWait, std::chrono::milliseconds pathWait) {
    m_rowWait = rowWait;
    m_pathWait = pathWait;
}

std::optional<qint32> SemaphoreReader::ParseArgument(const QString& name) {
    // For "~~X#42.BRV" the text between "#" and "." gives 42; "~~X#4a.BRV" and "~~X#.BRV" give
    // nothing, and so does a name without "#".
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return std::nullopt;
    qsizetype end = hash + 1;
    while (end < name.size() && name[end] != QLatin1Char('.') && name[end] != QLatin1Char('#'))
        ++end;
    bool ok = false;
    const qint32 key = name.mid(hash + 1, end - hash - 1).trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(key) : std::nullopt;
}

void SemaphoreReader::ProcessSemaphore(const QString& name) {
    // A name without "#" is not acted on and its file is not deleted.
    if (!name.contains(QLatin1Char('#')))
        return;
    const std::optional<qint32> key = ParseArgument(name);
    Pause(kSemaphoreSettleMs);
    // The file is deleted before the key is checked, so a file whose key does not parse is removed
    // as well.
    deleteFile(m_folder + QLatin1Char('/') + name);
    if (!key)
        return;
    const QString command = commandOf(name);
    const auto is = [&](const QString& c) { return command == QStringLiteral("~~") + c; };
    if (is(kSemAddFolder)) {
        const QString path = m_host.WatchFolder(*key, true);
        // A key without a watched folder leaves no trigger file anywhere.
        if (path.isEmpty())
            return;
        m_folderCheck.Add(*key, path);
        m_host.WriteTriggerFile(path);
    } else if (is(kSemRemoveFolder)) {
        // When the row is still there at the limit, the check list and the watches are left as
        // they are.
        if (!WaitFolderRemoved(*key))
            return;
        m_folderCheck.Remove(*key);
        m_host.RestartWatches();
    } else if (is(kSemIgnoreFolder)) {
        m_host.RestartWatches();
    } else if (is(kSemChangeFolder) || is(kSemMoveFolder)) {
        // When the move mark does not appear within the row limit, nothing is resynced.
        if (!WaitFolderMoved(*key))
            return;
        ResyncFolder(*key);
        m_host.RestartWatches();
        m_host.TriggerFolder(*key);
        m_host.SendFolderIndex(*key);
    } else if (is(kSemRefreshExclusions)) {
        RefreshExclusion(*key);
    }
}

void SemaphoreReader::deleteFile(const QString& path) {
    // The loop also ends as soon as the file no longer exists, whoever removed it.
    for (int i = 0; i < kDeleteTries && QFile::exists(path); ++i) {
        if (QFile::remove(path))
            return;
        Pause(10);
    }
}

// A test that holds at once returns true without waiting.
bool SemaphoreReader::waitFor(const std::function<bool()>& test, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        // Each nested loop quits after kPollMs, so the test runs about every 50 ms while queued
        // events are still handled; a 5000 ms limit allows roughly 100 checks.
        QEventLoop loop;
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool SemaphoreReader::WaitFolderRemoved(qint32 key) {
    return waitFor(
        [&] {
            // An invalid scalar means that no folder row has this key.
            return !m_db.scalar(QStringLiteral("select [key] from folders where [key]=?"), {key}).isValid();
        },
        m_rowWait);
}

bool SemaphoreReader::WaitFolderMoved(qint32 key) {
    const auto marked = [&] {
        return m_db.scalar(QStringLiteral("select [addtoscan] from folders where [key]=?"), {key}).toInt() !=
               0;
    };
    if (!waitFor(marked, m_rowWait))
        return false;
    // The folder's path with a trailing slash, which every moved file's path is expected to start
    // with.
    const QString prefix =
        m_db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {key}).toString() +
        QLatin1Char('/');
    // Rows still on their old paths after the limit are taken as they are.
    waitFor(
        [&] {
            // Counts the folder's rows whose first length(prefix) characters differ from the
            // prefix, that is, rows not yet on the new path.
            return m_db.scalar(QStringLiteral("select count(*) from files where [folderkey]=? and "
                                              "substr([path], 1, length(?)) <> ?"),
                               {key, prefix, prefix})
                       .toInt() == 0;
        },
        m_pathWait);
    // The move mark is cleared whether or not the paths caught up within the path limit.
    m_db.exec(QStringLiteral("update folders set [addtoscan]=0 where [key]=?"), {key});
    m_folderCheck.Add(key, prefix);
    if (cCheckFolder* entry = m_folderCheck.entry(key))
        entry->path = prefix;
    return true;
}

void SemaphoreReader::ResyncFolder(qint32 key) {
    const QString folder =
        m_db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {key}).toString();
    bool hasToken = false;
    QSqlQuery rows = m_db.query(
        QStringLiteral("select [key], [path], [tokenmedia] from files where [folderkey]=?"), {key});
    QList<QVariant> gone;
    while (rows.next()) {
        // Rows whose file is missing are only collected here; they are updated after finish() has
        // ended this query.
        if (!FileExists(rows.value(1).toString()))
            gone << rows.value(0);
        else if (rows.value(2).toInt() != 0)
            hasToken = true;
    }
    rows.finish();
    for (const QVariant& row : gone)
        m_db.exec(QStringLiteral("update files set [deleted]=1, [tokenmedia]=0 where [key]=?"), {row});
    addMissingRows(key, folder);
    if (!hasToken)
        chooseToken(key);
}

void SemaphoreReader::addMissingRows(qint32 key, const QString& folder) {
    // Only the plain files directly in the folder are listed, sorted by name; subfolders are not
    // visited.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        ListedFile facts;
        // Excluded paths and files that cannot be stat-ed are skipped, as are paths that already
        // have a live row in this folder.
        if (m_exclusions.IsExcluded(path) || !FileLister::stat(path, facts))
            continue;
        if (m_db.scalar(QStringLiteral(
                            "select [key] from files where [deleted]=0 and [folderkey]=? and [path]=?"),
                        {key, path})
                .isValid())
            continue;
        const QString cargo = ChangeRecorder::GetShortcutField(path, QStringLiteral("CARGO"));
        const QString title = ChangeRecorder::GetShortcutField(path, QStringLiteral("TITLE"));
        // Blank or whitespace-only text is stored as a null string.
        const auto unlessBlank = [](const QString& text) {
            return text.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
        };
        // A new row gets UserKey 1, New 1 and Version 1, with every other flag cleared.
        m_db.exec(
            QStringLiteral("insert into files ([Filename], [Path], [Size], [ModDateTime], [UserKey], "
                           "[FolderKey], [Attributes], [CreateDateTime], [Changed], [Deleted], [Renamed], "
                           "[New], [TokenMedia], [WizardChange], [Version], [Sequence], [Cargo], [Title]) "
                           "values (?, ?, ?, ?, 1, ?, ?, ?, 0, 0, 0, 1, 0, 0, 1, 0, ?, ?)"),
            {name, path, facts.size, DbFileTime(facts.modified), key,
             AttrArchive | (facts.readOnly ? AttrReadOnly : 0), DbFileTime(facts.created), unlessBlank(cargo),
             unlessBlank(title)});
    }
}

void SemaphoreReader::chooseToken(qint32 key) {
    QSqlQuery rows =
        m_db.query(QStringLiteral("select [key], [filename] from files where [deleted]=0 and [folderkey]=? "
                                  "order by [sequence], [filename]"),
                   {key});
    QVariant token;
    // The first image in sequence and filename order wins, and reading stops once one is found.
    while (!token.isValid() && rows.next()) {
        if (IsImageFile(rows.value(1).toString()))
            token = rows.value(0);
    }
    rows.finish();
    // When there is no image, the first row in the same order is taken instead; nothing is marked
    // when the folder has no rows.
    if (!token.isValid())
        token = m_db.scalar(
            QStringLiteral(
                "select [key] from files where [folderkey]=? order by [sequence], [filename] limit 1"),
            {key});
    if (token.isValid())
        m_db.exec(QStringLiteral("update files set [tokenmedia]=1 where [key]=?"), {token});
}

void SemaphoreReader::RefreshExclusion(qint32 key) {
    const QVariant name = m_db.scalar(QStringLiteral("select [filename] from files where [key]=?"), {key});
    // A key with no file row changes nothing.
    if (!name.isValid())
        return;
    // The row is marked deleted with its other flags cleared, and its trimmed, upper-cased name
    // joins the exclusions.
    m_db.exec(QStringLiteral("update files set [new]=0, [deleted]=1, [changed]=0, [renamed]=0 where [key]=?"),
              {key});
    m_host.RestartSendTimer();
    m_exclusions.Add(name.toString().trimmed().toUpper());
}

} // namespace brv
