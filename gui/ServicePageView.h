#pragma once

#include "pages/FontLookups.h"
#include "pages/PageTrialServer.h"

#include <QSet>
#include <QTextBrowser>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace brv {

class PagePictures;
class PageTrialChild;
class WebDocument;
class WebFiles;

// A view of a page from the service. The page is first tried in the view's page helper (PageTrialChild) at
// this view's width and font with the service's style sheet, and shown only as the helper laid it out, or
// as the notice in its place: the view's own thread never reads the service's text, and does with a page
// only what the helper measured of the same work, once for each page and width. The view lays the page out
// at the width the helper chose, beside a scroll bar only where the page needs one, and keeps that width
// until the page's trial at a new one has decided: a resize lays nothing out, nor does the scroll bar, but a
// size at which what shows would not be reachable whole is tried again. Until a verdict, the view keeps what
// it showed. It reads a page in and lays it out in steps, with the window's events between them: reading in,
// with the letters its fonts lack set in the fonts the helper named for them (FontChoices), looking up the
// page's fonts and those named a few at a time (FontLookups), and the layout, which takes a page whole, as a
// page is most often one table around the rest; it never searches the machine's fonts. It times its own
// reading in and layout of a page too, and refuses a page that cost more than PageExchange::kWindowGuard at
// that width from then on. The page's pictures come later, and are painted into the places the page gave them
// (see PagePictures).
class ServicePageView : public QTextBrowser {
    Q_OBJECT
public:
    // How long the first showing of a page waits for the sizes of pictures it gives no size. A page shown
    // without some is tried again once at its width: when the rest have come, or with those that came by
    // then once none has come for kSizesLastWaitMs.
    static constexpr int kSizesWaitMs = 1000;
    static constexpr int kSizesLastWaitMs = 10'000;
    // The first pause before a page whose helper was lost is tried again; each next pause is twice as long,
    // up to kLongestRetryMs.
    static constexpr int kRetryMs = 2000;
    static constexpr int kLongestRetryMs = 60'000;

    // Without web files the page shows only the program's own picture.
    explicit ServicePageView(WebFiles* web, QWidget* parent = nullptr);

    WebDocument& webDocument() const { return *m_document; }
    PagePictures& pictures() const { return *m_pictures; }
    // The page and the service's style sheet, as they came.
    void showPage(const QString& html, const QString& styleSheet);

    // The clock the views time their layouts by: the thread's processor time. Tests put another in its
    // place; an empty one restores it.
    using LayoutClock = std::function<std::chrono::microseconds()>;
    static void SetLayoutClock(LayoutClock clock);

signals:
    // The view shows what the helper decided for the page last given.
    void pageShown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The text copied is the page's own, also where the view draws other letters for it.
    QMimeData* createMimeDataFromSelection() const override;

private:
    void tryPage();
    void decided(const PageExchange::PageAnswer& answer, bool lasting);
    void present(const PageExchange::Shown& page);
    // Reads the page in, and looks up its fonts and lays it out in steps of their own; the notice at once.
    void readIn(const PageExchange::Shown& page);
    void nextStep();
    // Lays out the page read in, and shows it unless reading and layout cost more than kWindowGuard.
    void layOut();
    // What follows a page's showing: the wait for pictures' sizes still to come, and a trial at a size the
    // view took meanwhile.
    void presented();
    PageExchange::Shown notice() const;
    void sizesLearned();
    void trySizesOnce();
    void followSize();
    // The viewport's size without scroll bars, as a trial is asked for it, and the width a vertical bar
    // takes of it.
    QSize area() const;
    int barWidth() const;
    // Whether what shows fits without a vertical scroll bar, as its trial judges it.
    bool shownFits() const;

    WebDocument* m_document;
    PageTrialChild* m_trial;
    PagePictures* m_pictures;
    // The page last given, as it was last tried.
    std::optional<PageExchange::Request> m_page;
    std::optional<PageExchange::Shown> m_shown;
    // Whether what shows was decided for good: not a notice for a helper that was lost.
    bool m_lasting = true;
    bool m_showing = false;
    // Between reading a page in and laying it out: its fonts being looked up, and what the reading cost.
    QTimer m_layoutStep;
    // The page's own letters where the view draws others (FontChoices).
    FontChoices::StandIns m_standIns;
    std::optional<FontLookups> m_fonts;
    std::chrono::microseconds m_readingWork{0};
    // A page whose pictures' sizes are being learned before it shows.
    std::optional<PageExchange::Shown> m_held;
    QTimer m_sizesWait;
    // Until a page shown without some pictures' sizes is tried again; the view widths it was.
    QTimer m_lateSizes;
    QSet<int> m_sizesTried;
    QTimer m_retry;
    int m_retryMs = kRetryMs;
};

} // namespace brv
