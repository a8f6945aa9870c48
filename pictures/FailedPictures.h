#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

namespace brv {

// The pictures on which a thumbnail helper crashed or ran away, remembered in a small file of the user's so
// that no later build, nor the next start of the program, tries them again. A picture is known by its path,
// size and time of change: once the file is changed it is tried afresh. Safe to use from several threads.
class FailedPictures {
public:
    // The record kept in that file; a missing or unreadable file is an empty record.
    explicit FailedPictures(const QString& file);

    bool Contains(const QString& path) const;
    // Adds the picture to the record and to the file.
    void Add(const QString& path);

    // The record's name in the icon work folder.
    static QString FileIn(const QString& iconPath);

private:
    static QString keyOf(const QString& path);

    const QString m_file;
    mutable QMutex m_lock;
    QSet<QString> m_keys;
};

} // namespace brv
