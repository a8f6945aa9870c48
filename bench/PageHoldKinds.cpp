#include "PageHoldKinds.h"

#include "HostilePages.h"
#include "LanguageKinds.h"
#include "PageFileServer.h"
#include "ServicePageView.h"
#include "pages/WebDocument.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace brv::bench {

namespace {

const QString kOrdinary =
    "<table width=\"600\" border=0 cellpadding=\"0\"><tr><td align=center>"
    "<h2>Trip</h2><p>Day one<br>Day two</p><div id=\"msgbody\" class=\"maintext\">Hello,<br>come and "
    "see my channel.%1</div><p><a id=\"changetoken\" href=\"#changetoken\">Change representative "
    "image</a></p>"
    "<hr><p><small>&laquo;Subscription URL will appear here.&raquo;</small></p></td></tr></table>";

const QString kServiceStyle = "body { font-family: Arial, sans-serif; font-size: 10pt }\n"
                              ".maintext { color: #202020 }\nh2 { color: #004080 }\n";

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A picture with some detail, so its file is as costly to read as a photo's.
QByteArray photo(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return encoded(image, format);
}

// The page's pictures, each in a place of that size or of none; the same file under as many names, which
// begin with the prefix.
QString pictureFiles(PageKind& kind, int count, const QByteArray& file, const QByteArray& type,
                     std::optional<QSize> place, const QString& prefix = QStringLiteral("p")) {
    const QString extension = type == "image/png" ? QStringLiteral("png") : QStringLiteral("jpg");
    QString html;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/%1%2.%3").arg(prefix).arg(i).arg(extension);
        html += place ? QStringLiteral("<p>Picture %1 <img src=\"||WEB||%2\" width=%3 height=%4></p>")
                            .arg(i)
                            .arg(path)
                            .arg(place->width())
                            .arg(place->height())
                      : QStringLiteral("<p>Picture %1 <img src=\"||WEB||%2\"></p>").arg(i).arg(path);
        kind.files.append({path, file, type});
    }
    kind.unsized = !place;
    return html;
}

PageKind pictures(const QString& name, int count, QSize size, bool sized) {
    PageKind kind{name, {}, {}, {}, true};
    kind.html = pictureFiles(kind, count, photo(size.width(), size.height(), "JPG"), "image/jpeg",
                             sized ? std::optional(size.boundedTo(QSize(300, 300))) : std::nullopt);
    return kind;
}

// An invitation with that many pictures of 160 x 120 in places of 100 x 100, or in none.
PageKind invitationPictures(int count, bool sized, int intervalMs) {
    PageKind kind{QStringLiteral("invitation, %1 pictures, %2, %3")
                      .arg(count)
                      .arg(sized ? "sized" : "unsized")
                      .arg(intervalMs > 0 ? QStringLiteral("one every %1 ms").arg(intervalMs) : "at once"),
                  {},
                  kServiceStyle,
                  {},
                  true};
    kind.html = kOrdinary.arg(pictureFiles(kind, count, photo(160, 120, "JPG"), "image/jpeg",
                                           sized ? std::optional(QSize(100, 100)) : std::nullopt));
    kind.path = PageKind::Path::Wizard;
    kind.intervalMs = intervalMs;
    // The time is the trickle's: once is enough.
    kind.runs = intervalMs > 0 ? 1 : 0;
    return kind;
}

PageKind wizardPage(const QString& name, const QString& body, bool ordinary) {
    PageKind kind{name, kOrdinary.arg(body), kServiceStyle, {}, ordinary};
    kind.path = PageKind::Path::Wizard;
    return kind;
}

// Spans each in a font family and size of its own, as a page pasted together from many sites.
QString fontSpans(int count) {
    QString spans;
    for (int i = 0; i < count; ++i)
        spans += QStringLiteral("<span style=\"font-family: 'Face %1'; font-size: %2px\">word %1 </span>")
                     .arg(i)
                     .arg(9 + i % 24);
    return spans;
}

