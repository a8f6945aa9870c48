#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brv::test {

// Root reads every folder, and the tests run as root. For as long as this lives, the thread that made it,
// and every thread it starts meanwhile, reads only what the folders' modes allow.
class ModesApplyToRoot {
public:
    ModesApplyToRoot() { set(false); }
    ~ModesApplyToRoot() { set(true); }
    ModesApplyToRoot(const ModesApplyToRoot&) = delete;
    ModesApplyToRoot& operator=(const ModesApplyToRoot&) = delete;

private:
    static void set(bool overriding) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        const quint32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective =
            overriding ? data[0].effective | (bits & data[0].permitted) : data[0].effective & ~bits;
        syscall(SYS_capset, &header, data);
    }
};

// Makes an empty file of another account, readable by everyone and writable by nobody, as a file another user
// made may be: while the modes apply, this process may only read it. False where this process cannot give
// files away, as it does not run as root.
inline bool MakeFileOfAnotherAccount(const QString& path) {
    constexpr uid_t kNobody = 65534;
    const QByteArray name = QFile::encodeName(path);
    QFile file(path);
    return ::geteuid() == 0 && file.open(QIODevice::WriteOnly) &&
           ::chown(name.constData(), kNobody, kNobody) == 0 && ::chmod(name.constData(), 0444) == 0;
}

} // namespace brv::test
