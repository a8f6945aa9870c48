/*
 * Follows a symbolic link, or a desktop entry of Type=Link, to a cleaned absolute local path.
 * Further links are resolved through canonicalFilePath where the target exists.
 */
#include "ShellLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace brv {

namespace {

constexpr qint64 kMaxDesktopFileSize = 64 * 1024;

// The URL of a desktop entry of Type=Link, as written; "" for any other file.
QString desktopLinkUrl(const QString& path) {
    QFile file(path);
    // Files over 64 KiB are not read.
    if (file.size() > kMaxDesktopFileSize || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    bool isLink = false;
    QString url;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Only keys inside the [Desktop Entry] group count, since any other group header stops
        // them, and a later Type or URL line overrides an earlier one.
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type"))
            isLink = value == QLatin1String("Link");
        else if (key == QLatin1String("URL"))
            url = value;
    }
    return isLink ? url : QString();
}

QString localPathOf(const QString& url) {
    if (url.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(url);
    const QUrl address(url);
    return address.isLocalFile() ? QDir::cleanPath(address.toLocalFile()) : QString();
}

} // namespace

QString ShellLink::target(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // canonicalFilePath is empty when the target does not exist, so a dangling link still
        // yields its cleaned target.
        const QString resolved = info.canonicalFilePath();
        return resolved.isEmpty() ? QDir::cleanPath(info.symLinkTarget()) : resolved;
    }
    // The suffix check is case-sensitive: only a regular file ending in .desktop is read.
    if (!info.isFile() || info.suffix() != QLatin1String("desktop"))
        return {};
    const QString local = localPathOf(desktopLinkUrl(path));
    if (local.isEmpty())
        return {};
    const QString resolved = QFileInfo(local).canonicalFilePath();
    return resolved.isEmpty() ? local : resolved;
}

} // namespace brv