// Six tables of 25 rows of 10 cells, a word each: 1,500 words in all.
QString sixTables() {
    QString tables;
    for (int table = 0; table < 6; ++table) {
        tables += QStringLiteral("<h3>Table %1</h3><table border=1 cellpadding=2 width=100%>").arg(table);
        for (int row = 0; row < 25; ++row)
            tables += "<tr>" + test::numbered(QStringLiteral("<td>w%1</td>"), 10) + "</tr>";
        tables += QStringLiteral("</table>");
    }
    return tables;
}

bool showsAsPage(const ServicePageView& view) {
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    return view.toPlainText() != notice.toPlainText();
}

// Nearly the largest page of layout tables around paragraphs that a view such as the bench's shows: close to
// as much of the window's time as a page may cost. Found on a quiet machine, with a view of its own.
PageKind nearTheLimit() {
    const auto page = [](int paragraphs) {
        return test::inTables(
            4,
            test::numbered("<p>Paragraph %1 of the page, as the service writes one in its invitations.</p>",
                           paragraphs));
    };
    ServicePageView view(nullptr);
    view.resize(640, 360);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "The view did not come on screen\n");
    int low = 1;
    int high = 2000;
    while (high - low > 4) {
        const int middle = (low + high) / 2;
        QSignalSpy shown(&view, &ServicePageView::pageShown);
        view.showPage(page(middle), {});
        shown.wait(30000);
        (showsAsPage(view) ? low : high) = middle;
    }
    // Below the largest, as a measure of processor time varies from one run to the next, on a busy machine
    // by a third and more.
    const int paragraphs = low * 3 / 4;
    return {
        QStringLiteral("accepted near the limit (%1 paragraphs)").arg(paragraphs), page(paragraphs), {}, {}};
}

// A hundred pictures of one pixel in places of 2000 x 2000: a few bytes each that may be kept at their
// places' size.
PageKind onePixelPictures(PageKind::Path path) {
    PageKind kind{"100 one-pixel pictures in 2000 x 2000 places", {}, kServiceStyle, {}};
    kind.html = kOrdinary.arg(pictureFiles(kind, 100, encoded(QImage(1, 1, QImage::Format_RGB32), "PNG"),
                                           "image/png", QSize(2000, 2000)));
    kind.path = path;
    if (path == PageKind::Path::Wizard)
        kind.name.prepend(QStringLiteral("invitation, "));
    return kind;
}

// A photo of 1600 x 1200 whose file is as large as a camera's after a site shrank it (some 460 KB): detail
// over the whole picture, which a JPEG cannot make small.
const QByteArray& galleryPhoto() {
    static const QByteArray file = [] {
        QImage image(1600, 1200, QImage::Format_RGB32);
        quint32 noise = 1;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int grain = int(noise >> 28);
                line[x] = qRgb((x / 7 + grain) & 255, (y / 5 + grain) & 255, ((x + y) / 9 + grain) & 255);
            }
        }
        return encoded(image, "JPG");
    }();
    return file;
}

// An invitation of photos, in places of that size, of none, or as wide as the page.
PageKind gallery(const QString& name, int count, std::optional<QSize> place, bool fullWidth = false,
                 const QString& prefix = QStringLiteral("p")) {
    PageKind kind{name, {}, kServiceStyle, {}, true};
    QString photos = pictureFiles(kind, count, galleryPhoto(), "image/jpeg", place, prefix);
    if (fullWidth)
        photos.replace(QStringLiteral("\"></p>"), QStringLiteral("\" width=\"100%\"></p>"));
    kind.html = kOrdinary.arg(photos);
    kind.path = PageKind::Path::Wizard;
    return kind;
}

