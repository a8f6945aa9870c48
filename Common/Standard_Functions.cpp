/*
 * Helpers for special folders, address parts, file tests, path parts and INI profile files. The
 * INI functions share private helpers: readLines gives the file's lines without line endings,
 * isSectionLine and splitKeyLine classify each line, and unquote strips a value's quotes. Writers
 * rewrite the whole file with CRLF endings through QSaveFile, so a failed write leaves the old
 * file in place.
 */
#include "Standard_Functions.h"

#include "Prompter.h"
#include "ShellFolders.h"
#include "UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

namespace brv {

namespace {

// ReadIniValue's answer for a missing file, section or key.
const QString kNotFound = QStringLiteral("<not found>");
// ReadIniValue keeps at most 639 characters of a value, then trims it.
constexpr int kIniBufferChars = 640;

// " [ Main ] x" is a header named "Main": the name runs to the first ']' and is trimmed.
bool isSectionLine(const QString& line, QString* name = nullptr) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.contains(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return true;
}

// Splits "key=value"; false for lines that hold no key.
bool splitKeyLine(const QString& line, QString& key, QString& value) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // No '=' or a leading '=' means no key, and a line starting with ';' is a comment even when it
    // holds '='.
    if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return true;
}

// CRLF and LF files read alike; the empty piece after a final newline is dropped, so a rewrite
// adds no blank line.
QStringList readLines(const QString& file, bool* exists = nullptr) {
    QFile f(file);
    const bool open = f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = open;
    if (!open)
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString& l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Strips one matching pair of double or single quotes; a lone quote character is kept.
QString unquote(const QString& value) {
    if (value.size() >= 2 && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
                              (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString GetSpecialFolderPath(int folderId) {
    QString path;
    // An invalid id or a missing folder shows a message; a plain failure returns the empty text
    // silently.
    switch (ShellFolders::locate(folderId, true, path)) {
    case ShellFolders::Status::Ok:
        return path.trimmed();
    case ShellFolders::Status::InvalidId:
        Prompter::current().message(QStringLiteral("An invalid folder ID was specified"));
        break;
    case ShellFolders::Status::Missing:
        Prompter::current().message(QStringLiteral("The folder does not exist"));
        break;
    case ShellFolders::Status::Failed:
        break;
    }
    return {};
}

QString GetMyDocumentsPath() {
    return GetSpecialFolderPath(int(SpecialFolder::Documents));
}

QString GetNetHoodPath() {
    return GetSpecialFolderPath(int(SpecialFolder::NetHood));
}

QString GetUrlScheme(const QString& address) {
    return address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? QStringLiteral("https")
                                                                              : QStringLiteral("http");
}

QString GetUrlHost(const QString& address) {
    QString rest = address;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
            rest = rest.mid(scheme.size());
            break;
        }
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? rest : rest.left(slash);
}

qint64 GetFileSize(const QString& path) {
    if (path.isEmpty())
        return -1;
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    return info.isDir() ? 0 : info.size();
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool FolderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// "a/b/c" gives "a/b", "/a" gives the empty text, and a path without '/' comes back unchanged.
QString GetParentPath(const QString& path) {
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
    return sep < 0 ? path : path.left(sep);
}

QString GetFileName(const QString& path) {
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
    return sep < 0 ? path : path.mid(sep + 1);
}

// "archive.tar.gz" gives "archive.tar"; ".profile" gives the empty text.
QString StripExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString GetExtension(const QString& name) {
    // A dot at index 0 is no extension, so ".profile" has none and "a." has the empty one.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 1 ? QString() : name.mid(dot + 1);
}

// Every header switches the match, so a repeated section is searched too and the first matching
// key wins.
QString ReadIniValue(const QString& file, const QString& section, const QString& key) {
    bool inSection = false;
    for (const QString& line : readLines(file)) {
        QString name;
        if (isSectionLine(line, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && splitKeyLine(line, k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return unquote(v).left(kIniBufferChars - 1).trimmed();
    }
    return kNotFound;
}

// Only the first matching section is edited. insertAt follows the last non-blank line in it, so
// for "[A]", "x=1", "", "[B]" a new key goes in at index 2, before the blank line.
int WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value) {
    QStringList lines = readLines(file);
    qsizetype sectionAt = -1;
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSectionLine(lines[i], &name)) {
            if (sectionAt >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionAt = insertAt = i + 1;
            continue;
        }
        if (sectionAt < 0)
            continue;
        QString k, v;
        if (splitKeyLine(lines[i], k, v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = key + QLatin1Char('=') + value;
            // -1 marks a key replaced in place, so nothing is inserted below.
            insertAt = -1;
            break;
        }
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    // A missing section is appended with the key; a missing file reads as no lines and is created
    // with those two.
    if (sectionAt < 0) {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    } else if (insertAt >= 0) {
        lines.insert(insertAt, key + QLatin1Char('=') + value);
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return 0;
    out.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return out.commit() ? 1 : 0;
}

// A missing file already lacks the key, so it counts as success.
bool RemoveIniValue(const QString& file, const QString& section, const QString& key) {
    if (!QFileInfo::exists(file))
        return true;
    const QStringList lines = readLines(file);
    QStringList kept;
    qsizetype headerAt = -1; // the header of the section being copied, while it may still come out
    bool inSection = false;
    bool sectionHasRest = false;
    // When the matched section kept nothing but blank lines, its header and every line kept after
    // it are dropped.
    const auto closeSection = [&] {
        if (inSection && !sectionHasRest && headerAt >= 0)
            kept.remove(headerAt, kept.size() - headerAt);
    };
    for (const QString& line : lines) {
        QString name;
        if (isSectionLine(line, &name)) {
            closeSection();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            headerAt = inSection ? kept.size() : -1;
            sectionHasRest = false;
            kept << line;
            continue;
        }
        QString k, v;
        // Every copy of the key in every matching section is removed.
        if (inSection && splitKeyLine(line, k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        if (inSection && !line.trimmed().isEmpty())
            sectionHasRest = true;
        kept << line;
    }
    closeSection();
    // A file left with only blank lines is deleted, and the result is whether deletion worked.
    if (std::all_of(kept.cbegin(), kept.cend(), [](const QString& line) { return line.trimmed().isEmpty(); }))
        return QFile::remove(file);
    // Nothing changed: the file is not rewritten.
    if (kept == lines)
        return true;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write((kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return out.commit();
}

void Pause(int milliseconds) {
    // Zero or negative waits do nothing.
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}

QString NullToString(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

void ShowHelpTopic(const QString& context, const QString& webBase) {
    // The context is trimmed but not escaped before being appended to the address.
    const QString address = webBase + QStringLiteral("/brv/helpsys/pophelp.asp?context=") + context.trimmed();
    UrlOpener::open(QUrl::fromUserInput(address));
}

} // namespace brv
