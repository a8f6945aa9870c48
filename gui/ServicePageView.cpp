#include "ServicePageView.h"

#include "pages/PagePictures.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"

#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace brv {

ServicePageView::ServicePageView(WebFiles* web, QWidget* parent)
    : QTextBrowser(parent), m_document(new WebDocument(this)), m_trial(new PageTrialChild(this)),
      m_pictures(new PagePictures(web, *m_trial, this)) {
    m_document->setPictures(m_pictures);
    setDocument(m_document);
    // The page is laid out at the width its trial chose, not the viewport's of the moment.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_trial, &PageTrialChild::decided, this, &ServicePageView::decided);
    connect(m_pictures, &PagePictures::learned, this, &ServicePageView::sizesLearned);
    connect(m_pictures, &PagePictures::arrived, viewport(), qOverload<>(&QWidget::update));
    m_sizesWait.setSingleShot(true);
    m_sizesWait.setInterval(kSizesWaitMs);
    connect(&m_sizesWait, &QTimer::timeout, this, [this] {
        if (m_held)
            present(*std::exchange(m_held, std::nullopt));
    });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (isVisible())
            tryPage();
    });
}

void ServicePageView::showPage(const QString& html, const QString& styleSheet) {
    m_page = PageExchange::Request{0, 0, 0, font().toString(), styleSheet, html, {}};
    // A view not yet shown has no width of its own: its page is tried once it has.
    if (isVisible())
        tryPage();
}

QSize ServicePageView::area() const {
    QSize size = maximumViewportSize();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    return size;
}

int ServicePageView::barWidth() const {
    int width = verticalScrollBar()->sizeHint().width();
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
        width += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this);
    return width;
}

void ServicePageView::tryPage() {
    const QSize size = area();
    m_page->width = std::clamp(size.width(), 1, PageExchange::kMaxSide);
    m_page->height = std::clamp(size.height(), 1, PageExchange::kMaxSide);
    m_page->barWidth = std::clamp(barWidth(), 0, m_page->width - 1);
    m_page->pictureSizes = m_pictures->sizes();
    m_trial->request(*m_page);
}

void ServicePageView::decided(const PageExchange::PageAnswer& answer, bool lasting) {
    m_held.reset();
    m_sizesWait.stop();
    if (lasting) {
        m_retry.stop();
        m_retryMs = kRetryMs;
    } else {
        m_retry.start(std::exchange(m_retryMs, std::min(2 * m_retryMs, kLongestRetryMs)));
    }
    m_lasting = lasting;
    if (!answer)
        return present({WebDocument::UnshownPageNotice, {}, m_page->width, false, {}, {}});
    QList<PageRebuilder::Picture> unsized;
    std::copy_if(answer->pictures.cbegin(), answer->pictures.cend(), std::back_inserter(unsized),
                 [](const PageRebuilder::Picture& picture) { return !picture.sized; });
    if (unsized.isEmpty())
        return present(*answer);
    m_pictures->learn(unsized);
    // Sizes known at once make a page that is tried again before anything shows, unless its trial had them.
    if (m_pictures->knows(unsized)) {
        const bool tried = std::all_of(unsized.cbegin(), unsized.cend(), [this](const auto& picture) {
            return m_page->pictureSizes.contains(picture.address);
        });
        return tried ? present(*answer) : tryPage();
    }
    m_held = answer;
    m_sizesWait.start();
}

void ServicePageView::sizesLearned() {
    // A page held for its pictures' sizes goes on once it has them all; one shown without some goes on with
    // those that came.
    const bool waited = m_held ? m_pictures->knows(m_held->pictures)
                               : m_shown && !std::all_of(m_shown->pictures.cbegin(), m_shown->pictures.cend(),
                                                         [](const auto& picture) { return picture.sized; });
    if (waited && isVisible())
        tryPage();
}

void ServicePageView::present(const PageExchange::Shown& page) {
    const bool laidOut = m_shown && m_shown->page == page.page && m_shown->styleSheet == page.styleSheet &&
                         m_shown->width == page.width && m_shown->scrolls == page.scrolls;
    const QScopedValueRollback showing(m_showing, true);
    m_shown = page;
    m_pictures->show(page.pictures);
    if (!laidOut) {
        // The page before is gone before the width changes, so that nothing but the new page is laid out.
        m_document->clear();
        setVerticalScrollBarPolicy(page.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        setLineWrapColumnOrWidth(page.width);
        m_document->setDefaultStyleSheet(page.styleSheet);
        setHtml(page.page);
    }
    emit pageShown();
}

bool ServicePageView::shownFits() const {
    return m_document->size().height() <= area().height();
}

void ServicePageView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    if (m_page && (!m_shown || !m_lasting || m_page->width != area().width()))
        tryPage();
}

void ServicePageView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // What the view shows is tried again at its new width, or where it now needs a scroll bar, or no longer
    // does; until then it stays as it was laid out.
    if (!m_page || !m_shown || m_showing || !isVisible())
        return;
    if (m_page->width != area().width() || m_shown->scrolls == shownFits())
        tryPage();
}

} // namespace brv
