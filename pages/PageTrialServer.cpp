#include "PageTrialServer.h"

#include "FontLookups.h"
#include "LayoutCounts.h"
#include "ProcessLimits.h"
#include "WebDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace brv {

namespace {

using namespace std::chrono_literals;

// A picture's own size beyond any picture's: a fault of the side that sent it.
constexpr int kMaxOwnSide = 1 << 20;
// The addresses of the pictures of a page, and the sizes a view may know.
constexpr qsizetype kMaxAddressLength = 2048;
constexpr quint32 kMaxKnownSizes = 4096;
// The families named for a page's letters in each of its faces, and the length of a family's name.
constexpr quint32 kMaxFontChoices = 2048;
constexpr qsizetype kMaxFamilyLength = 256;
// The weights a face is asked for in.
constexpr qint32 kLightestWeight = 1;
constexpr qint32 kBoldestWeight = 1000;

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

bool readRequest(QDataStream& in, PageExchange::Request& request) {
    qint32 width = 0;
    qint32 height = 0;
    qint32 barWidth = 0;
    quint32 known = 0;
    in >> width >> height >> barWidth >> request.font >> request.styleSheet >> request.page >> known;
    if (in.status() != QDataStream::Ok || known > kMaxKnownSizes)
        return false;
    for (quint32 i = 0; i < known; ++i) {
        QString address;
        qint32 ownWidth = 0;
        qint32 ownHeight = 0;
        in >> address >> ownWidth >> ownHeight;
        if (in.status() != QDataStream::Ok || ownWidth < 0 || ownHeight < 0 || ownWidth > kMaxOwnSide ||
            ownHeight > kMaxOwnSide)
            return false;
        request.pictureSizes.insert(address, QSize(ownWidth, ownHeight));
    }
    request.width = width;
    request.height = height;
    request.barWidth = barWidth;
    return in.atEnd() && width > 0 && height > 0 && width <= PageExchange::kMaxSide &&
           height <= PageExchange::kMaxSide && barWidth >= 0 && barWidth < width;
}

bool readRequest(QDataStream& in, PageExchange::PictureRequest& request) {
    qint32 width = 0;
    qint32 height = 0;
    in >> request.allowedPixels >> width >> height >> request.file;
    request.size = QSize(width, height);
    constexpr int side = WebDocument::MaxPictureSide;
    return in.status() == QDataStream::Ok && in.atEnd() && request.allowedPixels >= 0 && width >= 0 &&
           height >= 0 && width <= side && height <= side;
}

bool answer(QFile& out, const QByteArray& body) {
    const QByteArray framed = PageExchange::Framed(body);
    return out.write(framed) == framed.size() && out.flush();
}

QByteArray refusal() {
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << quint32(PageExchange::Answer::Refused);
    return bytes;
}

QByteArray answerOf(const PageExchange::PageAnswer& shown) {
    if (!shown)
        return refusal();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(PageExchange::Answer::Shown) << shown->page.toUtf8() << shown->styleSheet.toUtf8()
           << qint32(shown->width) << shown->scrolls << qint64(shown->work.count())
           << quint32(shown->pictures.size());
    for (const PageRebuilder::Picture& picture : shown->pictures)
        stream << picture.address.toUtf8() << qint32(picture.size.width()) << qint32(picture.size.height())
               << picture.sized;
    stream << quint32(shown->fonts.choices().size());
    for (const FontChoices::Choice& choice : shown->fonts.choices())
        stream << choice.family.toUtf8() << choice.color << choice.letters.toUtf8() << choice.face.has_value()
               << qint32(choice.face.value_or(FontCoverage::Face{}).weight)
               << choice.face.value_or(FontCoverage::Face{}).italic << choice.host.toUtf8();
    return bytes;
}

QByteArray answerOf(const std::optional<PageExchange::Picture>& picture) {
    if (!picture)
        return refusal();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    const QImage& image = picture->image;
    stream << quint32(PageExchange::Answer::Shown) << qint32(picture->own.width())
           << qint32(picture->own.height()) << qint32(image.width()) << qint32(image.height())
           << QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return bytes;
}

// Paints the view's height of the document with its top at `top`, as the view paints what it shows.
void paint(QTextDocument& document, QImage& canvas, qreal top) {
    QPainter painter(&canvas);
    painter.translate(0, -top);
    document.drawContents(&painter, QRectF(0, top, canvas.width(), canvas.height()));
}

struct Layout {
    std::chrono::microseconds work{0};
    // Going through the page's fonts and looking them up, which the window does in steps of their own.
    std::chrono::microseconds lookups{0};
    bool scrolls = false;
    LayoutCounts counts;
    FontChoices fonts;
    // Whether it was laid out: a page whose fonts alone cost more than the window may spend is not.
    bool laidOut = false;
};

// The first text laid out in a thread finds its fonts, which takes long with a cold font cache: done for the
// view's own font before a page is measured, as the window has that font at hand.
void findFonts(const QFont& font) {
    QTextDocument document;
    document.setDefaultFont(font);
    document.setHtml(QStringLiteral("<p>Brisvane <b>Transmitter</b> <i>channels</i></p>"));
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    paint(document, canvas, 0);
}

// Whether what the fonts counted so far already cost more than the window may spend.
bool pastTheLine(const LayoutCounts& counts) {
    return counts.Work() > PageExchange::kWindowWork;
}

// Whether a page is tried only as far as it stays within the line, as for a verdict, or whole, as for
// measuring what it costs.
enum class Trying { WithinTheLine, Whole };

// Goes through the document's fonts and looks them up a step at a time, as the window will, while they stay
// within the line; the letters they lack, or nothing once they cost more than the window may spend.
std::optional<FontLookups> lookUp(const QTextDocument& document, const FontChoices& choices, Layout& layout,
                                  Trying trying) {
    const auto start = ProcessLimits::ThreadProcessorTime();
    std::optional<FontLookups> fonts(std::in_place, document, choices);
    LayoutCounts& counts = layout.counts;
    counts.countFonts(*fonts);
    while ((trying == Trying::Whole || !pastTheLine(counts)) && fonts->next()) {
    }
    layout.lookups += ProcessLimits::ThreadProcessorTime() - start;
    if (trying == Trying::WithinTheLine && pastTheLine(counts))
        fonts.reset();
    return fonts;
}

// Does with the page what the view will do at that width, and measures it: the view's document has its
// layout before the page is read into it, sets the letters its fonts lack in the fonts named for them, looks
// up the page's fonts a step at a time, lays it out at the width, and paints what shows at the top, and at
// the end once scrolled there. What is measured is reading in, setting letters in their fonts, laying out
// and painting, as the view measures its own. Which fonts lack which letters, and which fonts hold them, the
// window is told.
Layout layOut(const PageExchange::Request& request, const QFont& font, const QString& styleSheet,
              const QString& html, int width, Trying trying) {
    WebDocument document;
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(styleSheet);
    document.documentLayout();
    // Read in whole without being laid out piece by piece as it grows.
    document.setPageSize(QSizeF(0, 0));
    Layout layout;
    auto start = ProcessLimits::ThreadProcessorTime();
    document.setHtml(html);
    layout.work = ProcessLimits::ThreadProcessorTime() - start;
    const std::optional<FontLookups> own = lookUp(document, {}, layout, trying);
    if (!own)
        return layout;
    layout.fonts = FontChoices::Find(own->lackingInFaces(), font.family());
    start = ProcessLimits::ThreadProcessorTime();
    layout.fonts.apply(document);
    layout.work += ProcessLimits::ThreadProcessorTime() - start;
    const std::optional<FontLookups> fonts = lookUp(document, layout.fonts, layout, trying);
    if (!fonts)
        return layout;
    start = ProcessLimits::ThreadProcessorTime();
    document.setTextWidth(width);
    const QSizeF size = document.documentLayout()->documentSize();
    QImage canvas(width, request.height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    paint(document, canvas, 0);
    paint(document, canvas, std::max<qreal>(0, size.height() - request.height));
    layout.work += ProcessLimits::ThreadProcessorTime() - start;
    // A page wider than the view takes a horizontal scroll bar's height from it.
    const int height = request.height - (size.width() > width ? request.barWidth : 0);
    layout.scrolls = size.height() > height;
    layout.counts = LayoutCounts::Of(document, html, *fonts);
    layout.laidOut = true;
    return layout;
}

// The answer to a request, tried within its processor time; nothing for a request of no known form.
std::optional<QByteArray> answerTo(const QByteArray& bytes,
                                   const std::function<void(const QString&)>& beforeEach) {
    QDataStream in(bytes);
    quint32 kind = 0;
    in >> kind;
    const auto within = [](std::chrono::milliseconds time, const auto& work) {
        // Far past the time the answer is due, the kernel ends the helper whatever it does.
        ProcessLimits::LimitProcessorFromNow(int(std::chrono::ceil<std::chrono::seconds>(time).count()) + 1);
        ProcessLimits::AnswerAfterProcessorTime(time, PageExchange::FramedRefusal());
        QByteArray answered = work();
        ProcessLimits::AnswerAfterProcessorTime(0us, {});
        return answered;
    };
    if (kind == quint32(PageExchange::Kind::Page)) {
        PageExchange::Request request;
        if (!readRequest(in, request))
            return std::nullopt;
        if (beforeEach)
            beforeEach(request.page);
        return within(PageExchange::kPageProcessorTime, [&] { return answerOf(TryPage(request)); });
    }
    if (kind == quint32(PageExchange::Kind::Picture)) {
        PageExchange::PictureRequest request;
        if (!readRequest(in, request))
            return std::nullopt;
        if (beforeEach)
            beforeEach(QString::fromLatin1(request.file));
        return within(PageExchange::kPictureProcessorTime, [&] { return answerOf(TryPicture(request)); });
    }
    return std::nullopt;
}

bool validPicture(const PageRebuilder::Picture& picture) {
    constexpr int side = WebDocument::MaxPictureSide;
    return !picture.address.isEmpty() && picture.address.size() <= kMaxAddressLength &&
           picture.size.width() >= 0 && picture.size.height() >= 0 && picture.size.width() <= side &&
           picture.size.height() <= side;
}

} // namespace

namespace PageExchange {

QByteArray Framed(const QByteArray& body) {
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), length.data());
    return length + body;
}

