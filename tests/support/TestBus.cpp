/*
 * Puts a test process on a session bus of its own by re-executing it under dbus-run-session, and
 * uses an environment variable to tell the first run from the re-executed one.
 */
#include "TestBus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace brv::test {

const char* const TestBus::kLeftVariable = "BRV_TEST_BUS_LEFT";

namespace {

const char* const kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

const char* valueOf(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

void TestBus::enter(char** argv) {
    // Only an earlier run of this process sets this variable. The bus counts as new only if its
    // address is not empty and differs from the one left.
    if (const char* left = std::getenv(kLeftVariable)) {
        const char* address = valueOf(kAddressVariable);
        if (*address && std::strcmp(address, left) != 0)
            return;
        std::fprintf(stderr, "%s: this test runs on a bus it shares with others\n", argv[0]);
        std::exit(EXIT_FAILURE);
    }
    ::setenv(kLeftVariable, valueOf(kAddressVariable), 1);
    // dbus-run-session runs the command after "--" on a fresh bus; execvp returns only when it
    // could not start it.
    std::vector<char*> command{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (char** arg = argv; *arg; ++arg)
        command.push_back(*arg);
    command.push_back(nullptr);
    ::execvp(command.front(), command.data());
    std::fprintf(stderr, "%s: no bus of its own (dbus-run-session: %s)\n", argv[0], std::strerror(errno));
    std::exit(EXIT_FAILURE);
}

} // namespace brv::test
