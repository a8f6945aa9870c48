/*
 * Holds both ends of the page helper's exchange: the window side's encoding and picture-answer
 * checks, and the helper's own loop. ServePageTrials() writes the ready word, then reads each
 * length-framed request from standard input. For each one, answerTo() parses it by kind, renews
 * the processor limit and calls TryPage() or TryPicture(), and answerOf() turns the result into an
 * answer written back framed. A request that fails to parse, or an answer that fails to write,
 * ends the loop with exit code 1.
 */
#include "PageTrialServer.h"

#include "ProcessLimits.h"
#include "WebDocument.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <cstdio>
#include <cstring>

namespace brv {

namespace {

// A request comes whole, its length first: a pipe hands over a long text in parts.
std::optional<QByteArray> readWhole() {
    // Four bytes of big-endian length, as Framed() writes them.
    char length[4];
    if (std::fread(length, 1, sizeof length, stdin) != sizeof length)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(length);
    // Checked before the buffer is allocated, so a bad length cannot claim more than
    // kMaxRequestBytes of memory.
    if (size > PageExchange::kMaxRequestBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (std::fread(bytes.data(), 1, size_t(size), stdin) != size_t(size))
        return std::nullopt;
    return bytes;
}

bool readRequest(QDataStream& in, PageExchange::Request& request) {
    qint32 width = 0;
    qint32 height = 0;
    in >> width >> height >> request.font >> request.styleSheet >> request.page;
    request.width = width;
    request.height = height;
    // Both sides must lie in 1..kMaxSide, and atEnd() refuses any bytes left after the page.
    return in.status() == QDataStream::Ok && in.atEnd() && width > 0 && height > 0 &&
           width <= PageExchange::kMaxSide && height <= PageExchange::kMaxSide;
}

bool readRequest(QDataStream& in, PageExchange::PictureRequest& request) {
    in >> request.allowedPixels >> request.file;
    return in.status() == QDataStream::Ok && in.atEnd() && request.allowedPixels >= 0;
}

bool answer(QFile& out, const QByteArray& body) {
    const QByteArray framed = PageExchange::Framed(body);
    return out.write(framed) == framed.size() && out.flush();
}

QByteArray answerOf(const std::optional<PageExchange::Shown>& shown) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(shown ? PageExchange::Answer::Shown : PageExchange::Answer::Refused)
           << (shown ? shown->page.toUtf8() : QByteArray())
           << (shown ? shown->styleSheet.toUtf8() : QByteArray());
    return bytes;
}

QByteArray answerOf(const std::optional<PageExchange::Picture>& picture) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // For a refusal this is a null image, giving width and height 0 and no pixel bytes, the only
    // refused form DecodePictureAnswer accepts.
    const QImage& image = picture ? picture->image : QImage();
    stream << quint32(picture ? PageExchange::Answer::Shown : PageExchange::Answer::Refused)
           << (picture ? picture->pixels : qint64(0)) << qint32(image.width()) << qint32(image.height())
           << QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return bytes;
}

// Paints the view's height of the document with its top at `top`, as the view paints what it shows.
void paint(QTextDocument& document, QImage& canvas, qreal top) {
    QPainter painter(&canvas);
    // Shifting by -top puts document row `top` at canvas row 0, while the clip rectangle stays in
    // document coordinates.
    painter.translate(0, -top);
    document.drawContents(&painter, QRectF(0, top, canvas.width(), canvas.height()));
}

// The answer to a request, tried under a fresh processor-time limit; nothing for a request of no known form.
std::optional<QByteArray> answerTo(const QByteArray& bytes,
                                   const std::function<void(const QString&)>& beforeEach) {
    QDataStream in(bytes);
    quint32 kind = 0;
    in >> kind;
    if (kind == quint32(PageExchange::Kind::Page)) {
        PageExchange::Request request;
        if (!readRequest(in, request))
            return std::nullopt;
        // beforeEach runs before the processor limit is renewed, so the limit starts with the work
        // it bounds.
        if (beforeEach)
            beforeEach(request.page);
        ProcessLimits::LimitProcessorFromNow(PageExchange::kProcessorSeconds);
        return answerOf(TryPage(request));
    }
    if (kind == quint32(PageExchange::Kind::Picture)) {
        PageExchange::PictureRequest request;
        if (!readRequest(in, request))
            return std::nullopt;
        if (beforeEach)
            beforeEach(QString::fromLatin1(request.file));
        ProcessLimits::LimitProcessorFromNow(PageExchange::kProcessorSeconds);
        return answerOf(TryPicture(request));
    }
    // An unknown kind makes the serving loop stop with exit code 1.
    return std::nullopt;
}

} // namespace

