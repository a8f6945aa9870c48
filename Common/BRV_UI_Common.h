#pragma once

#include <QString>

namespace brv {

// Marking of netcast folders: a marked folder's "desktop.ini" names the folder icon "~~zeviv.ico" of the
// program folder in its section ".ShellClassInfo", so file managers that read the file show the icon.
//
// Marking keeps every other section and key of an existing file. Unmarking removes only the two keys written
// here (and the file when nothing else is left in it), so settings the user had stay. Folders whose names
// begin with "." are hidden: the tree walks neither mark nor unmark them nor anything below them. Linux has
// no system attribute for folders and no hidden attribute for files, so those steps have nothing to do.

inline const QString kDesktopIniName = QStringLiteral("desktop.ini");
inline const QString kFolderIconName = QStringLiteral("~~zeviv.ico");

// Marks one folder. Failures (a read-only or missing folder) are skipped silently.
void MarkFolder(const QString& folderPath);
// Unmarks one folder. Failures are skipped silently.
void UnmarkFolder(const QString& folderPath);
// Marks the folder and every visible folder below it. False when the folder or a folder below it cannot be
// listed (a missing folder included); the folders reached before are marked.
bool MarkFolderTree(const QString& folderPath);
// Unmarks the folder and every visible folder below it; nothing and true for a folder that does not exist.
// False when a folder below it cannot be listed.
bool UnmarkFolderTree(const QString& folderPath);
// The folder attribute the shell used for marked folders. Kept for callers written against it; Linux has no
// such attribute, so nothing changes.
void SetFolderSystemAttr(const QString& folderPath, bool set);

} // namespace brv
