#pragma once

#include "PageTrialServer.h"
#include "WebDocument.h"

#include <QTextBrowser>
#include <QTimer>
#include <optional>

namespace brv {

class PageTrialChild;

// A view of a page from the service. The page is first tried in the page helper (PageTrialChild) at this
// view's width and font with the service's style sheet, and shown only as the helper laid it out, or as the
// notice in its place: the view's own thread never reads the service's text. Until the helper's verdict,
// the view keeps what it showed. Pictures from the web show once the helper has decoded them.
class ServicePageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ServicePageView(WebDocument::WebSource web, QWidget* parent = nullptr);

    WebDocument& webDocument() const { return *m_document; }
    // The page and the service's style sheet, as they came.
    void showPage(const QString& html, const QString& styleSheet);

signals:
    // The view shows what the helper decided for the page last given.
    void pageShown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tryPage();
    void showDecided(const QString& html, const QString& styleSheet);
    void layOutAgain();

    WebDocument* m_document;
    // Pictures that arrive together are laid out together, and never within a layout.
    QTimer m_pictures;
    PageTrialChild* m_trial;
    std::optional<PageExchange::Request> m_page;
};

} // namespace brv
