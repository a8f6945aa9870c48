/*
 * Redirects the system's folder and settings variables into a temporary folder for one test, and
 * makes the scripted prompter current for the object's lifetime. The constructor saves each
 * variable's earlier value so the destructor can restore it or unset it again, and it throws when
 * no temporary folder can be made. The helpers write files, including the machine-wide settings
 * file in registry export text form, and throw or return false when a write fails.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <unistd.h>

namespace brv::test {

namespace {

const char* const kVariables[] = {"BRV_LOCAL_APPDATA", "BRV_COMMON_APPDATA", "XDG_CONFIG_HOME",
                                  "BRV_MACHINE_SETTINGS", "BRV_CREDENTIALS"};

} // namespace

TestEnvironment::TestEnvironment() {
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    // Saved before any is overwritten; a null value means the variable was unset, so it is unset
    // again on destruction.
    for (const char* name : kVariables)
        m_saved.append({name, qgetenv(name)});
    qputenv("BRV_LOCAL_APPDATA", path(QStringLiteral("local")).toUtf8());
    qputenv("BRV_COMMON_APPDATA", path(QStringLiteral("common")).toUtf8());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    qputenv("BRV_MACHINE_SETTINGS", path(QStringLiteral("machine.reg")).toUtf8());
    qputenv("BRV_CREDENTIALS", "file");
    QDir().mkpath(path(QStringLiteral("local")));
    QDir().mkpath(path(QStringLiteral("common")));
    QDir().mkpath(path(QStringLiteral("documents")));
    // Names the documents folder in the per-user folder settings, so lookups of the documents
    // folder land under the root.
    writeFile(path(QStringLiteral("config/user-dirs.dirs")),
              "XDG_DOCUMENTS_DIR=\"" + path(QStringLiteral("documents")).toUtf8() + "\"\n");
    Prompter::setCurrent(&m_prompter);
}

TestEnvironment::~TestEnvironment() {
    // Cleared before the member prompter it points at is destroyed.
    Prompter::setCurrent(nullptr);
    for (const auto& [name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    // The temporary folder's own clean-up cannot remove a name that is not text; the rest is left to it.
    ::nftw(
        QFile::encodeName(m_dir.path()).constData(),
        [](const char* path, const struct stat*, int, FTW*) {
            ::remove(path);
            // FTW_DEPTH visits entries before their folder, so each folder is already empty when
            // it is removed. FTW_PHYS removes links themselves, not what they point to. Returning
            // 0 keeps the walk going past any entry that could not be removed.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

void TestEnvironment::writeMachineSettings(const QByteArray& lines) {
    QByteArray text = "Windows Registry Editor Version 5.00\n\n";
    // Leading blanks are ignored: lines that begin with '[' name their own key, and any other
    // lines get the default key header first.
    if (!lines.trimmed().startsWith('['))
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n";
    writeFile(path(QStringLiteral("machine.reg")), text + lines);
}

void TestEnvironment::writeInstalledSettings(const QString& gatewayUrl) {
    writeMachineSettings(QStringLiteral("\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n"
                                        "\"URL\"=\"%1\"\n"
                                        "\"InstallPassword\"=\"install-secret\"\n")
                             .arg(gatewayUrl)
                             .toUtf8());
}

void TestEnvironment::writeFile(const QString& filePath, const QByteArray& content) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile f(filePath);
    // A short write counts as failure too, so a test never goes on with a partly written file.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + filePath.toStdString());
}

bool TestEnvironment::writeBytesNamed(const QByteArray& path, const QByteArray& content) {
    // Opened with the raw name bytes, not through QString, so a name that is not valid UTF-8
    // reaches the file system unchanged.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Empty content skips the write, but the file is still created or truncated to zero length.
    const bool written =
        content.isEmpty() || ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // Closed even when the write fell short; success needs both the write and the close.
    return ::close(fd) == 0 && written;
}

} // namespace brv::test
