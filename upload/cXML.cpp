/*
 * Builds the descriptor sent with each upload block from the fields set just before: one BRVXML
 * root holding one FILE element whose attributes carry the sizes, the block's place, the keys and
 * the flags. MakeXML keeps the document text and its form-encoded form, and writes a debug copy
 * when DebugPath is set.
 */
#include "cXML.h"

#include "GatewayProtocol.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace brv {

namespace {

// LASTBLOCK and COMPRESSED go out as the words YES and NO, while SHRUNK uses 1 and 0.
QString yesNo(bool on) {
    return on ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

void cXML::MakeXML() {
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("BRVXML"));
    xml.writeAttribute(QStringLiteral("TITLE"), QStringLiteral("BrisvaneXML"));
    xml.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:datatypes"), QStringLiteral("dt"));
    xml.writeStartElement(QStringLiteral("FILE"));
    xml.writeAttribute(QStringLiteral("FILESIZE"), QString::number(TotalSize));
    xml.writeAttribute(QStringLiteral("BLOCK"), QString::number(Block));
    xml.writeAttribute(QStringLiteral("BLOCKSIZE"), QString::number(ActualBlockSize));
    xml.writeAttribute(QStringLiteral("BLOCKCOUNT"), QString::number(BlockCount));
    xml.writeAttribute(QStringLiteral("EXTKEY"), QString::number(FileKey));
    xml.writeAttribute(QStringLiteral("VERSION"), QString::number(Version));
    xml.writeAttribute(QStringLiteral("SHRUNK"), WasShrunk ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("MEDIAKEY"), QString::number(RemoteKey));
    xml.writeAttribute(QStringLiteral("LASTBLOCK"), yesNo(LastBlock));
    xml.writeAttribute(QStringLiteral("COMPRESSED"), yesNo(Compressed));
    // An uncompressed block's descriptor has no COMPRESSEDSIZE attribute at all, rather than a
    // zero.
    if (Compressed)
        xml.writeAttribute(QStringLiteral("COMPRESSEDSIZE"), QString::number(CompressedSize));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    XML = text;
    EncodedXML = URLEncodeEx(XML);
    if (!DebugPath.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces DebugPath only on commit, so a failed
        // write leaves the previous copy as it was.
        QSaveFile copy(DebugPath);
        if (copy.open(QIODevice::WriteOnly) && copy.write(XML.toUtf8()) >= 0)
            copy.commit();
    }
}

} // namespace brv
