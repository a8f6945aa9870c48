#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace brv {

// Writes the file whole or not at all, and on the disk before it returns: written beside it under a passing
// name, synced, renamed over it and its folder synced, so that neither a crash nor a power cut leaves a part
// of it, or loses it once this returned. The file has exactly these permissions, whatever the umask. False,
// with the reason in error, when it could not be written.
bool WriteDurably(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions,
                  QString& error);

// What stands at a path that should hold a small regular file, read without following a link and without
// waiting on a pipe or a device.
struct SmallFile {
    enum class Kind {
        Missing,
        Regular,    // Content holds its first bytes, up to the limit
        NotRegular, // a directory, a link, a pipe, a device or a socket
        Unreadable, // Error says why
    };
    Kind What = Kind::Missing;
    QByteArray Content;
    QString Error;
};
SmallFile ReadSmallFile(const QString& path, qint64 limit);

} // namespace brv
