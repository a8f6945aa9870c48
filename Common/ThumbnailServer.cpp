/*
 * The helper side of the thumbnail exchange: each request on stdin is a little-endian 32-bit size,
 * a 32-bit path length and the path's bytes. Each answer on stdout is a kind, a length and the
 * JPEG bytes. Zero comes back when input ends cleanly between requests, one on a short or
 * oversized request or a failed write.
 */
#include "ThumbnailServer.h"

#include "MFreeImage.h"
#include "ProcessLimits.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <optional>

namespace brv {

namespace {

std::optional<quint32> readNumber() {
    char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, stdin) != sizeof bytes)
        return std::nullopt;
    return qFromLittleEndian<quint32>(bytes);
}

bool writeNumber(quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    return std::fwrite(bytes, 1, sizeof bytes, stdout) == sizeof bytes;
}

bool answer(ThumbnailExchange::Answer kind, const QByteArray& bytes) {
    // Flushed so the parent sees each answer at once.
    return writeNumber(quint32(kind)) && writeNumber(quint32(bytes.size())) &&
           std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
           std::fflush(stdout) == 0;
}

} // namespace

int ServeThumbnails(const std::function<void(const QString&)>& beforeEach) {
    using namespace ThumbnailExchange;
    for (;;) {
        const std::optional<quint32> size = readNumber();
        if (!size)
            return 0;
        const std::optional<quint32> length = readNumber();
        // A length over kMaxPathBytes is refused before anything is allocated for it.
        if (!length || *length > kMaxPathBytes)
            return 1;
        QByteArray local(qsizetype(*length), Qt::Uninitialized);
        if (std::fread(local.data(), 1, size_t(local.size()), stdin) != size_t(local.size()))
            return 1;
        const QString path = QFile::decodeName(local);
        if (beforeEach)
            beforeEach(path);
        // The processor limit is counted afresh for each picture.
        ProcessLimits::LimitProcessorFromNow(kProcessorSeconds);
        const QByteArray jpeg = MakeJpegThumbnail(path, int(*size));
        // An empty JPEG becomes NoPicture with a zero-length body.
        if (!answer(jpeg.isEmpty() ? Answer::NoPicture : Answer::Made, jpeg))
            return 1;
    }
}

} // namespace brv
