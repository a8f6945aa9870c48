#include "PageTrialServer.h"

#include "ProcessLimits.h"
#include "WebDocument.h"

#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cstdio>

namespace brv {

namespace {

// A request comes whole, its length first: a pipe hands over a long text in parts.
std::optional<QByteArray> readWhole() {
    char length[4];
    if (std::fread(length, 1, sizeof length, stdin) != sizeof length)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(length);
    if (size > PageExchange::kMaxRequestBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (std::fread(bytes.data(), 1, size_t(size), stdin) != size_t(size))
        return std::nullopt;
    return bytes;
}

bool readRequest(const QByteArray& bytes, PageExchange::Request& request) {
    QDataStream in(bytes);
    qint32 width = 0;
    qint32 height = 0;
    in >> width >> height >> request.font >> request.styleSheet >> request.page;
    request.width = width;
    request.height = height;
    return in.status() == QDataStream::Ok && in.atEnd() && width > 0 && height > 0 &&
           width <= PageExchange::kMaxSide && height <= PageExchange::kMaxSide;
}

bool answer(QFile& out, const std::optional<PageExchange::Shown>& shown) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(shown ? PageExchange::Answer::Shown : PageExchange::Answer::Refused)
           << (shown ? shown->page.toUtf8() : QByteArray())
           << (shown ? shown->styleSheet.toUtf8() : QByteArray());
    return out.write(bytes) == bytes.size() && out.flush();
}

// Paints the view's height of the document with its top at `top`, as the view paints what it shows.
void paint(QTextDocument& document, QImage& canvas, qreal top) {
    QPainter painter(&canvas);
    painter.translate(0, -top);
    document.drawContents(&painter, QRectF(0, top, canvas.width(), canvas.height()));
}

} // namespace

namespace PageExchange {

QByteArray Encode(const Request& request) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(request.width) << qint32(request.height) << request.font << request.styleSheet
           << request.page;
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian(quint32(bytes.size()), length.data());
    return length + bytes;
}

} // namespace PageExchange

std::optional<PageExchange::Shown> TryPage(const PageExchange::Request& request) {
    // The document the window would make: it reads nothing from this computer either.
    WebDocument document({});
    QFont font;
    if (!request.font.isEmpty() && font.fromString(request.font))
        document.setDefaultFont(font);
    document.setServiceStyleSheet(request.styleSheet);
    const QString shown = document.showable(request.page);
    if (shown == WebDocument::UnshownPageNotice)
        return std::nullopt;
    document.setTextWidth(request.width);
    document.setHtml(shown);
    QImage canvas(request.width, request.height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    paint(document, canvas, 0);
    paint(document, canvas, std::max<qreal>(0, document.size().height() - request.height));
    return PageExchange::Shown{shown, document.defaultStyleSheet()};
}

int ServePageTrials(const std::function<void(const QString&)>& beforeEach) {
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    {
        QDataStream ready(&out);
        ready << PageExchange::kReady;
        if (!out.flush())
            return 1;
    }
    for (;;) {
        const std::optional<QByteArray> bytes = readWhole();
        if (!bytes)
            return std::feof(stdin) ? 0 : 1;
        PageExchange::Request request;
        if (!readRequest(*bytes, request))
            return 1;
        if (beforeEach)
            beforeEach(request.page);
        ProcessLimits::LimitProcessorFromNow(PageExchange::kProcessorSeconds);
        if (!answer(out, TryPage(request)))
            return 1;
    }
}

} // namespace brv
