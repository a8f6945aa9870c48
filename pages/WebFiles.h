#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QUrl>

namespace brv {

// Files from the web that a window's pages show (pictures, style sheets), fetched in the background: a page
// asks for a file and goes on, and hears when it has come or will not.
class WebFiles : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The file when it has come; otherwise empty, and it is fetched unless it was asked for before.
    virtual QByteArray get(const QUrl& url) = 0;
    // Whether the file is on its way: asked for, and neither come nor failed.
    virtual bool coming(const QUrl& url) const = 0;
    // The files whose bytes the holder (what shows a page) still needs, in place of those it named before.
    // A file that no holder needs any longer may be let go: on its way it is given up (failed), come it
    // makes room for others, and either is fetched again when asked for later. Files never named so are
    // kept while the window is open. A holder that goes first says it needs none.
    virtual void want(const QObject* holder, const QSet<QUrl>& files) = 0;

signals:
    void arrived(const QUrl& url);
    void failed(const QUrl& url);
};

} // namespace brv
