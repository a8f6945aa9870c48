/*
 * Keeps the pictures of the shown page within a pixel allowance and has the helper read them one
 * at a time. learn() and show() queue addresses. The web files' signals and the helper's answers
 * lead to next(), which starts the next header read or picture read, with awaited sizes first,
 * then tells the web files which files are still wanted. m_asked holds the one outstanding
 * request, and m_allowance is reset by show() and drawn down by keep().
 */
#include "PagePictures.h"

#include "PageTrialChild.h"
#include "WebDocument.h"
#include "WebFetch.h"
#include "WebFiles.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace brv {

PagePictures::PagePictures(WebFiles* web, PageTrialChild& helper, QObject* parent)
    : QObject(parent), m_web(web), m_helper(helper) {
    if (m_web) {
        connect(m_web, &WebFiles::arrived, this, &PagePictures::fileArrived);
        connect(m_web, &WebFiles::failed, this, &PagePictures::fileFailed);
    }
    connect(&m_helper, &PageTrialChild::pictureRead, this, &PagePictures::pictureRead);
    // The timer is single-shot and is started only when idle. So learned() fires at most
    // kLearnedTogetherMs after the first size of a batch, or at once from know() when no size is
    // left awaited.
    m_learnedTogether.setSingleShot(true);
    m_learnedTogether.setInterval(kLearnedTogetherMs);
    connect(&m_learnedTogether, &QTimer::timeout, this, &PagePictures::learned);
}

PagePictures::~PagePictures() {
    if (!m_web)
        return;
    // What it gives up is no news here any longer.
    m_web->disconnect(this);
    m_web->want(this, {});
}

QUrl PagePictures::setOwnPicture(const QImage& picture) {
    m_shown.remove(m_ownAddress);
    m_sizes.remove(m_ownAddress);
    m_ownPicture = picture;
    m_ownAddress = picture.isNull() ? QString()
                                    : PageRebuilder::OwnPictureScheme + u':' +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!picture.isNull())
        m_sizes.insert(m_ownAddress, picture.size());
    return QUrl(m_ownAddress);
}

void PagePictures::learn(const QList<PageRebuilder::Picture>& pictures) {
    for (const PageRebuilder::Picture& picture : pictures) {
        const QString& address = picture.address;
        // Sizes the page gave, sizes already settled (an empty QSize where none can be known) and
        // sizes already awaited are skipped, so repeated calls ask nothing twice.
        if (picture.sized || m_sizes.contains(address) || m_learning.contains(address))
            continue;
        const QUrl url(address);
        if (!m_web || !WebFetch::IsWebAddress(url)) {
            m_sizes.insert(address, QSize());
            continue;
        }
        // A held file is queued for a header read. One still coming waits in m_learning until
        // fileArrived() queues it, and any other is settled as unknown.
        if (!m_web->get(url).isEmpty()) {
            m_sizesToAsk.append(address);
        } else if (!m_web->coming(url)) {
            m_sizes.insert(address, QSize());
            continue;
        }
        m_learning.insert(address);
    }
    next();
}

bool PagePictures::knows(const QList<PageRebuilder::Picture>& pictures) const {
    return std::all_of(pictures.cbegin(), pictures.cend(), [this](const PageRebuilder::Picture& picture) {
        return picture.sized || m_sizes.contains(picture.address);
    });
}