QByteArray FramedRefusal() {
    return Framed(refusal());
}

QByteArray Encode(const Request& request) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(Kind::Page) << qint32(request.width) << qint32(request.height)
           << qint32(request.barWidth) << request.font << request.styleSheet << request.page
           << quint32(std::min<qsizetype>(request.pictureSizes.size(), kMaxKnownSizes));
    // In the order of their addresses, so the same knowledge makes the same request.
    QStringList addresses = request.pictureSizes.keys();
    std::sort(addresses.begin(), addresses.end());
    for (const QString& address : addresses.first(std::min<qsizetype>(addresses.size(), kMaxKnownSizes))) {
        const QSize own = request.pictureSizes.value(address);
        stream << address << qint32(std::clamp(own.width(), 0, kMaxOwnSide))
               << qint32(std::clamp(own.height(), 0, kMaxOwnSide));
    }
    return Framed(bytes);
}

QByteArray Encode(const PictureRequest& request) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(Kind::Picture) << request.allowedPixels << qint32(std::max(0, request.size.width()))
           << qint32(std::max(0, request.size.height())) << request.file;
    return Framed(bytes);
}

std::optional<PageAnswer> DecodePageAnswer(const QByteArray& answer, const Request& request) {
    QDataStream in(answer);
    quint32 kind = 0;
    in >> kind;
    if (in.status() == QDataStream::Ok && kind == quint32(Answer::Refused) && in.atEnd())
        return PageAnswer();
    QByteArray page;
    QByteArray styleSheet;
    qint32 width = 0;
    Shown shown;
    qint64 work = 0;
    quint32 pictures = 0;
    in >> page >> styleSheet >> width >> shown.scrolls >> work >> pictures;
    if (in.status() != QDataStream::Ok || kind != quint32(Answer::Shown) || work < 0 ||
        pictures > quint32(HtmlBudget::MaxPictures) ||
        width != request.width - (shown.scrolls ? request.barWidth : 0))
        return std::nullopt;
    for (quint32 i = 0; i < pictures; ++i) {
        QByteArray address;
        qint32 pictureWidth = 0;
        qint32 pictureHeight = 0;
        PageRebuilder::Picture picture;
        in >> address >> pictureWidth >> pictureHeight >> picture.sized;
        picture.address = QString::fromUtf8(address);
        picture.size = QSize(pictureWidth, pictureHeight);
        if (in.status() != QDataStream::Ok || !validPicture(picture))
            return std::nullopt;
        shown.pictures.append(picture);
    }
    quint32 fonts = 0;
    in >> fonts;
    if (in.status() != QDataStream::Ok || fonts > kMaxFontChoices)
        return std::nullopt;
    QList<FontChoices::Choice> choices;
    for (quint32 i = 0; i < fonts; ++i) {
        QByteArray family;
        QByteArray letters;
        FontChoices::Choice choice;
        bool inFace = false;
        qint32 weight = 0;
        bool italic = false;
        QByteArray host;
        in >> family >> choice.color >> letters >> inFace >> weight >> italic >> host;
        choice.family = QString::fromUtf8(family);
        choice.host = QString::fromUtf8(host);
        choice.letters = QString::fromUtf8(letters);
        if (in.status() != QDataStream::Ok || choice.family.size() > kMaxFamilyLength ||
            choice.host.size() > kMaxFamilyLength || choice.letters.isEmpty() || weight < kLightestWeight ||
            weight > kBoldestWeight)
            return std::nullopt;
        if (inFace)
            choice.face = FontCoverage::Face{weight, italic};
        choices.append(choice);
    }
    if (!in.atEnd())
        return std::nullopt;
    shown.fonts = FontChoices(std::move(choices));
    shown.page = QString::fromUtf8(page);
    shown.styleSheet = QString::fromUtf8(styleSheet);
    shown.width = width;
    shown.work = std::chrono::microseconds(work);
    return PageAnswer(shown);
}

