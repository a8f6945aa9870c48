#pragma once

#include <QtGlobal>

namespace brv {

class cResponse;

// What the service's upload-status page says about a file it has partly received.
struct UploadStatus {
    enum class Kind {
        Failed,        // the query failed or its answer cannot be read
        NothingToSend, // the service wants nothing of this file
        StartAt,       // send from Block on
    };
    Kind kind = Kind::Failed;
    qint32 Block = 0;

    // The first element's value is "x|n|status|block": status 1 asks for the file from the block (1 when
    // missing or blank); another status, or a blank value, asks for nothing. An answer without element
    // starts at the first block. Fewer than three fields, or fields that are not whole numbers, are no
    // answer the upload can go by.
    static UploadStatus FromReply(const cResponse& reply);
};

} // namespace brv