void PagePictures::show(const QList<PageRebuilder::Picture>& pictures) {
    m_page = pictures;
    // m_shown is rebuilt from scratch: pictures of other pages drop out, and keep() spends the
    // allowance again in page order.
    m_allowance = WebDocument::MaxPicturePixels;
    QHash<QString, Held> kept;
    m_toRead.clear();
    for (const PageRebuilder::Picture& picture : pictures) {
        const QString& address = picture.address;
        if (picture.size.isEmpty() || kept.contains(address) || m_toRead.contains(address))
            continue;
        const Held before = m_shown.value(address);
        // A picture already read for exactly this place is kept without a new read if it still
        // fits the allowance.
        if (before.place == picture.size && !before.standIn && keep(before.picture)) {
            kept.insert(address, before);
            continue;
        }
        if (address == m_ownAddress) {
            // The own picture is scaled to its place but never above its own size: a 300x300
            // picture in a 200x100 place becomes 200x100, while a 64x64 one stays 64x64.
            const QPixmap own =
                QPixmap::fromImage(m_ownPicture.scaled(picture.size.boundedTo(m_ownPicture.size()),
                                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            if (keep(own))
                kept.insert(address, {own, picture.size, false});
            continue;
        }
        // Every file is asked for at once: they come side by side, as their fetches allow.
        if (m_web && WebFetch::IsWebAddress(QUrl(address))) {
            m_web->get(QUrl(address));
            m_toRead.append(address);
            // Until it is read again, what showed paints its new place: a resize leaves no place empty.
            if (!before.picture.isNull())
                kept.insert(address, {before.picture, picture.size, true});
        }
    }
    m_shown = kept;
    next();
}

bool PagePictures::keep(const QPixmap& picture) {
    const qint64 pixels = qint64(picture.width()) * picture.height();
    if (picture.isNull() || pixels > m_allowance)
        return false;
    m_allowance -= pixels;
    return true;
}

QPixmap PagePictures::picture(const QUrl& address) const {
    return m_shown.value(address.toString()).picture;
}

qint64 PagePictures::held(const QString& address) const {
    // A 400x300 place for a file known as 200x100 holds 20000 pixels. With no own size it counts
    // 120000, and an address not on the page holds 0.
    const QSize own = m_sizes.value(address);
    const QSize kept = own.isEmpty() ? placeOf(address) : placeOf(address).boundedTo(own);
    return qint64(kept.width()) * kept.height();
}

QSize PagePictures::share(const QString& address) const {
    qint64 unread = held(address);
    for (const QString& other : m_toRead)
        unread += held(other);
    const QSize own = m_sizes.value(address);
    const QSize kept = own.isEmpty() ? placeOf(address) : placeOf(address).boundedTo(own);
    if (unread <= m_allowance)
        return kept;
    // Less than its share of what is left, by what the sides round up.
    const double pixels =
        std::max(0.0, double(m_allowance) * held(address) / unread - kept.width() - kept.height());
    // With 1000000 pixels left and 2000000 unread, an 800x600 picture gets 240000 less its sides'
    // 1400. The scale is then about 0.705, and it is read at 564x423.
    const double scale = std::sqrt(pixels / held(address));
    return {std::max(1, int(kept.width() * scale)), std::max(1, int(kept.height() * scale))};
}

QSize PagePictures::placeOf(const QString& address) const {
    for (const PageRebuilder::Picture& picture : m_page) {
        if (picture.address == address)
            return picture.size;
    }
    return {};
}

void PagePictures::fileArrived(const QUrl& url) {
    const QString address = url.toString();
    if (m_learning.contains(address) && !m_sizesToAsk.contains(address))
        m_sizesToAsk.append(address);
    next();
}

void PagePictures::fileFailed(const QUrl& url) {
    const QString address = url.toString();
    m_toRead.removeOne(address);
    // A size not yet queued for reading is settled as unknown, so the page stops waiting for it.
    if (m_learning.contains(address) && !m_sizesToAsk.contains(address))
        know(address, QSize());
    next();
}

void PagePictures::know(const QString& address, QSize own) {
    m_learning.remove(address);
    m_sizes.insert(address, own);
    if (m_learning.isEmpty()) {
        m_learnedTogether.stop();
        emit learned();
    } else if (!m_learnedTogether.isActive()) {
        m_learnedTogether.start();
    }
}

void PagePictures::pictureRead(const std::optional<PageExchange::Picture>& picture) {
    // An answer with nothing asked is ignored. std::exchange clears m_asked first, so next() below
    // may ask again.
    if (!m_asked)
        return;
    const Asked asked = *std::exchange(m_asked, std::nullopt);
    // An empty asked size marks a header read. Outside m_learning it came from askNextPicture()'s
    // first pass and serves only to divide the allowance.
    if (asked.size.isEmpty() && !m_learning.contains(asked.address)) {
        // Only its share of the allowance waited for it; a file that is no picture shows nothing.
        m_sizes.insert(asked.address, picture ? picture->own : QSize());
        if (!picture)
            m_toRead.removeOne(asked.address);
    } else if (asked.size.isEmpty()) {
        know(asked.address, picture ? picture->own : QSize());
    } else if (picture && placeOf(asked.address) == asked.size) {
        // Reached only when the place is the one asked for; a read for a place the page has since
        // changed is dropped without arrived().
        m_sizes.insert(asked.address, picture->own);
        // The page may have changed while it was read, and its allowance with it.
        if (const QPixmap read = QPixmap::fromImage(picture->image); keep(read)) {
            m_shown.insert(asked.address, {read, asked.size, false});
            emit arrived();
        }
    }
    next();
}

void PagePictures::next() {
    // Header reads for awaited sizes go before any picture, and tellWanted() runs even when
    // nothing new is asked.
    if (!m_asked && !m_helper.reading() && !askNextSize())
        askNextPicture();
    tellWanted();
}

void PagePictures::tellWanted() {
    if (!m_web)
        return;
    // A file whose picture is not read while the allowance is spent is not needed either.
    QSet<QUrl> wanted;
    for (const QString& address : std::as_const(m_learning))
        wanted.insert(QUrl(address));
    if (m_allowance > 0) {
        for (const QString& address : std::as_const(m_toRead))
            wanted.insert(QUrl(address));
    }
    if (wanted != m_wanted) {
        m_wanted = wanted;
        m_web->want(this, wanted);
    }
}

bool PagePictures::askNextSize() {
    while (!m_sizesToAsk.isEmpty()) {
        const QString address = m_sizesToAsk.takeFirst();
        const QByteArray file = m_web->get(QUrl(address));
        // A queued file no longer held cannot be read, so its size is settled as unknown and the
        // next one is tried.
        if (file.isEmpty()) {
            know(address, QSize());
            continue;
        }
        // The empty size in Asked makes pictureRead() take the answer as an own size only.
        m_asked = Asked{address, {}};
        m_helper.read({0, {}, file});
        return true;
    }
    return false;
}

bool PagePictures::askNextPicture() {
    // As their files come, in the page's order among those that have. Where the pictures to read would hold
    // more than is left, first their own sizes, which decide each one's share of the allowance.
    qint64 unread = 0;
    for (const QString& address : std::as_const(m_toRead))
        unread += held(address);
    // The first pass runs only when what waits would hold more than is left; it asks the header of
    // the first held file whose size is unknown. The second pass reads the first held file's
    // picture.
    for (const bool sizes : {unread > m_allowance, false}) {
        for (qsizetype i = 0; i < m_toRead.size() && m_allowance > 0;) {
            const QUrl url(m_toRead[i]);
            const QByteArray file = m_web->get(url);
            // A file not yet held is passed over while it is still coming, and dropped from the
            // list once it will not come.
            if (file.isEmpty()) {
                if (m_web->coming(url))
                    ++i;
                else
                    m_toRead.removeAt(i);
                continue;
            }
            const QString address = m_toRead[i];
            if (sizes && m_sizes.contains(address)) {
                ++i;
                continue;
            }
            if (sizes) {
                m_asked = Asked{address, {}};
                m_helper.read({0, {}, file});
                return true;
            }
            // The address is taken off m_toRead before share(), which adds its held pixels back
            // itself. The place is noted so that pictureRead() drops the result if the page moved
            // it.
            m_toRead.removeAt(i);
            const QSize kept = share(address);
            m_asked = Asked{address, placeOf(address)};
            m_helper.read({qint64(kept.width()) * kept.height(), kept, file});
            return true;
        }
    }
    return false;
}

} // namespace brv