// Galleries of photos as a site sends them, a page after the largest in the same window, and pictures that
// never answer ahead of those that do.
QList<PageKind> galleryKinds() {
    const QString kb = QString::number(galleryPhoto().size() / 1000);
    QList<PageKind> all;
    for (const QSize place : {QSize(320, 240), QSize(800, 600)})
        all.append(gallery(QStringLiteral("gallery, 100 photos of %1 KB in %2 x %3 places")
                               .arg(kb)
                               .arg(place.width())
                               .arg(place.height()),
                           100, place));
    all.append(
        gallery(QStringLiteral("gallery, 30 photos of %1 KB without sizes").arg(kb), 30, std::nullopt));
    all.append(
        gallery(QStringLiteral("gallery, 30 photos of %1 KB at width 100%").arg(kb), 30, std::nullopt, true));
    PageKind next =
        gallery(QStringLiteral("10 photos of %1 KB, next after the 100 in 800 x 600 places").arg(kb), 10,
                QSize(320, 240), false, QStringLiteral("n"));
    next.before.push_back(all[1]);
    all.append(next);
    return all;
}

using Answer = PageFile::Answer;

// A file of the page that hangs, or answers, at one of the sites.
struct Hanging {
    Answer answer;
    int site = 0;
};

// An invitation of pictures in places of 100 x 100, whose files answer as given, in the page's order; those
// sent slowly are the large file.
PageKind hangingPage(const QString& name, const QList<Hanging>& files, const QByteArray& file,
                     const QByteArray& large = {}) {
    PageKind kind{name, {}, kServiceStyle, {}, true};
    QString html;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = QStringLiteral("/h%1.jpg").arg(i);
        const QString site = files[i].site > 0 ? QString::number(files[i].site) : QString();
        html += QStringLiteral("<p>Picture %1 <img src=\"||WEB%2||%3\" width=100 height=100></p>")
                    .arg(i)
                    .arg(site, path);
        const bool slow = files[i].answer == Answer::Slow || files[i].answer == Answer::Steady;
        kind.files.append({path, slow ? large : file, "image/jpeg", files[i].answer, files[i].site});
    }
    kind.html = kOrdinary.arg(html);
    kind.path = PageKind::Path::Wizard;
    kind.waitMs = 30000;
    return kind;
}

QList<Hanging> runs(const QList<std::pair<Answer, int>>& counts) {
    QList<Hanging> files;
    for (const auto& [answer, count] : counts)
        files.append(QList<Hanging>(count, Hanging{answer}));
    return files;
}

// Pages whose files in part never answer, or crawl: the others must show all the same, within seconds.
QList<PageKind> hangingKinds() {
    const QByteArray small = photo(160, 120, "JPG");
    QByteArray large = galleryPhoto();
    large.append(QByteArray(3'000'000 - large.size(), '\0'));
    QList<PageKind> all;
    all.append(hangingPage(QStringLiteral("invitation, 20 photos behind 6 that never answer"),
                           runs({{Answer::Never, 6}, {Answer::Whole, 20}}), small));
    all.append(hangingPage(QStringLiteral("invitation, 10 photos of 3 MB behind 6 that never answer"),
                           runs({{Answer::Never, 6}, {Answer::Whole, 10}}), large));
    all.append(hangingPage(QStringLiteral("invitation, 20 photos behind 12 that never answer"),
                           runs({{Answer::Never, 12}, {Answer::Whole, 20}}), small));
    all.append(hangingPage(QStringLiteral("invitation, 50 photos behind 50 that never answer"),
                           runs({{Answer::Never, 50}, {Answer::Whole, 50}}), small));
    QList<Hanging> alternating;
    for (int i = 0; i < 50; ++i)
        alternating << Hanging{Answer::Never} << Hanging{Answer::Whole};
    all.append(hangingPage(QStringLiteral("invitation, 50 photos alternating with 50 that never answer"),
                           alternating, small));
    QList<Hanging> sites;
    for (int site = 0; site < 10; ++site)
        for (const Answer answer : {Answer::Never, Answer::Whole})
            sites.append(QList<Hanging>(3, Hanging{answer, site}));
    all.append(hangingPage(QStringLiteral("invitation, ten sites of 3 that never answer and 3 photos each"),
                           sites, small));
    all.append(hangingPage(QStringLiteral("invitation, 20 photos behind 30 that send a byte every 100 ms"),
                           runs({{Answer::Trickle, 30}, {Answer::Whole, 20}}), small));
    return all;
}

