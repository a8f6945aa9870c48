#pragma once

namespace brv::test {

// Every test process runs on a session bus of its own, which the programs it starts inherit: no test's
// program can find another test's servers under the same name, whatever runs beside it. A process comes back
// as itself under dbus-run-session, which ends the bus with it; the processes it starts find the bus already
// theirs.
class TestBus {
public:
    // The variable that holds the address a test process had before it took a bus of its own.
    static const char* const kLeftVariable;

    // Returns once this process runs on a bus of its own; otherwise comes back as itself on a new bus and
    // does not return. Ends the process when that bus cannot be had, or when it still runs on the bus it
    // left.
    static void enter(char** argv);
};

} // namespace brv::test
