/*
 * Holds the standalone steps behind several service requests: removing a watched folder, handling
 * the temporary archive, starting the wizard and storing service messages. Each works on the
 * DbConnection or paths it is given and reports failure through its return value. Folder removal
 * hands off to the detector through a semaphore file before touching any rows. Message storage
 * parses the service's field string, then checks for a duplicate id before inserting.
 */
#include "RequestHandlers.h"

#include "BRV_UI_Common.h"
#include "ProcessControl.h"
#include "ProgramFolder.h"
#include "Semaphore.h"
#include "Standard_Functions.h"
#include "store/DbConnection.h"

#include <QFile>
#include <QLocale>
#include <array>
#include <optional>

namespace brv {

namespace {

constexpr int kSemaphorePauseMs = 250;
constexpr int kMessageFields = 7;

// Trims before converting, so " 42 " gives 42, while "4.2" or an empty string gives no value.
std::optional<qint32> wholeNumber(const QString& text) {
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// The service writes dates as its regional settings do; the forms it has been seen to use come first.
QDateTime parseExpiration(const QString& text) {
    // Tried in order with US English month and AM/PM names, then ISO, then the system's short and
    // long forms. If none parses, the last attempt's invalid time is returned.
    static const std::array kFormats = {QStringLiteral("M/d/yyyy h:mm:ss AP"),
                                        QStringLiteral("M/d/yyyy H:mm:ss"), QStringLiteral("M/d/yyyy H:mm"),
                                        QStringLiteral("M/d/yyyy")};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const QString& format : kFormats) {
        const QDateTime time = english.toDateTime(text, format);
        if (time.isValid())
            return time;
    }
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (time.isValid())
        return time;
    time = QLocale::system().toDateTime(text, QLocale::ShortFormat);
    return time.isValid() ? time : QLocale::system().toDateTime(text, QLocale::LongFormat);
}

} // namespace

bool RemoveFolder(DbConnection& db, const QString& semaphorePath, qint32 key) {
    // The detector is told first and given a pause; nothing is deleted when the semaphore file
    // cannot be written.
    if (!WriteSemaphore(semaphorePath, kSemRemoveFolder, QString::number(key)))
        return false;
    Pause(kSemaphorePauseMs);
    std::optional<QString> path;
    {
        DbConnection::Transaction removal(db);
        // Any early return inside this block leaves before commit is called.
        if (!removal.isActive())
            return false;
        // The path is gone with the row: it is read first.
        path = FolderPathByKey(db, key);
        if (!path)
            return false;
        for (const QString& sql : {QStringLiteral("delete from folders where [key]=?"),
                                   QStringLiteral("delete from channels where [folderkey]=?"),
                                   QStringLiteral("delete from files where [folderkey]=?")}) {
            if (!db.exec(sql, {key}))
                return false;
        }
        if (!removal.commit())
            return false;
    }
    // The folder tree is unmarked only after the commit, once the transaction object is out of
    // scope.
    UnmarkFolderTree(*path);
    return true;
}

QString TempZipPath(const QString& miscPath, qint32 number) {
    return miscPath + QStringLiteral("/tmp") + QString::number(number) + QStringLiteral(".zip");
}

void DeleteTempZip(const QString& miscPath, qint32 number) {
    const QString path = TempZipPath(miscPath, number);
    if (FileExists(path))
        QFile::remove(path);
}

std::optional<QString> FolderPathByKey(DbConnection& db, qint32 key) {
    const QVariant folder = db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {key});
    if (db.lastFailed())
        return std::nullopt;
    return NullToString(folder);
}

bool StartWizard(const QStringList& arguments) {
    return ProcessControl::StartProgram(ProgramFolder::path() + QLatin1Char('/') + kWizardProgram,
                                        arguments) > 0;
}

ServiceMessage ServiceMessage::Parse(const QString& cText) {
    const QStringList fields = cText.split(QStringLiteral("||"));
    // The first six fields are kept as split and everything after them is rejoined, so
    // "a||b||c||d||e||f||g||h" gives a Message of "g||h". Shorter input is padded with empty
    // strings.
    QStringList parts = fields.mid(0, kMessageFields - 1);
    parts.append(fields.mid(kMessageFields - 1).join(QStringLiteral("||")));
    while (parts.size() < kMessageFields)
        parts.append(QString());
    return {parts[0].trimmed(), parts[1].trimmed(), parts[2].trimmed(), parts[3].trimmed(),
            parts[4].trimmed(), parts[5].trimmed(), parts[6].trimmed()};
}

MessageStore StoreMessage(DbConnection& db, const QString& cText) {
    const ServiceMessage message = ServiceMessage::Parse(cText);
    const std::optional<qint32> id = wholeNumber(message.Id);
    if (!id)
        return MessageStore::Skipped;
    // A matching row gives a valid value and a missing one an invalid value; a failed lookup is
    // told apart by lastFailed.
    const bool known = db.scalar(QStringLiteral("select [key] from messages where [id]=?"), {*id}).isValid();
    if (db.lastFailed())
        return MessageStore::Failed;
    if (known)
        return MessageStore::Skipped;
    // An empty expiration skips parsing. Either way, an invalid time stores NULL with expires 0.
    const QDateTime expiration =
        message.Expiration.isEmpty() ? QDateTime() : parseExpiration(message.Expiration);
    // The message is dated now in UTC and stored neither saved nor acknowledged.
    const bool stored = db.exec(
        QStringLiteral(
            "insert into messages ([ID], [mode], [Date], [ExpirationDate], [expires], [save], [Ack], "
            "[URL], [URLCaption], [Subject], [Message]) values (?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?)"),
        {*id, wholeNumber(message.Mode).value_or(0), DbConnection::toDbTime(QDateTime::currentDateTimeUtc()),
         expiration.isValid() ? QVariant(DbConnection::toDbTime(expiration)) : QVariant(),
         expiration.isValid() ? 1 : 0, message.URL, message.URLCaption, message.Subject, message.Message});
    return stored ? MessageStore::Stored : MessageStore::Failed;
}

} // namespace brv
