/*
 * Wraps one POSIX file descriptor with open, read, write, seek and size operations, and turns
 * misuse and refused opens into cLargeFileError exceptions whose texts carry the system's error.
 * Each member that needs a file calls requireOpen first, so calls run as an open, then transfers
 * or moves, then CloseFile; the destructor closes any handle still open. open takes an advisory
 * flock lock without waiting, so a lock held elsewhere refuses the open at once. Size is static
 * and works from the name alone.
 */
#include "cLargeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brv {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The system's own words for an error code, line break included, as the error texts carry them.
QString systemErrorText(int code) {
    const char* text = std::strerror(code);
    // When the system gives no text, a fixed one is used, without the line break.
    if (!text || !*text)
        return QStringLiteral("Unknown Error.");
    return QString::fromLocal8Bit(text) + kLineBreak;
}

// What the error texts add when the system recorded a reason.
QString errorSuffix(int code) {
    if (code == 0)
        return {};
    // For code 2, for example, this gives a line break, "Error 2", a line break, then the system's
    // text and its own line break.
    return kLineBreak + QStringLiteral("Error ") + QString::number(code) + kLineBreak + systemErrorText(code);
}

[[noreturn]] void raise(W32F_Errors number, const QString& description) {
    throw cLargeFileError(number, description);
}

// A read or write interrupted by a signal goes on; a short transfer of a regular file goes on until done.
template <typename Transfer> qint64 transferAll(Transfer transfer, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        // step is what one call moved: 0 ends the loop, as at the end of a file. A negative result
        // other than EINTR stops it with the count so far. Reading 100 bytes as 60 and then 40
        // returns 100.
        const ssize_t step = transfer(done, count - done);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        done += step;
    }
    return done;
}