std::optional<std::optional<Picture>> DecodePictureAnswer(const QByteArray& answer,
                                                          const PictureRequest& request) {
    QDataStream in(answer);
    quint32 kind = 0;
    in >> kind;
    if (in.status() == QDataStream::Ok && kind == quint32(Answer::Refused) && in.atEnd())
        return std::optional<Picture>();
    qint32 ownWidth = 0;
    qint32 ownHeight = 0;
    qint32 width = 0;
    qint32 height = 0;
    // The pixels as a QByteArray goes: its length (all ones for none), then its bytes, read straight into
    // the picture.
    quint32 length = 0;
    in >> ownWidth >> ownHeight >> width >> height >> length;
    const quint32 bytes = length == 0xFFFFFFFFu ? 0 : length;
    const QSize own(ownWidth, ownHeight);
    const QSize kept = request.size.isEmpty() ? QSize(0, 0) : request.size.boundedTo(own);
    // More pixels than were allowed is a fault of the helper too.
    if (in.status() != QDataStream::Ok || kind != quint32(Answer::Shown) || ownWidth <= 0 || ownHeight <= 0 ||
        QSize(width, height) != kept || qint64(bytes) != qint64(width) * height * 4 ||
        (!request.size.isEmpty() && (qint64(ownWidth) * ownHeight > WebDocument::MaxPicturePixels ||
                                     qint64(width) * height > request.allowedPixels)))
        return std::nullopt;
    Picture picture{own, {}};
    if (request.size.isEmpty())
        return in.atEnd() ? std::optional(picture) : std::nullopt;
    picture.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.image.isNull() || picture.image.sizeInBytes() != qsizetype(bytes) ||
        in.readRawData(reinterpret_cast<char*>(picture.image.bits()), int(bytes)) != int(bytes) ||
        !in.atEnd())
        return std::nullopt;
    return std::optional(picture);
}

} // namespace PageExchange

