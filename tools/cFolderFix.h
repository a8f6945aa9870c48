#pragma once

#include "brvtools_export.h"
#include "index/BRV_ContentIndex.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace brv {

class cWorkFolder;

// Rebuilds the full content index of one folder, or of every folder, from the shared database: every file
// described completely with its thumbnail, whatever its flags. The document says FIX for what exists and
// DELETE for what is gone or flagged deleted.
//
// Building changes nothing in the database: the caller sends the document and, only once the service took
// it, settles the rows it described with CommitContentIndex (their flags cleared, the rows flagged deleted
// purged). A document that never arrives leaves every row pending for the next one.
class BRVTOOLS_EXPORT cFolderFix {
public:
    cFolderFix();
    ~cFolderFix();
    cFolderFix(const cFolderFix&) = delete;
    cFolderFix& operator=(const cFolderFix&) = delete;

    // The path of the shared database file.
    QString ConnString;
    // The document is also kept as "debug.xml" in MiscPath.
    bool DebugMode = false;
    // The side of the thumbnails in pixels, used as given.
    qint32 IconSize = 75;

    // The document of the folder of that key, or of every folder for 0. A key without a Folders row gives
    // HEADER and TRANSMITTER only. A failed build has its reason in Error.
    IndexBuild GetFixXML(qint32 nKey);

private:
    const cWorkFolder& workFolder();

    std::unique_ptr<cWorkFolder> m_workFolder;
};

} // namespace brv