bool hasWildcard(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

cLargeFileError::cLargeFileError(W32F_Errors number, const QString& description)
    : m_number(number), m_description(description),
      m_what(QByteArray::number(number) + ": " + description.toUtf8()) {}

QString cLargeFileError::Source() const {
    return QStringLiteral("Win32File Object");
}

cLargeFile::~cLargeFile() {
    if (m_handle != -1)
        ::close(m_handle);
}

void cLargeFile::OpenFile(const QString& sFileName, Creation creation) {
    open(sFileName, Access::ReadWrite, Sharing::None, creation);
}

void cLargeFile::OpenReadFile(const QString& sFileName, Creation creation) {
    open(sFileName, Access::Read, Sharing::None, creation);
}

void cLargeFile::OpenReadShareFile(const QString& sFileName, Creation creation) {
    open(sFileName, Access::Read, Sharing::Read, creation);
}

void cLargeFile::open(const QString& name, Access access, Sharing sharing, Creation creation) {
    // This check comes first, so a second open leaves the first handle and name untouched.
    if (m_handle != -1)
        raise(W32F_FILE_ALREADY_OPEN, QStringLiteral("The file '") + m_fileName +
                                          QStringLiteral("' is already open.") + errorSuffix(0));
    // Without O_NONBLOCK the open of a pipe would wait for a writer; the flag is dropped again once open.
    int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    if (creation == Creation::OpenAlways)
        flags |= O_CREAT;
    const QByteArray path = QFile::encodeName(name);
    // An empty name is refused without asking the system and is reported as ENOENT.
    int handle = name.isEmpty() ? -1 : ::open(path.constData(), flags, 0666);
    // errno is read right after open, before fstat or flock can change it; it only matters when
    // handle is -1.
    int code = name.isEmpty() ? ENOENT : errno;
    if (handle != -1) {
        // A folder opens for reading on this system; it is no file to read or write.
        struct stat info {};
        if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(handle);
            handle = -1;
            code = EISDIR;
        }
    }
    if (handle != -1) {
        // With LOCK_NB a conflicting lock fails at once instead of waiting. A shared lock admits
        // other shared locks but not an exclusive one.
        const int lock = (sharing == Sharing::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
        int locked;
        do {
            locked = ::flock(handle, lock);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            code = errno;
            ::close(handle);
            handle = -1;
        }
    }
    // Blocking mode is restored only after the lock is held, so later reads and writes wait
    // normally.
    if (handle != -1)
        ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    if (handle == -1)
        raise(W32F_PROBLEM_OPENING_FILE,
              QStringLiteral("Error opening '") + name + QStringLiteral("'.") + errorSuffix(code));
    // The members change only here, after every check has passed, so a failed open leaves the
    // object as it was.
    m_handle = handle;
    m_fileName = name;
    m_autoFlush = false;
}

void cLargeFile::CloseFile() {
    requireOpen();
    ::close(m_handle);
    m_fileName.clear();
    m_autoFlush = false;
    m_handle = -1;
}

void cLargeFile::requireOpen() const {
    if (m_handle == -1)
        raise(W32F_FILE_ALREADY_CLOSED, QStringLiteral("There is no open file."));
}

int cLargeFile::FileHandle() const {
    requireOpen();
    return m_handle;
}

QString cLargeFile::FileName() const {
    requireOpen();
    return m_fileName;
}

bool cLargeFile::AutoFlush() const {
    requireOpen();
    return m_autoFlush;
}

void cLargeFile::setAutoFlush(bool on) {
    requireOpen();
    m_autoFlush = on;
}

QByteArray cLargeFile::ReadBytes(qint64 ByteCount) {
    requireOpen();
    if (ByteCount < 1)
        throw std::invalid_argument("ReadBytes wants a count of 1 or more");
    // The array is sized and zero-filled to the full count before reading, so bytes beyond a short
    // read stay zero.
    QByteArray data(ByteCount, '\0');
    char* target = data.data();
    BytesRead = transferAll(
        [&](qint64 done, qint64 left) { return ::read(m_handle, target + done, size_t(left)); }, ByteCount);
    return data;
}

qint64 cLargeFile::WriteBytes(const QByteArray& DataBytes) {
    requireOpen();
    if (DataBytes.isEmpty())
        throw std::invalid_argument("WriteBytes wants at least one byte");
    const char* source = DataBytes.constData();
    const qint64 written =
        transferAll([&](qint64 done, qint64 left) { return ::write(m_handle, source + done, size_t(left)); },
                    DataBytes.size());
    if (m_autoFlush)
        Flush();
    return written;
}

bool cLargeFile::Flush() {
    requireOpen();
    return ::fsync(m_handle) == 0;
}

void cLargeFile::SeekAbsolute(qint32 HighPos, qint32 LowPos) {
    // The low half is widened as unsigned: HighPos 1 and LowPos -1 give 4294967296 + 4294967295 =
    // 8589934591.
    SeekAbsolute(qint64(HighPos) * Q_INT64_C(4294967296) + qint64(quint32(LowPos)));
}

void cLargeFile::SeekAbsolute(qint64 position) {
    requireOpen();
    // Unlike SeekRelative, this raises no error: the result of lseek is not checked.
    if (position >= 0)
        ::lseek(m_handle, off_t(position), SEEK_SET);
}

void cLargeFile::SeekRelative(qint64 Offset) {
    requireOpen();
    if (::lseek(m_handle, off_t(Offset), SEEK_CUR) != off_t(-1))
        return;
    // errno is captured once, straight after the failed lseek, and used in both places in the
    // description.
    const QString code = QString::number(errno);
    raise(W32F_Problem_seeking, QStringLiteral("Seek Error.") + kLineBreak + QStringLiteral("Error ") + code +
                                    QStringLiteral(".") + kLineBreak + code);
}

// The size of the open file itself, not of whatever its name now stands for.
void cLargeFile::SeekEOF() {
    requireOpen();
    ::lseek(m_handle, 0, SEEK_END);
}

qint64 cLargeFile::Position() const {
    requireOpen();
    // Moving by zero from the current place returns the offset without changing it, or -1 when
    // lseek fails.
    return qint64(::lseek(m_handle, 0, SEEK_CUR));
}

qint64 cLargeFile::Size(const QString& cFileSpec) {
    QString path = cFileSpec;
    const QFileInfo spec(cFileSpec);
    // Only the name part is searched for wildcards; a "*" or "?" in the folder part is taken
    // literally by stat.
    if (hasWildcard(spec.fileName())) {
        const QStringList matches =
            QDir(spec.path())
                .entryList({spec.fileName()},
                           QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        if (matches.isEmpty())
            return -1;
        // Matches are sorted by name, so when several match, the first by name is the one
        // measured.
        path = QDir(spec.path()).filePath(matches.first());
    }
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // A folder's size is reported as 0, not its st_size.
    return S_ISDIR(info.st_mode) ? 0 : qint64(info.st_size);
}

} // namespace brv
