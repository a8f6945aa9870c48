#include "FailedPictures.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace brv {

namespace {

// A record longer than this is damaged or not ours: it is read no further.
constexpr qint64 kMaxRecordBytes = 4 * 1024 * 1024;

} // namespace

FailedPictures::FailedPictures(const QString& file) : m_file(file) {
    QFile record(file);
    if (!record.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = record.read(kMaxRecordBytes);
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            m_keys.insert(QString::fromLatin1(line));
    }
}

QString FailedPictures::FileIn(const QString& iconPath) {
    return iconPath + QStringLiteral("/failed-pictures");
}

// One line of ASCII: size, time of change in milliseconds and the path percent-encoded, so a name with a
// line break in it cannot end the line.
QString FailedPictures::keyOf(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("%1 %2 %3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(info.absoluteFilePath())));
}

bool FailedPictures::Contains(const QString& path) const {
    const QString key = keyOf(path);
    const QMutexLocker lock(&m_lock);
    return m_keys.contains(key);
}

void FailedPictures::Add(const QString& path) {
    const QString key = keyOf(path);
    const QMutexLocker lock(&m_lock);
    if (m_keys.contains(key))
        return;
    m_keys.insert(key);
    QFile record(m_file);
    if (record.open(QIODevice::WriteOnly | QIODevice::Append))
        record.write(key.toLatin1() + '\n');
}

} // namespace brv
