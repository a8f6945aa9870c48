#include "UrlOpener.h"

#include <QDesktopServices>

namespace brv {

namespace {

UrlOpener::Handler& handler() {
    static UrlOpener::Handler h;
    return h;
}

} // namespace

bool UrlOpener::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool UrlOpener::open(const QUrl& url) {
    if (!isOpenable(url))
        return false;
    return handler() ? handler()(url) : QDesktopServices::openUrl(url);
}

void UrlOpener::setHandler(Handler h) {
    handler() = std::move(h);
}

} // namespace brv
