#pragma once

#include <QString>
#include <QStringList>

namespace brv::test {

// Watches this process for opens of the given paths while it lives: each try is noted and refused, so code
// that would open a FIFO or a device fails the test instead of hanging it or filling its memory. Paths are
// compared after resolving links and relative names, however the opener spelled them. One watch at a time.
class OpenWatch {
public:
    explicit OpenWatch(const QStringList& paths);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The watched paths that something tried to open, each once, in the order of the first try.
    QStringList tried() const;
};

// What a hostile service names to make a window read this computer: a device without end, a FIFO that never
// answers, a picture by its file: address and a FIFO by a name relative to the current folder. Made in the
// folder given, which is the current folder while the object lives.
class LocalBaits {
public:
    explicit LocalBaits(const QString& folder);
    ~LocalBaits();
    LocalBaits(const LocalBaits&) = delete;
    LocalBaits& operator=(const LocalBaits&) = delete;

    // As they stand in a page or a style sheet.
    QStringList names() const;
    // The files behind the names, for an OpenWatch.
    QStringList paths() const;

private:
    QString m_folder;
    QString m_previousFolder;
};

} // namespace brv::test
