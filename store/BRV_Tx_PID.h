#pragma once

#include <QtGlobal>

namespace brv {

class DbConnection;

// The process registry, table RunningPIDs: the processes of the system the tray program ends at its start
// and shutdown. Each program registers its own id at its start and removes it at an orderly end.

// Adds the id unless it is listed already. False when a statement fails.
bool RegisterPID(DbConnection& conn, qint64 pid);
// Removes every row of the id; nothing for 0. False when the statement fails.
bool UnregisterPID(DbConnection& conn, qint64 pid);
// Whether a listed process may be terminated: it runs one of the system's own executables, the one at
// /proc/PID/exe lying in the program folder. Never for an id of 1 or less, nor for a process whose
// executable cannot be read (another user's).
bool IsOwnProgramProcess(qint64 pid);

} // namespace brv