namespace PageExchange {

QByteArray Framed(const QByteArray& body) {
    QByteArray length(4, Qt::Uninitialized);
    // For example, a 10-byte body goes out as 00 00 00 0A followed by the body.
    qToBigEndian(quint32(body.size()), length.data());
    return length + body;
}

QByteArray Encode(const Request& request) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(Kind::Page) << qint32(request.width) << qint32(request.height) << request.font
           << request.styleSheet << request.page;
    // The frame is part of the bytes PageTrialChild hashes and size-checks.
    return Framed(bytes);
}

QByteArray Encode(const PictureRequest& request) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(Kind::Picture) << request.allowedPixels << request.file;
    return Framed(bytes);
}

std::optional<Picture> DecodePictureAnswer(const QByteArray& answer) {
    QDataStream in(answer);
    quint32 kind = 0;
    Picture picture;
    qint32 width = 0;
    qint32 height = 0;
    QByteArray pixels;
    in >> kind >> picture.pixels >> width >> height >> pixels;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    // A refusal must carry only zeros and an empty pixel array; anything else is a malformed
    // answer.
    if (kind == quint32(Answer::Refused))
        return picture.pixels == 0 && width == 0 && height == 0 && pixels.isEmpty() ? std::optional(picture)
                                                                                    : std::nullopt;
    // The byte count must match the claimed size exactly, computed in qsizetype so width × height
    // is not multiplied in int; e.g. 100 × 50 needs 20000 bytes.
    if (kind != quint32(Answer::Shown) || width <= 0 || height <= 0 || width > WebDocument::MaxPictureSide ||
        height > WebDocument::MaxPictureSide || pixels.size() != qsizetype(width) * height * 4 ||
        picture.pixels <= 0)
        return std::nullopt;
    picture.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.image.isNull())
        return std::nullopt;
    // One copy fills the whole image because its rows have no padding, matching how answerOf()
    // sent them.
    std::memcpy(picture.image.bits(), pixels.constData(), size_t(pixels.size()));
    return picture;
}

} // namespace PageExchange

std::optional<PageExchange::Shown> TryPage(const PageExchange::Request& request) {
    // The document the window would make: it reads nothing from this computer either.
    WebDocument document({});
    QFont font;
    // An empty or unparsable font string leaves the document's default font in place.
    if (!request.font.isEmpty() && font.fromString(request.font))
        document.setDefaultFont(font);
    document.setServiceStyleSheet(request.styleSheet);
    const QString shown = document.showable(request.page);
    // showable() signals refusal by returning the notice itself.
    if (shown == WebDocument::UnshownPageNotice)
        return std::nullopt;
    document.setTextWidth(request.width);
    document.setHtml(shown);
    QImage canvas(request.width, request.height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    paint(document, canvas, 0);
    // The second pass paints the last view-height: a document 3000 high in an 800-high view is
    // painted from 2200, and one shorter than the view is painted from 0 again.
    paint(document, canvas, std::max<qreal>(0, document.size().height() - request.height));
    return PageExchange::Shown{shown, document.defaultStyleSheet()};
}

std::optional<PageExchange::Picture> TryPicture(const PageExchange::PictureRequest& request) {
    QBuffer buffer;
    buffer.setData(request.file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // QImageReader::size() gets the size without decoding the pixels, so the allowance is checked
    // before any decoding; an unknown format gives an invalid size.
    const QSize size = reader.size();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (!size.isValid() || size.isEmpty() || pixels > request.allowedPixels)
        return std::nullopt;
    constexpr int side = WebDocument::MaxPictureSide;
    // Scaled while decoding, keeping the aspect ratio, so a picture twice as wide as high ends at
    // MaxPictureSide by half of it.
    if (size.width() > side || size.height() > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // pixels stays the count before scaling, which the answer reports as the picture came.
    return PageExchange::Picture{pixels, image.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
}

int ServePageTrials(const std::function<void(const QString&)>& beforeEach) {
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    {
        QDataStream ready(&out);
        // The ready word goes unframed, as a quint32 in QDataStream's form; the stream is scoped
        // so it is gone before answers are written to the same file.
        ready << PageExchange::kReady;
        if (!out.flush())
            return 1;
    }
    for (;;) {
        const std::optional<QByteArray> bytes = readWhole();
        if (!bytes)
            return std::feof(stdin) ? 0 : 1;
        const std::optional<QByteArray> answered = answerTo(*bytes, beforeEach);
        if (!answered || !answer(out, *answered))
            return 1;
    }
}

} // namespace brv
