#pragma once

#include <QString>
#include <QVariant>

namespace brv {

// Folders, files and addresses. Paths use "/" as their only separator.
QString GetSpecialFolderPath(int folderId);
QString GetMyDocumentsPath();
QString GetNetHoodPath();
// Drops a leading "http://" or "https://" (any case) and everything from the first "/" on.
QString GetUrlHost(const QString& address);
// "https" for an https address, else "http": pages built from a setting keep the setting's scheme.
QString GetUrlScheme(const QString& address);
// Size in bytes of the file or folder entry at the path (0 for a folder), -1 when there is none.
qint64 GetFileSize(const QString& path);
bool FileExists(const QString& path);
bool FolderExists(const QString& path);

// Path parts.
QString GetParentPath(const QString& path);
QString GetFileName(const QString& path);
QString StripExtension(const QString& name);
QString GetExtension(const QString& name);

// Profile (INI) files; a missing file, section or key reads as "<not found>".
QString ReadIniValue(const QString& file, const QString& section, const QString& key);
// Non-zero on success, 0 when the file could not be written.
int WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value);
// Removes the key from the section, then the section when nothing is left in it, then the file when nothing
// is left in it. True when the file is as asked afterwards (also when it never held the key).
bool RemoveIniValue(const QString& file, const QString& section, const QString& key);

// Blocks the whole program for that long; events are not processed meanwhile.
void Pause(int milliseconds);
// The empty text for a null value, "True"/"False" for a boolean, else the value's text.
QString NullToString(const QVariant& value);
// Opens the service's help page for the context; webBase is the program's web base.
void ShowHelpTopic(const QString& context, const QString& webBase);

} // namespace brv
