#pragma once

#include "ContentIndexCommit.h"
#include "DbConnection.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace brv {

// What an entry of the outbox asks of the service.
enum class OutboxKind : qint32 {
    ContentIndex = 1,   // a content-index document (command 112)
    FolderDeletion = 2, // the deletion of a channel folder (command 120)
};

// One entry as listed, without its document.
struct OutboxItem {
    qint64 Key = 0;
    qint32 FolderKey = 0;
    OutboxKind Kind = OutboxKind::ContentIndex;
};

// One entry whole: for a content index its document and what its delivery settles.
struct OutboxEntry : OutboxItem {
    QString Document;
    ContentIndexCommit Commit;
    // What the mark of the service's answer holds for this entry, and for no other entry of any database.
    QByteArray Mark;
};

// The documents and channel deletions the wizard could not be sure the service took, kept in the shared
// database (table Outbox) from before their first try until the service has them, so that neither a failing
// service, nor the wizard's end, nor the computer going down loses them. Every write is one transaction: an
// entry is there whole or not at all, and its delivery settles its rows and goes in one step.
//
// A program holds an entry while it sends it: a lock of the entry's key in a lock file beside the database,
// and another in the database file itself, which last exactly as long as the program holds it and lives,
// whatever the clocks do. Another program takes an entry only when nobody holds it, so an entry is never sent
// by two programs at once, also when the lock file is removed or replaced under them. The entries of one
// folder are delivered in the order they were kept. A program that may only read the lock file still takes
// its locks; where the file cannot be opened at all, an entry is taken by its lock in the database file
// alone. No lock of an entry is a lock of the database: while an entry is sent, every program writes to the
// database as it always does. An entry that neither file can hold is taken by nobody.
//
// Once the service has an entry, a mark beside the database says so until the entry is settled: the mark
// needs no lock of the database, so a program ended before the database let it settle leaves the mark, and
// the next program that takes the entry settles it without sending it again. The mark names its entry whole
// (the entry's random id, its key, its creation and a digest of what it asks), so that a mark left by another
// entry of that key, in a database made anew say, is never taken for an answer: such a mark, and whatever
// else stands at a mark's path that is no regular file, is removed (or, where it cannot be, ignored) and
// reported once by the program that holds the entry.
class Outbox {
public:
    explicit Outbox(DbConnection& db);
    DbConnection& Connection() const { return m_db; }

    // Keeps a built document of that folder, held by this process. The rows it describes are the wizard's no
    // longer (their WizardChange goes): until the document is delivered, no change index describes that
    // folder. The new entry's key, or 0 with the reason in error.
    qint64 KeepDocument(qint32 folderKey, const QString& document, const ContentIndexCommit& commit,
                        QString& error);
    // Keeps the deletion of a channel folder, held by this process; the folder's waiting documents are
    // dropped with it, as the channel they describe is gone. Runs inside the caller's write transaction,
    // beside the removal of the folder's rows; a caller whose transaction fails releases the key.
    qint64 KeepDeletion(qint32 folderKey, QString& error);

    // The waiting entries, oldest first: of one folder only when given, up to the key when given.
    std::vector<OutboxItem> Waiting(std::optional<qint32> folderKey = {}, std::optional<qint64> upTo = {});
    // Whether the entry still waits.
    bool Contains(qint64 key);
    // Takes the entry for this process. Nothing when the entry is gone, another program holds it, or no
    // file can be locked at all; else the entry whole, whether this process held it already and whether the
    // service already has it.
    struct Claim {
        OutboxEntry Entry;
        bool HeldBefore = false;
        bool Answered = false;
    };
    std::optional<Claim> Take(qint64 key);
    // Why the lock file could not be used at the last take or keep of this outbox; empty when it could. The
    // entry is then held by its lock in the database file alone, or, where that fails too, by nobody.
    const QString& LockError() const { return m_lockError; }
    // What this process found at the marks of the entries it took that did not name them, for the error log;
    // each is given once.
    QStringList TakeMarkReports();
    // Notes, durably and beside the database, that the service has the entry. False, with the reason in
    // error, when the mark could not be written; this process still knows it while it runs.
    bool MarkAnswered(const OutboxEntry& entry, QString& error);
    // Removes the marks of entries that are settled or dropped.
    void ForgetSettledMarks();
    // Lets go of an entry this process holds, so another program may send it. An entry the service already
    // has stays held: it is settled, never sent again.
    void Release(qint64 key);
    // Whether a program other than this one holds the entry.
    bool HeldElsewhere(qint64 key);
    // The service has the entry: its commit is applied and the entry goes, together. False, with the reason
    // in error, when the database refused; the entry then waits still, held by this process and marked as
    // taken by the service, so that only its settling is tried again. Runs in its own write transaction.
    bool Settle(const OutboxEntry& entry, QString& error);
    // Drops an entry that is no longer to be sent.
    bool Drop(qint64 key);

    // The folders that have an entry waiting, as a condition on a column holding folder keys, for the
    // statements that must leave those folders out.
    static QString NotWaitingCondition(const QString& folderKeyColumn);

private:
    bool ensureTable(QString& error);
    qint64 insert(qint32 folderKey, OutboxKind kind, const QString& document, const QByteArray& settles,
                  QString& error);

    // Whether the service has the entry, by this process's memory or by the mark beside the database. A mark
    // that does not name the entry is set aside: the caller holds the entry.
    bool answered(const OutboxEntry& entry);
    void setMarkAside(qint64 key, const QString& mark, const QString& why);
    QString markPath(qint64 key) const;

    DbConnection& m_db;
    QString m_lockError;
};

} // namespace brv
