#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace brv {

// How pictures go between a program and its thumbnail helper (BRV_Tx_Thumb). A request is a task, a
// number, the file's path and a target path; the answer whether the task was done and its bytes. Numbers
// are 32-bit little-endian, each text and byte string preceded by its length.
namespace ThumbnailExchange {
enum class Task : quint32 {
    Thumbnail = 0, // MakeJpegThumbnail at the number's size: the JPEG bytes
    Shrink = 1,    // ShrinkImageFile to the number's width into the target: done when the target was chosen
    Check = 2,     // IsReadablePicture: done when it is
};
enum class Answer : quint32 { NoPicture = 0, Made = 1 };
// The longest path and the longest answer taken; anything longer is a fault of the other side.
constexpr quint32 kMaxPathBytes = 64 * 1024;
constexpr quint32 kMaxAnswerBytes = 16 * 1024 * 1024;
// The processor time one picture may take in the helper, and the private memory it may hold: a picture of
// kMaxPicturePixels decoded whole fits it.
constexpr int kProcessorSeconds = 20;
constexpr qint64 kMemoryBytes = qint64(1) << 30;
} // namespace ThumbnailExchange

// The helper's work: reads requests from standard input and answers each on standard output, each under a
// fresh processor-time limit, until the input ends. beforeEach, when given, sees each path first. The exit
// code.
int ServePictures(const std::function<void(const QString&)>& beforeEach = {});

} // namespace brv