// Pages whose large files come slowly, though faster than a fetch that gives way for crawling, ahead of small
// ones of the same site, or alone: the small ones must show within seconds, and the large ones as the total
// allows.
QList<PageKind> slowKinds() {
    const QByteArray small = photo(160, 120, "JPG");
    QByteArray large = galleryPhoto();
    large.append(QByteArray(1'500'000 - large.size(), '\0'));
    QList<PageKind> all;
    for (const int count : {6, 12, 50})
        all.append(hangingPage(
            QStringLiteral("invitation, 20 photos behind %1 of 1.5 MB sent at 18 KiB a second").arg(count),
            runs({{Answer::Slow, count}, {Answer::Whole, 20}}), small, large));
    all.append(hangingPage(QStringLiteral("invitation, 12 photos of 1.5 MB sent at 18 KiB a second alone"),
                           runs({{Answer::Slow, 12}}), small, large));
    return all;
}

// An invitation of 20 photos behind that many files of 1 to 2 MB that come at once but for their last 32 to
// 64 KiB; the photos' names begin with the prefix.
PageKind slowEndPage(const QString& name, int count, const QString& prefix = QStringLiteral("h")) {
    PageKind kind =
        hangingPage(name, runs({{Answer::SlowEnd, count}, {Answer::Whole, 20}}), photo(160, 120, "JPG"));
    for (int i = 0; i < count; ++i) {
        PageFile& file = kind.files[i];
        file.bytes = galleryPhoto();
        file.bytes.append(QByteArray(1'000'000 + 1'000'000 * i / count - file.bytes.size(), '\0'));
        file.tail = (32 + 8 * (i % 5)) * 1024;
    }
    for (int i = count; i < count + 20; ++i) {
        const QString path = QStringLiteral("/%1%2.jpg").arg(prefix).arg(i);
        kind.html.replace(QStringLiteral("||WEB||%1\"").arg(kind.files[i].path),
                          QStringLiteral("||WEB||%1\"").arg(path));
        kind.files[i].path = path;
    }
    return kind;
}

// Pages whose large files crawl at their end ahead of small ones of the same site, a page after one of them
// that names the same large files and 20 new photos, and a page left and entered again: the small ones must
// show within seconds, and the large ones as the total allows.
QList<PageKind> slowEndKinds() {
    QList<PageKind> all;
    for (const int count : {12, 24, 30, 48, 80})
        all.append(slowEndPage(
            QStringLiteral("invitation, 20 photos behind %1 of 1-2 MB slow at their end").arg(count), count));
    PageKind next = slowEndPage(
        QStringLiteral("invitation, 20 new photos behind 24 of 1-2 MB slow at their end, next after them"),
        24, QStringLiteral("n"));
    next.before.push_back(all[1]);
    all.append(next);
    PageKind again = slowEndPage(
        QStringLiteral("invitation, 20 photos behind 24 of 1-2 MB slow at their end, entered a third time"),
        24);
    again.visits = 2;
    all.append(again);
    return all;
}

