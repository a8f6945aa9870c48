#pragma once

#include "ScriptedPrompter.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace brv::test {

// Points every folder and settings file of the system into a fresh temporary folder and installs a scripted
// prompter, for as long as the object lives:
//   <root>/local   the user's local application data      <root>/common  all users' application data
//   <root>/config  the per-user settings folder            <root>/machine.reg  the machine-wide settings
//   <root>/documents  the user's documents folder, named in the user's folder settings as the desktop names
//   it
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    ScriptedPrompter& prompter() { return m_prompter; }

    // Writes the machine-wide settings: the lines go under [HKEY_LOCAL_MACHINE\SOFTWARE\Brisvane\Transmitter]
    // unless they open a key of their own.
    void writeMachineSettings(const QByteArray& lines);
    // The machine-wide settings of an installation whose gateway is at the address.
    void writeInstalledSettings(const QString& gatewayUrl);
    static void writeFile(const QString& path, const QByteArray& content);
    // Makes a file under a name given as bytes, which need not be text (UTF-8); false when it could not.
    static bool writeBytesNamed(const QByteArray& path, const QByteArray& content);

private:
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

} // namespace brv::test
