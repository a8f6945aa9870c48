#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace brv {

class DbConnection;

// The change flags of a Files row.
struct FileFlags {
    bool New = false;
    bool Changed = false;
    bool Renamed = false;
    bool Deleted = false;
    bool WizardChange = false;

    bool operator==(const FileFlags&) const = default;
};

// A Files row as a document described it. The row is recognised as unchanged since by its flags, Version
// and Path.
struct DescribedFile {
    qint32 Key = 0;
    FileFlags Flags;
    QVariant Version;
    QVariant Path;
};

// A Folders row a document described, and what its delivery settles.
struct DescribedFolder {
    qint32 Key = 0;
    bool ClearNew = false;            // the folder's New flag was set and is consumed
    bool ClearChannelChanged = false; // its channel's Changed flag was set and is consumed
    bool Purge = false;               // the folder was flagged Deleted: its row goes
    // The channel's invitation list as the document carried it, whose send flags its delivery consumes;
    // Null for a document that consumes none.
    QVariant DeliveredInvites;
};

// What a delivered content-index document settles in the database: the rows it described and the state
// each had then. Nothing changes until the document reached the service; CommitContentIndex then applies
// it, and a row changed again meanwhile keeps its flags for the next document.
struct ContentIndexCommit {
    // Every row described is cleared of New, Changed and Renamed, or purged when it was flagged Deleted;
    // the wizard's documents also clear WizardChange.
    bool ClearWizardChange = false;
    std::vector<DescribedFile> Files;
    std::vector<DescribedFolder> Folders;

    // Notes a described row, unless it has nothing to settle.
    void AddFile(qint32 key, const FileFlags& flags, const QVariant& version, const QVariant& path);
    bool isEmpty() const { return Files.empty() && Folders.empty(); }

    // The commit as text to keep beside its document until the document is delivered, and back.
    QByteArray toJson() const;
    static std::optional<ContentIndexCommit> fromJson(const QByteArray& json);
};

// Applies a delivered document's commit in one write transaction: described rows flagged Deleted are
// deleted, the others lose New, Changed and Renamed (and WizardChange when asked), each only when its
// flags, Version and Path are still those described, except that a row the document carried new or changed
// and that was only renamed since loses New and Changed, its rename still to go; then the folders' New flags
// and their channels' Changed flags are cleared, the invitation flags the document carried are taken off and
// the folders flagged Deleted removed. False, with nothing changed and the reason in error, when the database
// refused.
bool CommitContentIndex(DbConnection& db, const ContentIndexCommit& commit, QString& error);
// The same inside a write transaction the caller holds, which rolls back what this did on false.
bool ApplyContentIndexCommit(DbConnection& db, const ContentIndexCommit& commit, QString& error);
// Whether every row the commit describes is still as it was described (its flags, Version and Path), so
// that the document still tells the service what waits. False too when the database cannot tell.
bool StillDescribes(DbConnection& db, const ContentIndexCommit& commit);

} // namespace brv
