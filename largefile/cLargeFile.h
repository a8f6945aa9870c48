#pragma once

#include "brvfile_export.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <exception>

namespace brv {

// The numbered errors of the large-file input.
enum W32F_Errors : qint32 {
    W32F_UNKNOWN_ERROR = 45600,
    W32F_FILE_ALREADY_OPEN = 45601,
    W32F_PROBLEM_OPENING_FILE = 45602,
    W32F_FILE_ALREADY_CLOSED = 45603,
    W32F_Problem_seeking = 45604,
};

// A misuse, a refused open or a failed relative move of a cLargeFile.
class BRVFILE_EXPORT cLargeFileError : public std::exception {
public:
    cLargeFileError(W32F_Errors number, const QString& description);

    W32F_Errors Number() const { return m_number; }
    // Always "Win32File Object".
    QString Source() const;
    const QString& Description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    W32F_Errors m_number;
    QString m_description;
    QByteArray m_what;
};

// One file handle with 64-bit positions and sizes. Sharing follows advisory locks (flock): a file opened
// with OpenReadShareFile may be opened the same way by others, while OpenFile and OpenReadFile hold it
// against every other open of this class, in this process or another. Programs that take no locks are not
// kept out.
//
// Misuse (a member that needs an open file while none is, an open while one is) and refused opens throw
// cLargeFileError and change nothing; a count below 1 for ReadBytes or an empty array for WriteBytes throws
// std::invalid_argument. Reads, writes and flushes report what they did through their results only.
class BRVFILE_EXPORT cLargeFile {
public:
    // What an open does when the name does not exist.
    enum class Creation {
        OpenAlways,   // creates an empty file
        OpenExisting, // refuses the open
    };

    cLargeFile() = default;
    ~cLargeFile();
    cLargeFile(const cLargeFile&) = delete;
    cLargeFile& operator=(const cLargeFile&) = delete;

    // The bytes the last ReadBytes read; the caller may also set it.
    qint64 BytesRead = 0;

    // Read and write, nobody else meanwhile.
    void OpenFile(const QString& sFileName, Creation creation = Creation::OpenAlways);
    // Read, nobody else meanwhile.
    void OpenReadFile(const QString& sFileName, Creation creation = Creation::OpenAlways);
    // Read, others may read too; a writer is kept out.
    void OpenReadShareFile(const QString& sFileName, Creation creation = Creation::OpenAlways);
    void CloseFile();

    bool IsOpen() const { return m_handle != -1; }
    int FileHandle() const;
    QString FileName() const;
    bool AutoFlush() const;
    // When set, every WriteBytes is followed by Flush. Cleared by every open and close.
    void setAutoFlush(bool on);

    // ByteCount bytes: the first BytesRead are the file's from the current position, the rest zero. A
    // BytesRead of 0 means the end of the file, or a read that failed.
    QByteArray ReadBytes(qint64 ByteCount);
    // Writes every byte at the current position; the number written, short when the write failed.
    qint64 WriteBytes(const QByteArray& DataBytes);
    // False when the file system refused to write its buffers.
    bool Flush();

    // Position = HighPos * 2^32 + LowPos, the low half taken as unsigned. A position before the start
    // leaves the position unchanged.
    void SeekAbsolute(qint32 HighPos, qint32 LowPos);
    void SeekAbsolute(qint64 position);
    // Moves by Offset from the current position; a move before the start throws W32F_Problem_seeking.
    void SeekRelative(qint64 Offset);
    // Moves to the end of the open file as it is now.
    void SeekEOF();
    // The current position.
    qint64 Position() const;

    // Size in bytes of the first entry matching cFileSpec ("*" and "?" allowed in the name part), -1 when
    // none does; a folder matches its own entry. No file needs to be open.
    static qint64 Size(const QString& cFileSpec);

private:
    enum class Access { ReadWrite, Read };
    enum class Sharing { None, Read };

    void open(const QString& name, Access access, Sharing sharing, Creation creation);
    void requireOpen() const;

    int m_handle = -1;
    QString m_fileName;
    bool m_autoFlush = false;
};

} // namespace brv
