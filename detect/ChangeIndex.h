#pragma once

#include "index/BRV_ContentIndex.h"

namespace brv {

// What the detector's change index describes: the pending changes of every folder, or one whole folder.
enum class ChangeIndexMode : qint32 { PendingChanges = 0, OneFolder = 1 };

// The detector's content-index document: in PendingChanges mode the Files rows with a change flag that
// the wizard is not editing, in OneFolder mode every row of the folder folderKey; one FOLDER per folder,
// in key order, with its files in name order and the type icons in the last one. The text is empty when
// there is nothing to send.
IndexBuild BuildChangeIndex(const IndexBuildSettings& settings, ChangeIndexMode mode, qint32 folderKey);

} // namespace brv
