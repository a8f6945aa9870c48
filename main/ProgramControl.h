#pragma once

#include <QString>
#include <QStringList>

namespace brv {

class DbConnection;

// Starting the system's programs, finding their windows and ending them.

// Whether a program of the system shows a window of that title right now (it owns the title's bus name).
bool IsFormWindowOpen(const QString& title);
// Ends the process when it runs one of the system's own programs. 1 when it was ended, 0 otherwise (no such
// process, another user's, or not one of ours).
int KillProcess(qint64 pid);
// Starts the program with the arguments (no shell). A missing program file is silently not started. With wait
// the call returns when the program has ended, letting this program's events run meanwhile; without it
// LastStartedPid takes the new process's id (0 when it could not start).
void RunProgram(const QString& programPath, const QStringList& arguments, bool wait);
qint64 LastStartedPid();
// Starts the program without waiting; the new process's id, or 0 when the file is missing or it did not
// start.
qint64 StartProgram(const QString& programPath, const QStringList& arguments);

// The path of one of the system's programs in the program folder.
QString ProgramPath(const QString& programName);
// The channel wizard, starting with the choice of a folder.
void StartWizardProgram();
// The channels console.
void StartConsoleProgram();
// Ends every process listed in RunningPIDs that is one of ours and empties the table. The number ended.
int KillRegisteredProcesses(DbConnection& conn);

} // namespace brv
