#include "ServicePageView.h"

#include "ProcessLimits.h"
#include "pages/PagePictures.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <memory>

namespace brv {

namespace {

ServicePageView::LayoutClock& layoutClock() {
    static ServicePageView::LayoutClock clock;
    return clock;
}

std::chrono::microseconds layoutTime() {
    return layoutClock() ? layoutClock()() : ProcessLimits::ThreadProcessorTime();
}

bool lacksSizes(const PageExchange::Shown& page) {
    return std::any_of(page.pictures.cbegin(), page.pictures.cend(),
                       [](const PageRebuilder::Picture& picture) { return !picture.sized; });
}

} // namespace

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
    m_lateSizes.setSingleShot(true);
    m_lateSizes.setInterval(kSizesLastWaitMs);
    connect(&m_lateSizes, &QTimer::timeout, this, &ServicePageView::trySizesOnce);
    m_layoutStep.setSingleShot(true);
    connect(&m_layoutStep, &QTimer::timeout, this, &ServicePageView::nextStep);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (isVisible())
            tryPage();
    });
}

void ServicePageView::SetLayoutClock(LayoutClock clock) {
    layoutClock() = std::move(clock);
}

void ServicePageView::showPage(const QString& html, const QString& styleSheet) {
    m_page = PageExchange::Request{0, 0, 0, font().toString(), styleSheet, html, {}};
    m_sizesTried.clear();
    m_lateSizes.stop();
    // A view not yet shown has no width of its own: its page is tried once it has.
    if (isVisible())
        tryPage();
}

QSize ServicePageView::area() const {
    QSize size = maximumViewportSize();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    return {std::clamp(size.width(), 1, PageExchange::kMaxSide),
            std::clamp(size.height(), 1, PageExchange::kMaxSide)};
}

int ServicePageView::barWidth() const {
    int width = verticalScrollBar()->sizeHint().width();
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
        width += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this);
    return width;
}

void ServicePageView::tryPage() {
    const QSize size = area();
    m_page->width = size.width();
    m_page->height = size.height();
    m_page->barWidth = std::clamp(barWidth(), 0, m_page->width - 1);
    m_page->pictureSizes = m_pictures->sizes();
    m_trial->request(*m_page);
}

PageExchange::Shown ServicePageView::notice() const {
    return {WebDocument::UnshownPageNotice, {}, m_page->width, false, {}, {}};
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
        return present(notice());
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
    // A page tried again for the sizes that came shows as it is: the rest come too late for this width.
    if (m_sizesTried.contains(m_page->width))
        return present(*answer);
    m_held = answer;
    m_sizesWait.start();
}

void ServicePageView::sizesLearned() {
    // A page held for its pictures' sizes goes on once it has them all; one shown without some once the rest
    // have come too.
    if (m_held) {
        if (m_pictures->knows(m_held->pictures) && isVisible())
            tryPage();
    } else if (m_lateSizes.isActive() && m_shown) {
        // Sizes that keep coming keep the wait open: a page whose pictures trickle in gets them all.
        if (!m_pictures->knows(m_shown->pictures))
            return m_lateSizes.start();
        m_lateSizes.stop();
        trySizesOnce();
    }
}

void ServicePageView::trySizesOnce() {
    m_sizesTried.insert(m_page->width);
    if (isVisible())
        tryPage();
}

void ServicePageView::present(const PageExchange::Shown& page) {
    const bool laidOut = m_shown && !m_layoutStep.isActive() && m_shown->page == page.page &&
                         m_shown->styleSheet == page.styleSheet && m_shown->width == page.width &&
                         m_shown->scrolls == page.scrolls;
    m_shown = page;
    m_pictures->show(page.pictures);
    if (laidOut)
        return presented();
    readIn(page);
}

void ServicePageView::readIn(const PageExchange::Shown& page) {
    // While a page is put in place, the viewport's own resizes ask for nothing.
    m_showing = true;
    // The page before is gone before the width changes, so that nothing but the new page is laid out.
    m_document->clear();
    setVerticalScrollBarPolicy(page.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setLineWrapColumnOrWidth(page.width);
    m_document->setDefaultStyleSheet(page.styleSheet);
    const auto start = layoutTime();
    // A document without a page size is read in without being laid out piece by piece as it grows.
    m_document->setPageSize(QSizeF(0, 0));
    setHtml(page.page);
    m_standIns = page.fonts.apply(*m_document);
    m_readingWork = layoutTime() - start;
    if (page.page == WebDocument::UnshownPageNotice)
        return layOut();
    m_fonts.emplace(*m_document, page.fonts, m_document->documentLayout()->paintDevice());
    m_layoutStep.start();
}

void ServicePageView::nextStep() {
    if (m_fonts && m_fonts->next())
        return m_layoutStep.start();
    layOut();
}

void ServicePageView::layOut() {
    m_layoutStep.stop();
    const auto start = layoutTime();
    // Laid out whole at once, as its trial measured it, not a piece at a time.
    m_document->setTextWidth(m_shown->width);
    m_document->documentLayout()->documentSize();
    const auto work = m_readingWork + layoutTime() - start;
    m_fonts.reset();
    m_showing = false;
    if (m_shown->page != WebDocument::UnshownPageNotice && work > PageExchange::kWindowGuard) {
        // What the window paid once it does not pay again at this width.
        m_trial->refuse(*m_page);
        return present(notice());
    }
    presented();
}

void ServicePageView::presented() {
    if (!lacksSizes(*m_shown) || m_sizesTried.contains(m_page->width))
        m_lateSizes.stop();
    else if (!m_lateSizes.isActive())
        m_lateSizes.start();
    emit pageShown();
    // A verdict asked for another size of the view may come after a resize that asked for none.
    followSize();
}

bool ServicePageView::shownFits() const {
    // As the trial judges it: a page wider than the view loses a horizontal scroll bar's height to it.
    const QSizeF size = m_document->size();
    const QSize view = area();
    return size.height() <= view.height() - (size.width() > view.width() ? barWidth() : 0);
}

void ServicePageView::followSize() {
    // What the view shows is tried again at its new width, or where it now needs a scroll bar, or no longer
    // does; until then it stays as it was laid out. The size last asked for has its verdict.
    if (!m_page || !m_shown || m_showing || !isVisible() || area() == QSize(m_page->width, m_page->height))
        return;
    if (m_page->width != area().width() || m_shown->scrolls == shownFits())
        tryPage();
}

void ServicePageView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    if (m_page && (!m_shown || !m_lasting || m_page->width != area().width()))
        tryPage();
}

QMimeData* ServicePageView::createMimeDataFromSelection() const {
    std::unique_ptr<QMimeData> data(QTextBrowser::createMimeDataFromSelection());
    const QTextCursor cursor = textCursor();
    if (m_standIns.isEmpty() || !data || !cursor.hasSelection())
        return data.release();
    QString text = FontChoices::PageText(cursor.selectedText(), cursor.selectionStart(), m_standIns);
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
        .replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Only the text: the formatted copy, made from the document as it is needed, holds the letters drawn in
    // their place.
    auto plain = std::make_unique<QMimeData>();
    plain->setText(text);
    return plain.release();
}

void ServicePageView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    followSize();
}

} // namespace brv
