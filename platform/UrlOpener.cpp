/*
 * Checks an address, hands it to the test handler or the desktop, and tells the user through the
 * current Prompter when that fails.
 */
#include "UrlOpener.h"

#include "Prompter.h"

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
    // A set handler replaces the desktop entirely; a refused address has already returned false
    // without any box.
    if (handler() ? handler()(url) : QDesktopServices::openUrl(url))
        return true;
    Prompter::current().message(
        QStringLiteral("The web page %1 could not be opened, because no web browser is set up on this "
                       "computer. Please set up a web browser, or open the address in one yourself.")
            .arg(url.toString()),
        Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("No Web Browser"));
    return false;
}

void UrlOpener::setHandler(Handler h) {
    handler() = std::move(h);
}

} // namespace brv
