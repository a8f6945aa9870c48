/*
 * Serves the thumbnail helper's side of the exchange: it reads requests from standard input and
 * writes one answer per request to standard output. Each request is read as a task number, a
 * number and two length-prefixed paths, in that order. Each answer is the answer kind, a byte
 * count and the bytes, flushed at once so the waiting caller sees it. Input that ends cleanly
 * before a task ends the loop with 0. A short or oversized field, an unknown task or a failed
 * write ends it with 1.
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

// An empty result is still answered, with a zero length and no bytes after it.
bool answer(ThumbnailExchange::Answer kind, const QByteArray& bytes) {
    return writeNumber(quint32(kind)) && writeNumber(quint32(bytes.size())) &&
           std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
           std::fflush(stdout) == 0;
}

std::optional<QString> readPath() {
    const std::optional<quint32> length = readNumber();
    if (!length || *length > ThumbnailExchange::kMaxPathBytes)
        return std::nullopt;
    QByteArray local(qsizetype(*length), Qt::Uninitialized);
    if (std::fread(local.data(), 1, size_t(local.size()), stdin) != size_t(local.size()))
        return std::nullopt;
    return QFile::decodeName(local);
}

QByteArray perform(ThumbnailExchange::Task task, int number, const QString& path, const QString& target) {
    using ThumbnailExchange::Task;
    switch (task) {
    case Task::Thumbnail:
        return MakeJpegThumbnail(path, number);
    case Task::Shrink:
        // Only the chosen target's path equal to target counts as done; the bytes sent are just a
        // marker.
        return ShrinkImageFile(path, number, target) == target ? QByteArray("target") : QByteArray();
    case Task::Check:
        return IsReadablePicture(path) ? QByteArray("picture") : QByteArray();
    }
    return {};
}

} // namespace

int ServePictures(const std::function<void(const QString&)>& beforeEach) {
    using namespace ThumbnailExchange;
    for (;;) {
        const std::optional<quint32> task = readNumber();
        if (!task)
            return 0;
        const std::optional<quint32> number = readNumber();
        const std::optional<QString> path = readPath();
        const std::optional<QString> target = readPath();
        // All four fields are read before anything is checked, and any task beyond Check is
        // refused, so a malformed request is never performed or answered.
        if (!number || !path || !target || *task > quint32(Task::Check))
            return 1;
        if (beforeEach)
            beforeEach(*path);
        // The processor-time limit starts again for each request, so kProcessorSeconds is counted
        // per picture rather than over the helper's life.
        ProcessLimits::LimitProcessorFromNow(kProcessorSeconds);
        const QByteArray bytes = perform(Task(*task), int(*number), *path, *target);
        if (!answer(bytes.isEmpty() ? Answer::NoPicture : Answer::Made, bytes))
            return 1;
    }
}

} // namespace brv
