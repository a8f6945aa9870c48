#include "ServicePageView.h"

#include "PageTrialChild.h"

#include <QResizeEvent>
#include <algorithm>

namespace brv {

ServicePageView::ServicePageView(WebDocument::WebSource web, QWidget* parent)
    : QTextBrowser(parent), m_document(new WebDocument(std::move(web), this)),
      m_trial(new PageTrialChild(this)) {
    setDocument(m_document);
    connect(m_trial, &PageTrialChild::decided, this, &ServicePageView::showDecided);
    m_pictures.setSingleShot(true);
    m_pictures.setInterval(0);
    connect(m_document, &WebDocument::pictureArrived, &m_pictures, qOverload<>(&QTimer::start));
    connect(&m_pictures, &QTimer::timeout, this, &ServicePageView::layOutAgain);
}

void ServicePageView::showPage(const QString& html, const QString& styleSheet) {
    m_page = PageExchange::Request{0, 0, font().toString(), styleSheet, html};
    // A view not yet shown has no width of its own: its page is tried once it has.
    if (isVisible())
        tryPage();
}

void ServicePageView::tryPage() {
    m_page->width = std::clamp(viewport()->width(), 1, PageExchange::kMaxSide);
    m_page->height = std::clamp(viewport()->height(), 1, PageExchange::kMaxSide);
    m_trial->request(*m_page);
}

void ServicePageView::showDecided(const QString& html, const QString& styleSheet) {
    m_document->setDefaultStyleSheet(styleSheet);
    setHtml(html);
    emit pageShown();
}

void ServicePageView::layOutAgain() {
    m_document->markContentsDirty(0, m_document->characterCount());
}

void ServicePageView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    if (m_page && m_page->width != viewport()->width())
        tryPage();
}

void ServicePageView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // What the view shows is tried again at its new width; until then it stays.
    if (m_page && isVisible() && m_page->width != viewport()->width())
        tryPage();
}

} // namespace brv
