#pragma once

#include "PageTrialServer.h"

#include <QByteArray>
#include <QCache>
#include <QObject>
#include <optional>

namespace brv {

class HelperSession;

// Tries pages from the service in the page helper (BRV_Tx_Page in the program folder) before a window shows
// them, without waiting for it: the helper is started with the first page and kept for the next ones. A page
// whose trial ends within the deadline is shown as the helper rebuilt it; one that runs over, or whose helper
// crashes, runs out of memory or answers nonsense, gives way to WebDocument::UnshownPageNotice, and its
// helper is ended. Verdicts are kept, so a page asked for again is not tried again. Used on one thread.
class PageTrialChild : public QObject {
    Q_OBJECT
public:
    // The wall-clock time a page may take in the helper.
    static constexpr int kDeadlineMs = 1000;

    explicit PageTrialChild(QObject* parent = nullptr);

    // Asks for the page to be tried; decided() tells what to show. A request made while a page is on trial
    // waits for it, and takes the place of any other waiting.
    void request(const PageExchange::Request& page);

    // The helper program; tests point it elsewhere, an empty text restores the one in the program folder.
    static QString Program();
    static void SetProgram(const QString& program);

signals:
    // What the view shows for the page last asked for: the rebuilt page and style sheet, or the notice.
    void decided(const QString& html, const QString& styleSheet);

private:
    void readAnswer(const QByteArray& answer);
    void trial(const QByteArray& encoded);
    void settle(const std::optional<PageExchange::Shown>& shown, bool tried);
    void decide(const std::optional<PageExchange::Shown>& shown);

    HelperSession* m_helper;
    // Requests as they go to the helper.
    QByteArray m_onTrialKey;
    std::optional<QByteArray> m_waiting;
    QByteArray m_latestKey;
    // Verdicts by page, style sheet, font and view size.
    QCache<QByteArray, std::optional<PageExchange::Shown>> m_verdicts;
};

} // namespace brv
