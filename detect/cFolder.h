#pragma once

#include "DirectoryWatcher.h"
#include "FileLister.h"
#include "FolderFiles.h"
#include "FolderSnapshot.h"
#include "MovedFiles.h"
#include "cChangedFile.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace brv {

// One watched folder: what the database last recorded of it (the baseline), compared with the disk each time
// the folder changes. The differences become change records in Changes.
//
// The baseline is kept by sub-folder, each with its files sorted by their names' bytes, so a check lists
// only the sub-folders that changed and compares them by a merge. A file is known by itself (device and
// inode) where both sides know it: another file at a recorded name is one vanished and one appeared. A file
// vanished from one place and found in another is a move by the rule the wizard's scan shares
// (PairMovedFiles): both are the same file with the same facts; where the identity is not known (a row that
// recorded none) it is one when the name and facts match one file alone, and else a rename when the facts
// match a vanished file no other new file took. A file found at a recorded name whose file went nowhere is
// a change there, also when it came from another recorded name (an editor's temporary file renamed over it),
// which is then gone. A vanished file is reported gone whatever other names it may keep (a hard link): which
// row the file keeps is the recording's to tell, by the rows.
//
// Names are compared as the bytes the disk gives. A file or sub-folder whose name is not text cannot be
// recorded: it is reported once, as a record marked NotText, and otherwise left out of the comparison.
class cFolder {
public:
    cFolder(const QString& folderPath, qint32 key);

    const QString& path() const { return m_path; }
    qint32 Key() const { return m_key; }
    bool PendingWizChange = false;

    // The baseline becomes a listing of the disk, or the recorded files.
    void Fill();
    void FillFrom(FolderSnapshot&& snapshot);
    // The baseline as records, sub-folder by sub-folder.
    std::vector<cChangedFile> baseline() const;
    size_t fileCount() const;

    // Compares the whole tree, or only the folders that changed, and appends the change records found:
    // vanished files first, then moves, changes and new files, so that each can be applied in order; last
    // the names that are not text.
    void Check();
    void Check(const ChangedFolders& changed);
    std::vector<cChangedFile>& Changes() { return m_changes; }

    // The old folder extended by the parts of the new folder that lie deeper than the old one.
    static QString RebuildOldPath(const QString& oldFolder, const QString& newFolder);

private:
    using Entry = FolderFiles::Entry;
    // A file of the baseline or listing, with its sub-folder ("" or "a/b/").
    struct Placed {
        QString folder;
        QByteArray name;
        Entry entry;
    };
    class Comparison;

    static void takeFacts(Entry& entry, const FileFacts& facts);
    // The file listed at a recorded name is not the one recorded there: both are known, and differ.
    static bool replaced(const Entry& entry, const FileFacts& facts);
    cChangedFile record(const QString& folder, const char* name, const Entry& entry) const;
    cChangedFile notTextRecord(const QString& folder, const QByteArray& name) const;
    static void vanish(const QString& folder, const char* name, const Entry& entry, Comparison& comparison);
    void compareFolder(const QString& folder, const FolderListing& listing, Comparison& comparison);
    // Lists and compares one folder; its sub-folders, or nothing when it cannot be read.
    std::optional<QStringList> listAndCompare(const QString& folder, Comparison& comparison);
    void walk(const QString& folder, Comparison& comparison);
    void listAlone(const QString& folder, Comparison& comparison);
    void vanishBelow(const QString& folder, Comparison& comparison);
    void finish(Comparison& comparison);
    // An appeared file that stands where the file recorded under its name went nowhere, or that was paired
    // with it: changed there, or not at all.
    enum class InPlace { No, Changed, Unchanged };
    // Each appeared file's place; the vanished files it stands for are marked used, and its pair undone (the
    // file it was paired with is gone, where it came from elsewhere).
    static std::vector<InPlace> replacedInPlace(const Comparison& comparison, std::vector<int>& movedFrom,
                                                std::vector<bool>& used);
    // The files as the pairing of moves takes them; their folders' names are kept in folders.
    static std::vector<MoveCandidate> candidates(const std::vector<Placed>& files,
                                                 std::deque<QByteArray>& folders);
    QString relative(const QString& completeFolder) const;

    QString m_path;
    qint32 m_key;
    // Sub-folders that hold files, by their path below the watched folder ("" or "a/b/").
    std::map<QString, FolderFiles> m_folders;
    // Recorded files whose path lies outside the folder: gone at the first check.
    std::vector<cChangedFile> m_outside;
    std::vector<cChangedFile> m_changes;
    // Sub-folders whose names are not text, as bytes below the watched folder: each is reported once.
    QSet<QByteArray> m_notTextFolders;
    // Kept from folder to folder so a comparison hardly allocates.
    FolderListing m_listing;
};

} // namespace brv
