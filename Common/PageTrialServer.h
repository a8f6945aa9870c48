#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace brv {

// How pages and pictures go between a window and its page helper (BRV_Tx_Page). The helper tells it is
// ready once it can lay out text. Requests and answers go with their length first, in QDataStream's form.
// A page's request is its kind, the view's width and height, its font, the service's style sheet and the
// page; the answer is whether the page may be shown, and the rebuilt page and style sheet that were laid out,
// as UTF-8 bytes. A picture's request is its kind, the pixels it may have as it came, and its file; the
// answer is whether it was decoded, its pixels as it came, and its width, height and ARGB32 premultiplied
// pixels, at most WebDocument::MaxPictureSide a side.
namespace PageExchange {
enum class Kind : quint32 { Page = 0, Picture = 1 };
enum class Answer : quint32 { Refused = 0, Shown = 1 };
constexpr quint32 kReady = 0x52445950;
// The longest text taken either way, and the longest request; anything longer is a fault of the other side.
constexpr quint32 kMaxTextBytes = 16 * 1024 * 1024;
constexpr quint32 kMaxRequestBytes = 3 * kMaxTextBytes;
// The longest answer: a page's kind and two texts with their lengths, or a decoded picture.
constexpr quint32 kMaxAnswerBytes = 4 + 2 * (4 + kMaxTextBytes);
// The largest view a page is tried in.
constexpr int kMaxSide = 8192;
// The private memory the helper may hold, and the processor time one page may take in it.
constexpr qint64 kMemoryBytes = qint64(768) << 20;
constexpr int kProcessorSeconds = 5;

struct Request {
    int width = 0;
    int height = 0;
    QString font;
    QString styleSheet;
    QString page;
};

// A page the helper laid out: what the view is to be given.
struct Shown {
    QString page;
    QString styleSheet;
};

struct PictureRequest {
    qint64 allowedPixels = 0;
    QByteArray file;
};

struct Picture {
    // As it came, before it was scaled.
    qint64 pixels = 0;
    QImage image;
};

// Puts the length in front, as requests and answers go.
QByteArray Framed(const QByteArray& body);
QByteArray Encode(const Request& request);
QByteArray Encode(const PictureRequest& request);
// The picture of an answer, with a null image when the helper refused it; nothing when the answer is not one
// the helper may give.
std::optional<Picture> DecodePictureAnswer(const QByteArray& answer);
} // namespace PageExchange

// The helper's work on one page, as the window would do it: rebuilt with the service's style sheet, laid out
// at the view's width with its font, and painted at the top and at the end. Nothing when the page is not to
// be shown. Needs a QGuiApplication.
std::optional<PageExchange::Shown> TryPage(const PageExchange::Request& request);

// The helper's work on one picture from the web: read within its allowance and scaled to at most
// WebDocument::MaxPictureSide a side. Nothing when it cannot be read or has too many pixels.
std::optional<PageExchange::Picture> TryPicture(const PageExchange::PictureRequest& request);

// The helper's loop: tells it is ready, then reads requests from standard input and answers each on standard
// output under a fresh processor-time limit, until the input ends. beforeEach, when given, sees each page, or
// each picture's file as Latin-1, first. The exit code.
int ServePageTrials(const std::function<void(const QString&)>& beforeEach = {});

} // namespace brv