// Pages whose files of 600 KB come steadily at 64 KiB a second, 9.4 s each, under the turn limit and above
// the stall pace, ahead of 20 small photos of the first site: 12 of one site, 60 over 20 sites or 60 of one.
// The small ones must show within seconds, and every slow one come or fail for want of room.
QList<PageKind> steadyKinds() {
    const QByteArray small = photo(160, 120, "JPG");
    QByteArray large = galleryPhoto();
    large.append(QByteArray(600'000 - large.size(), '\0'));
    QList<PageKind> all;
    for (const auto& [count, sites] :
         {std::pair{12, 1}, std::pair{60, PageFileServer::Sites}, std::pair{60, 1}}) {
        QList<Hanging> files;
        for (int i = 0; i < count; ++i)
            files.append(Hanging{Answer::Steady, i % sites});
        files.append(runs({{Answer::Whole, 20}}));
        all.append(hangingPage(
            QStringLiteral("invitation, 20 photos behind %1 of 600 KB sent steadily at 64 KiB "
                           "a second from %2")
                .arg(count)
                .arg(sites == 1 ? QStringLiteral("one site") : QStringLiteral("%1 sites").arg(sites)),
            files, small, large));
    }
    return all;
}

QList<PageKind> wizardKinds(bool quick) {
    QList<PageKind> all;
    for (const int intervalMs : {0, 400})
        for (const bool sized : {true, false})
            for (const int count : {8, 20, 30, 100})
                if (!quick || intervalMs == 0 || count <= 8)
                    all.append(invitationPictures(count, sized, intervalMs));
    all.append(onePixelPictures(PageKind::Path::Wizard));
    for (const int spans : {476, 924})
        all.append(wizardPage(QStringLiteral("invitation, %1 spans of their own fonts and sizes").arg(spans),
                              fontSpans(spans), false));
    PageKind tables = wizardPage("invitation, six tables (1,500 words)", sixTables(), false);
    tables.runs = 10;
    all.append(tables);
    all.append(galleryKinds());
    all.append(hangingKinds());
    all.append(slowKinds());
    all.append(slowEndKinds());
    all.append(steadyKinds());
    return all;
}

} // namespace

qsizetype answering(const PageKind& kind, PageFile::Answer answer) {
    return std::count_if(kind.files.cbegin(), kind.files.cend(),
                         [answer](const PageFile& file) { return file.answer == answer; });
}

qsizetype sentSlowly(const PageKind& kind) {
    return answering(kind, PageFile::Answer::Slow) + answering(kind, PageFile::Answer::SlowEnd) +
           answering(kind, PageFile::Answer::Steady);
}

QList<PageKind> PageHoldKinds(bool quick, const QString& only) {
    QList<PageKind> all{{"an ordinary invitation", kOrdinary.arg(QString()), {}, {}, true}};
    all.append(
        {"a price list of 80 rows of 8 cells",
         "<table border=1>" +
             QString("<tr>" + QString("<td>Ticket, front row</td><td>12.50</td>").repeated(4) + "</tr>")
                 .repeated(80) +
             "</table>",
         {},
         {},
         true});
    all.append({"2,000 short paragraphs",
                test::numbered("<p>Day %1 of the trip, by the sea.</p>", 2000),
                {},
                {},
                true});
    // Found by a search of its own, only when it is to be shown.
    const QRegularExpression named(only);
    if (named.match(QStringLiteral("accepted near the limit")).hasMatch())
        all.append(nearTheLimit());
    all.append(pictures("10 pictures of 600 x 600, sized", 10, QSize(600, 600), true));
    all.append(pictures("10 pictures of 600 x 600, no size given", 10, QSize(600, 600), false));
    all.append(pictures("100 pictures of 40 x 40", 100, QSize(40, 40), false));
    all.append(pictures("a 6000 x 4000 photo", 1, QSize(6000, 4000), true));
    PageKind cold{"an ordinary invitation, cold font cache", kOrdinary.arg(QString()), {}, {}, true};
    cold.coldFonts = true;
    all.append(cold);
    all.append(onePixelPictures(PageKind::Path::PageView));
    all.append(LanguageKinds());
    if (!quick)
        for (const test::HostilePage& page : test::HostilePages())
            all.append({QString::fromUtf8(page.kind), page.html, page.styleSheet, {}});
    all.append(wizardKinds(quick));
    all.removeIf([&](const PageKind& kind) { return !named.match(kind.name).hasMatch(); });
    for (PageKind& kind : all)
        kind.html.replace(QStringLiteral("||CHANNELTITLE||"), QStringLiteral("Trip"));
    return all;
}

} // namespace brv::bench
