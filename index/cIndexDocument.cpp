/*
 * Writes a document's XML envelope into a string through a QXmlStreamWriter and returns the
 * finished text. The constructor opens the root and writes HEADER and, optionally, TRANSMITTER;
 * callers then add elements through the writer, and Finish closes them all. The writer appends to
 * m_text, so m_text has to exist before the writer does, which its earlier declaration ensures.
 */
#include "cIndexDocument.h"

#include <QDate>

namespace brv {

namespace {

const QString kDataTypeNamespace = QStringLiteral("urn:schemas-microsoft-com:datatypes");
// The declaration is put into the text by hand before the writer starts, and writeStartDocument is
// never called, so the writer adds no declaration of its own.
const QString kProlog = QStringLiteral("<?xml version=\"1.0\"?>\r\n");
const QString kTransmitterVersion = QStringLiteral("7.0");

} // namespace

cIndexDocument::cIndexDocument(const QString& source)
    : cIndexDocument(source, QStringLiteral("CONTENTINDEX"), true) {}

cIndexDocument::cIndexDocument(const QString& source, const QString& purpose, bool withTransmitter)
    : m_text(kProlog), m_writer(&m_text) {
    m_writer.writeStartElement(QStringLiteral("BRVXML"));
    m_writer.writeAttribute(QStringLiteral("TITLE"), QStringLiteral("BrisvaneXML"));
    m_writer.writeNamespace(kDataTypeNamespace, QStringLiteral("dt"));

    // HEADER and TRANSMITTER are empty elements, so each one closes itself once the writer moves
    // on to the next element.
    m_writer.writeEmptyElement(QStringLiteral("HEADER"));
    m_writer.writeAttribute(QStringLiteral("USER"), QString());
    m_writer.writeAttribute(QStringLiteral("ACCOUNT"), QString());
    // DATE is today's local date, written as two-digit month, two-digit day and four-digit year
    // with no separators.
    m_writer.writeAttribute(QStringLiteral("DATE"),
                            QDate::currentDate().toString(QStringLiteral("MMddyyyy")));
    m_writer.writeAttribute(QStringLiteral("PURPOSE"), purpose);
    m_writer.writeAttribute(QStringLiteral("SOURCE"), source);
    if (!withTransmitter)
        return;

    m_writer.writeEmptyElement(QStringLiteral("TRANSMITTER"));
    m_writer.writeAttribute(QStringLiteral("VERSION"), kTransmitterVersion);
}

void cIndexDocument::markBase64() {
    m_writer.writeAttribute(kDataTypeNamespace, QStringLiteral("dt"), QStringLiteral("bin.base64"));
}

void cIndexDocument::WritePicture(PictureKind kind, const QByteArray& bytes) {
    if (!bytes.isEmpty())
        markBase64();
    // The kind is written as its integer value.
    m_writer.writeAttribute(QStringLiteral("ICONTYPE"), QString::number(qint32(kind)));
    if (!bytes.isEmpty())
        m_writer.writeCharacters(QString::fromLatin1(bytes.toBase64()));
}

void cIndexDocument::WriteBase64(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    markBase64();
    m_writer.writeCharacters(QString::fromLatin1(bytes.toBase64()));
}

QString cIndexDocument::Finish() {
    m_writer.writeEndDocument();
    // The writer ends the document with a line feed of its own; the document ends with CR LF.
    if (m_text.endsWith(QLatin1Char('\n')))
        m_text.chop(1);
    m_text += QStringLiteral("\r\n");
    return m_text;
}

} // namespace brv
