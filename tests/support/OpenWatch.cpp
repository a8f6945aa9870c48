/*
 * Refuses, with EACCES, every open or open64 by this process of paths a live OpenWatch names, and
 * keeps each refused path once in the order it was first tried. The wrappers at the end of the
 * file and the OpenWatch methods share one mutex-guarded Watched record. A watch fills and arms
 * that record, the wrappers check it on each call, and tried() reads it back. LocalBaits makes the
 * files those paths point to and makes their folder the current one, so that relative names
 * resolve there.
 */
#include "OpenWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brv::test {

namespace {

const QString kFifo = QStringLiteral("fifo");
const QString kRelativeFifo = QStringLiteral("relative-fifo");
const QString kPicture = QStringLiteral("picture.png");

// Shared by every thread's opens, so each read or write holds lock; paths are already resolved,
// and tried holds no duplicates.
struct Watched {
    std::mutex lock;
    bool active = false;
    std::vector<std::string> paths;
    std::vector<std::string> tried;
};

// A function-local static is built on first use, and its initialisation is thread-safe, so an open
// from any thread finds it ready.
Watched& watched() {
    static Watched w;
    return w;
}

// When realpath fails, for example on a path that does not exist, the spelling is kept as given
// and compared as it stands.
std::string resolved(const char* path) {
    char buffer[PATH_MAX];
    return realpath(path, buffer) ? std::string(buffer) : std::string(path);
}

// Notes the try and tells whether to refuse it.
bool refused(const char* path) {
    Watched& w = watched();
    const std::lock_guard guard(w.lock);
    // With no watch active, or a null path, the call is passed on to the real open.
    if (!w.active || !path)
        return false;
    const std::string full = resolved(path);
    for (const std::string& watchedPath : w.paths) {
        if (full != watchedPath)
            continue;
        if (std::find(w.tried.begin(), w.tried.end(), full) == w.tried.end())
            w.tried.push_back(full);
        return true;
    }
    return false;
}

// A mode argument is there only when the flags create a file, so va_arg is read only then.
// O_TMPFILE includes other flag bits, hence the full-mask comparison. The mode arrives promoted to
// int.
mode_t modeOf(int flags, va_list args) {
    const bool created = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return created ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// Fails the way a real open does: -1, with errno set.
int refuse() {
    errno = EACCES;
    return -1;
}

} // namespace

// Each path is made absolute against the current folder at construction, then resolved. A new
// watch drops the previous one's paths and tries.
OpenWatch::OpenWatch(const QStringList& paths) {
    Watched& w = watched();
    const std::lock_guard guard(w.lock);
    w.paths.clear();
    w.tried.clear();
    for (const QString& path : paths)
        w.paths.push_back(resolved(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData()));
    w.active = true;
}

// Only disarms; the tried list stays until the next watch is built.
OpenWatch::~OpenWatch() {
    Watched& w = watched();
    const std::lock_guard guard(w.lock);
    w.active = false;
}

QStringList OpenWatch::tried() const {
    Watched& w = watched();
    const std::lock_guard guard(w.lock);
    QStringList list;
    for (const std::string& path : w.tried)
        list << QFile::decodeName(path.c_str());
    return list;
}

// The previous folder is saved before any change. mkfifo fails, and the expectation with it, if a
// FIFO of that name already exists. The current folder changes last, so "relative-fifo" then
// resolves to dir.filePath(kRelativeFifo).
LocalBaits::LocalBaits(const QString& folder) : m_folder(folder), m_previousFolder(QDir::currentPath()) {
    QDir().mkpath(folder);
    const QDir dir(folder);
    for (const QString& fifo : {kFifo, kRelativeFifo})
        EXPECT_EQ(mkfifo(QFile::encodeName(dir.filePath(fifo)).constData(), 0600), 0) << fifo.toStdString();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    EXPECT_TRUE(picture.save(dir.filePath(kPicture)));
    QDir::setCurrent(folder);
}

LocalBaits::~LocalBaits() {
    QDir::setCurrent(m_previousFolder);
}

// Same order as paths(), entry by entry: here the picture appears as a file: URL and the second
// FIFO by its bare name.
QStringList LocalBaits::names() const {
    const QDir dir(m_folder);
    return {QStringLiteral("/dev/zero"), dir.filePath(kFifo),
            QUrl::fromLocalFile(dir.filePath(kPicture)).toString(), kRelativeFifo};
}

QStringList LocalBaits::paths() const {
    const QDir dir(m_folder);
    return {QStringLiteral("/dev/zero"), dir.filePath(kFifo), dir.filePath(kPicture),
            dir.filePath(kRelativeFifo)};
}

} // namespace brv::test

// Every open of the process passes here first: the libraries, Qt among them (through open64), reach these
// names in the executable before the C library's.
extern "C" {

using OpenFn = int (*)(const char*, int, ...);

// The mode is read before the refusal check. The real function is looked up past this executable
// once per wrapper, on its first call that is not refused.
#define BRV_WATCHED_OPEN(name)                                                                               \
    int name(const char* path, int flags, ...) {                                                             \
        va_list args;                                                                                        \
        va_start(args, flags);                                                                               \
        const mode_t mode = brv::test::modeOf(flags, args);                                                  \
        va_end(args);                                                                                        \
        if (brv::test::refused(path))                                                                        \
            return brv::test::refuse();                                                                      \
        static const auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, #name));                          \
        return real(path, flags, mode);                                                                      \
    }

// Expands to the two entry points, each forwarding to the C library's function of the same name.
BRV_WATCHED_OPEN(open)
BRV_WATCHED_OPEN(open64)
}
