#pragma once

#include <QTextBrowser>
#include <QUrl>

namespace brv {

class WebResources;

// An invitation as its mail will look: the service's style sheet applied and pictures from the web shown
// once they have arrived; nothing it names is read from this computer. The window never waits for them.
class InvitationView : public QTextBrowser {
    Q_OBJECT
public:
    InvitationView(WebResources& web, const QUrl& styleSheet, QWidget* parent = nullptr);

    void showInvitation(const QString& html);

private:
    void render();

    WebResources& m_web;
    QUrl m_styleSheet;
    QString m_html;
};

} // namespace brv
