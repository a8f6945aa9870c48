#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <memory>

namespace brv::test {

// Tests that need a second process run their own executable again in a "child" role registered here.
using ChildMain = std::function<int(const QStringList& args)>;

struct ChildRegistration {
    ChildRegistration(const char* name, ChildMain main);
};

#define BRV_TEST_CHILD(name)                                                                                 \
    static int name##_child(const QStringList& args);                                                        \
    static const ::brv::test::ChildRegistration name##_registration(#name, name##_child);                    \
    static int name##_child([[maybe_unused]] const QStringList& args)

// Starts the child role with the arguments, in this process's environment unless another is given.
std::unique_ptr<QProcess>
startChild(const char* name, const QStringList& args,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// Runs the role when this process was started as a child; returns its exit code, or -1 when it was not.
int runChildIfAsked(int argc, char** argv);

} // namespace brv::test
