#pragma once

#include "pictures/MFreeImage.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

namespace brv {

// The programs that build content-index documents, as the HEADER's SOURCE names them.
inline const QString kSourceWizard = QStringLiteral("BRVWIZARD");
inline const QString kSourceDetector = QStringLiteral("BRVDETECTOR");
inline const QString kSourceMaintenance = QStringLiteral("BRVMAINTENANCE");

// A content-index document (or another document in its envelope) as it is written. Construction writes the
// envelope (the root BRVXML with its TITLE and the binding of the prefix dt to the data-type namespace),
// HEADER and TRANSMITTER; the builder then writes its FOLDER elements through Writer(), and Finish() gives
// the text. The text has the form the service's parser has always been sent: the declaration, CR LF, the root
// element on one line, CR LF.
class cIndexDocument {
public:
    explicit cIndexDocument(const QString& source);
    // Another document of the system in the same envelope: its HEADER names the purpose, and only a content
    // index carries TRANSMITTER.
    cIndexDocument(const QString& source, const QString& purpose, bool withTransmitter);
    cIndexDocument(const cIndexDocument&) = delete;
    cIndexDocument& operator=(const cIndexDocument&) = delete;

    QXmlStreamWriter& Writer() { return m_writer; }

    // Ends the attributes of a FILE element with its ICONTYPE and, when there are bytes, gives it the bytes
    // as base64 content. The data-type attribute of base64 content is set with the content, so it stands
    // before ICONTYPE.
    void WritePicture(PictureKind kind, const QByteArray& bytes);
    // Gives the open element the bytes as base64 content, marked with the data type "bin.base64"; nothing
    // for no bytes. Attributes can no longer be added afterwards.
    void WriteBase64(const QByteArray& bytes);

    // Closes every open element; the document's text.
    QString Finish();

private:
    void markBase64();

    QString m_text;
    QXmlStreamWriter m_writer;
};

} // namespace brv
