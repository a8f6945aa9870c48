#pragma once

#include "FoundFiles.h"

#include <QString>
#include <atomic>
#include <functional>

namespace brv {

class DbConnection;
class cExclusionMgr;

// The scan of a folder about to be netcast: walks the folder and its visible sub-folders into Files, then
// stores them as Files rows of the folder. Both steps may run on a worker thread: they stop as soon as the
// abort flag is set, and the scan reports its progress through the status callback.
class cFolderSearch {
public:
    using Status = std::function<void(const QString&)>;

    // The folder to walk.
    QString path;
    // Files kept out by a rule that asks for an alert (the size limit).
    qint32 AlertCount = 0;
    FoundFiles Files;

    // Walks path afresh: a folder's files by name, then its sub-folders; hidden files and folders, "~" files
    // and excluded files are left out, and no link to a folder is followed (a link to a parent would never
    // end). Nothing is collected when path is no folder. False when the walk was aborted.
    bool Search(cExclusionMgr& exclusions, const std::atomic_bool& abort, const Status& status = {});
    // Writes one row per file in one transaction, matching existing rows of the folder by the file itself
    // (its device and inode, where its row recorded them), else by exact path: new rows are New with
    // Version 1; found rows take the file's facts and keep their title unless it is blank, and their flags,
    // except that a row flagged Deleted becomes New and one whose facts differ becomes Changed. A file whose
    // row recorded it elsewhere, or one at a path without a row that is one whose row's path is gone from the
    // disk (paired as the detector pairs them, PairMovedFiles), was moved or renamed: it takes that row,
    // which keeps its title, notes and flags and is flagged Renamed with its former name; but a file renamed
    // over a recorded name whose file is gone (an editor's save through a temporary file) is that name's row
    // changed, and the row it moved from goes (at once where the service never heard of it, else flagged
    // Deleted). Each row records its file's identity. Every row gets WizardChange, so the
    // wizard, not the detector, reports it while it lives, except one whose change the detector recorded and
    // the scan leaves as it is. An abort or a failure rolls everything back: false, with the reason in error
    // (empty for an abort).
    bool SaveToDB(DbConnection& db, qint32 folderKey, const std::atomic_bool& abort, QString& error) const;
};

// The title ("TITLE": the file name) or the address ("CARGO": BASEURL of section DEFAULT of an Internet
// shortcut, "" for any other file) that Files keeps for a file.
QString UrlFileValue(const QString& filePath, const QString& what);

} // namespace brv
