#pragma once

#include "HelperSession.h"
#include "PageTrialServer.h"

#include <QByteArray>
#include <QCache>
#include <QObject>
#include <QSet>
#include <chrono>
#include <optional>

namespace brv {

// A view's page helper (BRV_Tx_Page in the program folder), asked without waiting for it: pages to try
// before the view shows them, and the pictures they name to read. The helper is started with the first
// request and kept for the next ones; a page waiting goes before a picture. A page is shown as the helper
// rebuilt and laid it out, or gives way to WebDocument::UnshownPageNotice when the helper refuses it, runs
// out of memory, crashes or answers nonsense, or the window refuses it. Those verdicts are kept, so a page
// asked for again is not tried again; a helper that was lost (it never got ready, or passed the wall-clock
// backstop) decides the notice for now only, and the page is tried again when next asked for. Used on one
// thread.
class PageTrialChild : public QObject {
    Q_OBJECT
public:
    // The wall-clock backstops of a page and a picture: far beyond what the helper's own processor time
    // allows, they only end a helper that is lost.
    static constexpr std::chrono::milliseconds kPageBackstop{30'000};
    static constexpr std::chrono::milliseconds kPictureBackstop{60'000};

    explicit PageTrialChild(QObject* parent = nullptr);

    // Asks for the page to be tried; decided() tells what to show. A request made while the helper is busy
    // waits, and takes the place of any other page waiting.
    void request(const PageExchange::Request& page);
    // Asks for a picture to be read; pictureRead() follows. One at a time: a picture asked for while one is
    // waiting or being read takes the place of the waiting one.
    void read(const PageExchange::PictureRequest& picture);
    // The window found the page dearer to lay out than its trial did: from now on it is refused at the
    // view's width of that request, whatever the view's height or the pictures' sizes.
    void refuse(const PageExchange::Request& page);
    bool reading() const { return m_waitingPicture.has_value() || m_onTrial == OnTrial::Picture; }

    // The helper program; tests point it elsewhere, an empty text restores the one in the program folder.
    static QString Program();
    static void SetProgram(const QString& program);
    // The backstops of every child; tests shorten them, zero restores them.
    static void SetBackstop(std::chrono::milliseconds backstop);

signals:
    // What the view shows for the page last asked for: the page as the helper laid it out, or nothing for
    // the notice. A verdict that does not last came from a helper that was lost.
    void decided(const PageExchange::PageAnswer& page, bool lasting);
    // The picture read, or nothing when it could not be.
    void pictureRead(const std::optional<PageExchange::Picture>& picture);

private:
    enum class OnTrial { Nothing, Page, Picture };
    // A page as it goes to the helper, and the key its verdict is kept by.
    struct EncodedPage {
        PageExchange::Request page;
        QByteArray encoded;
        QByteArray key;
    };

    void next();
    void readAnswer(const QByteArray& answer);
    void helperFailed(HelperSession::Failure failure);
    void settlePage(const PageExchange::PageAnswer& answer, bool lasting);
    std::chrono::milliseconds backstop(std::chrono::milliseconds normal) const;

    HelperSession* m_helper;
    OnTrial m_onTrial = OnTrial::Nothing;
    PageExchange::Request m_pageOnTrial;
    QByteArray m_onTrialKey;
    PageExchange::PictureRequest m_pictureOnTrial;
    std::optional<EncodedPage> m_waitingPage;
    std::optional<PageExchange::PictureRequest> m_waitingPicture;
    QByteArray m_latestKey;
    // Lasting verdicts by page, style sheet, font, view size and pictures' sizes.
    QCache<QByteArray, PageExchange::PageAnswer> m_verdicts;
    // Pages the window refused, by page, style sheet, font and view width.
    QSet<QByteArray> m_refused;
};

} // namespace brv
