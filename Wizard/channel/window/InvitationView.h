#pragma once

#include "ServicePageView.h"
#include "index/BRV_ContentIndex.h"

#include <QUrl>

namespace brv {

class WebResources;

// An invitation as its mail will look: the service's style sheet applied and pictures from the web shown
// once they have arrived; nothing it names is read from this computer. The window never waits for them.
class InvitationView : public ServicePageView {
    Q_OBJECT
public:
    InvitationView(WebResources& web, const QUrl& styleSheet, QWidget* parent = nullptr);

    // Takes the channel's representative image afresh. An image on the web comes like the page's other
    // pictures; an image file of this computer is read here, and only its picture is handed to the page.
    void setToken(TokenType type, const QString& path);
    // What stands for the representative image in the page: its web address, or the address this view made
    // for its picture; empty without a picture.
    const QString& tokenAddress() const { return m_tokenAddress; }
    void showInvitation(const QString& html);

private:
    void render();

    WebResources& m_web;
    QUrl m_styleSheet;
    QString m_html;
    QString m_tokenAddress;
};

} // namespace brv
