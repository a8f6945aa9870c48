#pragma once

#include <QString>
#include <QStringList>

namespace brv {

// A program file's version, read from the marker every program file of the system carries (the project
// version compiled in), without running the program. Empty when the file or its marker is missing.
QString ReadFileVersion(const QString& path);

// The system's program files, in the order the details window lists them, as named in the program folder.
QStringList SystemProgramFiles();

// "Transmitter ID: " and the client GUID, then one row per program file: its name and its version.
struct TransmitterDetails {
    QString IdLine;
    QList<QPair<QString, QString>> Rows;
    // The files without a readable version.
    QStringList Unreadable;

    static TransmitterDetails Read(const QString& programFolder, const QString& clientGuid);
};

} // namespace brv
