#pragma once

#include <QString>
#include <QtGlobal>

namespace brv::bench {

// The upload of one file as the raw client makes it.
struct RawUpload {
    // The gateway's upload address ("http://127.0.0.1:PORT/brv/upload.asp").
    QString uploadUrl;
    QString file;
    int session = 0;
    int requestKey = 0;
    int fileKey = 0;
    int mediaKey = 0;
};

// The least a client can do to send a file's blocks as the transmitter sends them: one TCP connection with
// Nagle's delay off, kept for every block; per block the same request line (the same descriptor in it), the
// same headers and the block's bytes, read from the file into one buffer; then the answer read whole. No
// event loop, no HTTP library, no database. Returns 0 when every block was answered with an element and no
// error, else says why on stderr and returns 1.
int RunRawUpload(const RawUpload& upload);

} // namespace brv::bench
