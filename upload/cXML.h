#pragma once

#include <QString>
#include <QtGlobal>

namespace brv {

// The descriptor that travels with every upload block in the query key "xml": which file the block belongs
// to, where it sits, whether it is the last, whether the image was shrunk and whether the body is a ZIP
// archive. The sender sets the per-file values once and the per-block values before each MakeXML.
class cXML {
public:
    bool Compressed = false;
    qint64 TotalSize = 0;
    // From 1; 0 for an empty file.
    qint32 Block = 0;
    // The block's bytes before compression.
    qint32 ActualBlockSize = 0;
    qint32 BlockCount = 0;
    bool LastBlock = false;
    // Where MakeXML keeps a copy of the last descriptor ("upload.xml"); empty for none.
    QString DebugPath;
    qint32 FileKey = 0;
    qint32 RemoteKey = 0;
    qint32 CompressedSize = 0;
    qint32 Version = 1;
    bool WasShrunk = false;
    // The document text of the last MakeXML.
    QString XML;
    // XML form-encoded.
    QString EncodedXML;

    void MakeXML();
};

} // namespace brv
