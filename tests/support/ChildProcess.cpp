/*
 * Lets a test run its own executable again as a named child role. ChildRegistration objects, made
 * at static initialisation, fill a map of role functions. startChild starts this executable with
 * "--brv-child", the role name and the arguments. runChildIfAsked, called first in main, runs the
 * role named there.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <map>
#include <string>

namespace brv::test {

namespace {

// A function-local static is built on first use, so registrations made by static objects in other
// files always find the map ready.
std::map<std::string, ChildMain>& roles() {
    static std::map<std::string, ChildMain> r;
    return r;
}

const char* const kSwitch = "--brv-child";

} // namespace

ChildRegistration::ChildRegistration(const char* name, ChildMain main) {
    // A second registration under the same name replaces the first.
    roles()[name] = std::move(main);
}

std::unique_ptr<QProcess> startChild(const char* name, const QStringList& args,
                                     const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   QStringList{QLatin1String(kSwitch), QLatin1String(name)} + args);
    return process;
}

int runChildIfAsked(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != kSwitch)
        return -1;
    const auto it = roles().find(argv[2]);
    // An unknown role ends the child with 127.
    if (it == roles().end())
        return 127;
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return it->second(args);
}

} // namespace brv::test
