#pragma once

#include <QTextDocument>
#include <functional>

namespace brv {

// A document for HTML and style sheets that came from the service. What they name (pictures, style sheets,
// pages) is shown only as it came from the web, over http or https through WebFetch; local paths, file:
// addresses, devices, FIFOs and relative names load nothing, so a page cannot make the window read the
// computer's files.
class WebDocument : public QTextDocument {
    Q_OBJECT
public:
    // The file of a web address once it has arrived; empty until then, or without it.
    using WebSource = std::function<QByteArray(const QUrl&)>;

    explicit WebDocument(WebSource web, QObject* parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    WebSource m_web;
};

} // namespace brv