namespace {

// A page as the view would take it, laid out once as the view will lay it out.
struct Trial {
    PageRebuilder::Page page;
    QString styleSheet;
    int width = 0;
    Layout layout;
};

std::optional<Trial> trial(const PageExchange::Request& request, Trying trying) {
    QFont font;
    if (!request.font.isEmpty())
        font.fromString(request.font);
    // The document the window would make: it reads nothing from this computer either.
    WebDocument document;
    document.setDefaultFont(font);
    document.setServiceStyleSheet(request.styleSheet);
    // A picture the page gives no size in pixels fits beside a scroll bar, within the document's margins.
    const int widest = std::max(1, request.width - request.barWidth - 2 * int(document.documentMargin()));
    std::optional<PageRebuilder::Page> page = document.showable(request.page, request.pictureSizes, widest);
    if (!page)
        return std::nullopt;
    Trial tried{std::move(*page), document.defaultStyleSheet(), request.width, {}};
    // The fonts of a thread are its own: the page meets them on a new thread that has found only the view's
    // font, as a window that never showed the page has.
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        findFonts(font);
        tried.layout = layOut(request, font, tried.styleSheet, tried.page.html, tried.width, trying);
        // What does not fit is shown beside a scroll bar, in the width it leaves.
        if (tried.layout.laidOut && tried.layout.scrolls && request.barWidth > 0) {
            const Layout wide =
                std::exchange(tried.layout, layOut(request, font, tried.styleSheet, tried.page.html,
                                                   tried.width - request.barWidth, trying));
            tried.width -= request.barWidth;
            tried.layout.scrolls = true;
            // The second layout finds the fonts the first met at hand: the first took what the window's
            // layout, which meets them cold, takes.
            tried.layout.work = std::max(tried.layout.work, wide.work);
            tried.layout.lookups = std::max(tried.layout.lookups, wide.lookups);
        }
    }));
    thread->start();
    thread->wait();
    return tried;
}

} // namespace

