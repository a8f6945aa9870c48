/*
 * Reads a program file's version from a marker compiled into it, by scanning the file in 1 MiB
 * chunks, and builds the transmitter details from the fixed list of program files, one row per
 * file in list order.
 */
#include "FileVersion.h"

#include <QDir>
#include <QFile>

namespace brv {

namespace {

// Built at run time, so the search itself does not put a second marker into this program file.
QByteArray markerPrefix() {
    return QByteArray("BRV-VERSION") + ':';
}

// A version is made only of digits and dots.
bool isVersionCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

} // namespace

QString ReadFileVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = markerPrefix();
    constexpr qint64 kChunk = 1 << 20;
    QByteArray carry;
    while (!file.atEnd()) {
        const QByteArray data = carry + file.read(kChunk);
        // Every occurrence of the prefix is tried in turn: "BRV-VERSION:1.2.3" followed by a NUL
        // gives "1.2.3", while a marker with no digits, or followed by another character, is
        // passed over.
        for (qsizetype at = data.indexOf(prefix); at >= 0; at = data.indexOf(prefix, at + 1)) {
            qsizetype end = at + prefix.size();
            while (end < data.size() && isVersionCharacter(data.at(end)))
                ++end;
            // A marker cut by the end of the chunk is read whole with the next one.
            if (end == data.size() && !file.atEnd())
                break;
            // At least one version character, and the NUL that ends it, must lie inside the
            // buffer.
            if (end > at + prefix.size() && end < data.size() && data.at(end) == '\0')
                return QString::fromLatin1(data.mid(at + prefix.size(), end - at - prefix.size()));
        }
        // The last 44 bytes (prefix plus 32) are read again with the next chunk, so a marker cut
        // by the chunk end is seen whole when its version has at most 32 characters.
        carry = data.right(prefix.size() + 32);
    }
    return {};
}

QStringList SystemProgramFiles() {
    return {
        QStringLiteral("BRV_Main"),      QStringLiteral("BRV_Tx_Respond"), QStringLiteral("BRV_Tx_Detect"),
        QStringLiteral("BRV_Tx_Upload"), QStringLiteral("BRV_Tx_Message"), QStringLiteral("BRV_Tx_Wizard"),
        QStringLiteral("BRV_Tx_Vivuve"), QStringLiteral("libBRVFILE.so"),  QStringLiteral("libBRVTOOLS.so"),
        QStringLiteral("libBRVCOMM.so"), QStringLiteral("libBRVLOG.so")};
}

TransmitterDetails TransmitterDetails::Read(const QString& programFolder, const QString& clientGuid) {
    TransmitterDetails details;
    details.IdLine = QStringLiteral("Transmitter ID: ") + clientGuid;
    const QDir folder(programFolder);
    for (const QString& name : SystemProgramFiles()) {
        const QString version = ReadFileVersion(folder.filePath(name));
        if (version.isEmpty())
            details.Unreadable << name;
        // Each file gets a row even without a version; its version is then empty and its name is
        // also listed in Unreadable.
        details.Rows.append({name, version});
    }
    return details;
}

} // namespace brv
