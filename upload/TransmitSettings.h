#pragma once

#include "cCompressionExcl.h"

#include <QString>
#include <QtGlobal>

namespace brv {

// The machine-wide settings the transmitter reads once at its start. A value that is missing or does not
// read as its kind keeps its default.
struct TransmitSettings {
    QString URL;
    QString PollURL;
    // Base address of the block upload; its host also serves the upload pages.
    QString UploadURL;
    // Milliseconds; 0 or missing reads as 1000.
    qint32 PollInterval = 1000;
    bool Debug = false;
    bool CompressEnable = false;
    // Percent an archive must save on average for compression to go on.
    qint32 CompressCutoff = 0;
    cCompressionExcl CompressionExcl;

    static TransmitSettings Load();
};

// A truth value of the transmitter's settings: a number other than 0 (also as text), or the text "True".
bool TruthValue(const QVariant& value);

} // namespace brv
