#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace brv {

// Starting, watching and ending the system's own helper processes.
class ProcessControl {
public:
    // Starts the program file with the argument list (never through a shell), without waiting and without
    // keeping the process as a child. The new process's id, or 0 when the file is missing or did not start.
    static qint64 StartProgram(const QString& program, const QStringList& arguments);
    // Whether a process of that id exists.
    static bool IsProcessRunning(qint64 pid);
    // Whether a process runs the program file with exactly that argument list, whoever started it.
    static bool IsRunningWith(const QString& program, const QStringList& arguments);
    // Ends the process at once; never an id of 1 or less (which would reach init or the whole process group).
    // Callers make sure the id is still one of the system's own programs (IsOwnProgramProcess).
    static bool KillProcess(qint64 pid);
};

// Whether a process other than the caller's own open files could be writing the file: a read lease on it is
// refused exactly then, and a writer that opens the file while the probe holds the lease makes the answer
// false too (the kernel's notice of that break never ends the calling process). Where leases are not granted
// (another owner's file, a network file system) the file only has to open for reading. False, too, when the
// file cannot be opened at all.
bool IsFileFreeOfWriters(const QString& path);

} // namespace brv