PageExchange::PageAnswer TryPage(const PageExchange::Request& request) {
    const std::optional<Trial> tried = trial(request, Trying::WithinTheLine);
    if (!tried)
        return std::nullopt;
    // The verdict rests on what the page counts, the same run after run; the time its layout took, with its
    // fonts at hand, refuses only a page whose counts missed its cost by far.
    const LayoutCounts& counts = tried->layout.counts;
    if (!tried->layout.laidOut || pastTheLine(counts) || tried->layout.work > PageExchange::kWindowGuard)
        return std::nullopt;
    return PageExchange::Shown{tried->page.html,      tried->styleSheet,    tried->width,
                               tried->layout.scrolls, tried->page.pictures, counts.Work(),
                               tried->layout.fonts};
}

std::optional<PageCost> CostOf(const PageExchange::Request& request) {
    const std::optional<Trial> tried = trial(request, Trying::Whole);
    if (!tried)
        return std::nullopt;
    return PageCost{tried->layout.counts, tried->layout.work, tried->layout.lookups};
}

std::optional<PageExchange::Picture> TryPicture(const PageExchange::PictureRequest& request) {
    QBuffer buffer;
    buffer.setData(request.file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty())
        return std::nullopt;
    if (request.size.isEmpty())
        return PageExchange::Picture{own, {}};
    // A picture smaller than its place is kept at its own size: painting fills the place.
    const QSize kept = request.size.boundedTo(own);
    if (qint64(own.width()) * own.height() > WebDocument::MaxPicturePixels ||
        qint64(kept.width()) * kept.height() > request.allowedPixels)
        return std::nullopt;
    reader.setScaledSize(kept);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Not every format reads at a size of its own.
    if (image.size() != kept)
        image = image.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return PageExchange::Picture{own, image.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
}

int ServePageTrials(const std::function<void(const QString&)>& beforeEach) {
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    // The system's fonts are found once, before the helper says it is ready: that never counts to a page.
    findFonts(QFont());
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
        const std::optional<QByteArray> answered = answerTo(*bytes, beforeEach);
        if (!answered || !answer(out, *answered))
            return 1;
    }
}

} // namespace brv
