#pragma once

#include "FontChoices.h"
#include "LayoutCounts.h"
#include "PageRebuilder.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>

namespace brv {

// How pages and pictures go between a window and its page helper (BRV_Tx_Page). The helper tells it is
// ready once it has laid out text in the system's fonts. Requests and answers go with their length first, in
// QDataStream's form. A page's request is its kind, the view's width and height without scroll bars, the
// width a vertical scroll bar takes, its font, the service's style sheet, the page, and the pictures' own
// sizes the view knows; the answer is whether the page may be shown, and then the rebuilt page and style
// sheet as UTF-8 bytes, the width they were laid out at, whether beside a scroll bar, the processor time the
// view's thread will spend on them, the page's pictures with their places, and the fonts named for the
// letters the page's fonts lack (FontChoices), each family with its letters. A picture's request is its
// kind, the pixels it may have as it came, the size to show it at (none: only its own size is asked for),
// and its file; the answer is whether it was read, its own size, and the picture at the size asked for as
// ARGB32 premultiplied pixels. A refusal is the answer's kind alone.
namespace PageExchange {
enum class Kind : quint32 { Page = 0, Picture = 1 };
enum class Answer : quint32 { Refused = 0, Shown = 1 };
constexpr quint32 kReady = 0x52445950;
// The longest text taken either way, and the longest request; anything longer is a fault of the other side.
constexpr quint32 kMaxTextBytes = 16 * 1024 * 1024;
constexpr quint32 kMaxRequestBytes = 3 * kMaxTextBytes;
// The longest answer: a page's two texts and its pictures, or a decoded picture.
constexpr quint32 kMaxAnswerBytes = 2 * kMaxTextBytes + 1024 * 1024;
// The largest view a page is tried in.
constexpr int kMaxSide = 8192;
// The private memory the helper may hold.
constexpr qint64 kMemoryBytes = qint64(768) << 20;
// The processor time the helper may spend on one page, all its steps together, and on one picture; the
// helper answers with a refusal once it is spent. Counted in the helper's own time, so a busy machine takes
// longer but refuses nothing more. A page's fonts and layout within the lines below cost the helper far
// less, also beside busy processes.
constexpr std::chrono::milliseconds kPageProcessorTime{4000};
constexpr std::chrono::milliseconds kPictureProcessorTime{10'000};
// What the view's thread may spend on a page, as the helper counts the same work (LayoutCounts): reading the
// page into a document, laying it out and painting the top and the end of it, once, with no font at hand
// but those it looked up ahead, and setting its letters in the fonts the helper named for them. A page that
// costs more is refused: the window's thread does that in one step or two, and no step of it may take longer
// than a user can wait unnoticed, also on a busy machine.
constexpr std::chrono::milliseconds kWindowWork{100};
// Beyond what a page's counts say it costs, what a measured reading in and layout of it may take, its
// fonts looked up ahead: the window's own, past which it keeps the page refused at that width, and the
// helper's. Far enough above kWindowWork that no busy moment overturns the verdict of a page within it.
constexpr std::chrono::milliseconds kWindowGuard = 2 * kWindowWork;

struct Request {
    int width = 0;
    int height = 0;
    int barWidth = 0;
    QString font;
    QString styleSheet;
    QString page;
    PageRebuilder::PictureSizes pictureSizes;
};

// A page the helper laid out: what the view is to show, and how.
struct Shown {
    QString page;
    QString styleSheet;
    // The width it was laid out at: the view's, or what a vertical scroll bar leaves of it.
    int width = 0;
    bool scrolls = false;
    QList<PageRebuilder::Picture> pictures;
    std::chrono::microseconds work{0};
    FontChoices fonts = {};

    bool operator==(const Shown&) const = default;
};
// What the helper says of a page: the page to show, or nothing when it is refused.
using PageAnswer = std::optional<Shown>;

struct PictureRequest {
    // The most pixels the picture may be kept at.
    qint64 allowedPixels = 0;
    // Its place; empty when only the picture's own size is asked for.
    QSize size;
    QByteArray file;
};

struct Picture {
    QSize own;
    // At the size asked for; null when only the own size was asked for.
    QImage image;
};

// Puts the length in front, as requests and answers go.
QByteArray Framed(const QByteArray& body);
QByteArray Encode(const Request& request);
QByteArray Encode(const PictureRequest& request);
// A refusal, framed: what the helper answers to anything that ran over.
QByteArray FramedRefusal();
// The helper's answer to the request, or no value when it is not one the helper may give.
std::optional<PageAnswer> DecodePageAnswer(const QByteArray& answer, const Request& request);
std::optional<std::optional<Picture>> DecodePictureAnswer(const QByteArray& answer,
                                                          const PictureRequest& request);
} // namespace PageExchange

// The helper's work on one page, as the window will do it: rebuilt with the service's style sheet and the
// pictures' sizes known, read into a document in the view's font, its fonts looked up, laid out at the
// view's width and painted at the top and at the end; at the narrower width beside a scroll bar where it
// does not fit. The letters its fonts lack are set in the fonts the font configuration names for them
// (FontChoices). The page meets its fonts on a thread of its own, as cold as those of a window that never
// showed the page. Nothing when the page is not to be shown, or when what it counts (LayoutCounts) costs the
// window more than kWindowWork, or its reading in and layout took longer than kWindowGuard. Needs a
// QGuiApplication.
PageExchange::PageAnswer TryPage(const PageExchange::Request& request);

// What TryPage counts of a page, tried whole where TryPage would stop at the line, the processor time its
// cold layout took and that of looking its fonts up ahead; nothing when the page is not to be shown. For
// measuring what the counts cost.
struct PageCost {
    LayoutCounts counts;
    std::chrono::microseconds took{0};
    std::chrono::microseconds lookups{0};
};
std::optional<PageCost> CostOf(const PageExchange::Request& request);

// The helper's work on one picture from the web: its own size from its header, and when asked for, the
// picture read at the size of its place, or at its own where that is smaller, within its allowance. Nothing
// when it cannot be read, has more than WebDocument::MaxPicturePixels of its own or would be kept at more
// than its allowance.
std::optional<PageExchange::Picture> TryPicture(const PageExchange::PictureRequest& request);

// The helper's loop: lays out text once, so the fonts are found before the first page, tells it is ready,
// then reads requests from standard input and answers each on standard output within its processor time,
// until the input ends. beforeEach, when given, sees each page, or each picture's file as Latin-1, first.
// The exit code.
int ServePageTrials(const std::function<void(const QString&)>& beforeEach = {});

} // namespace brv
