#pragma once

#include <QUrl>
#include <functional>

namespace brv {

// Opens service pages in the user's browser. Only http and https addresses are opened: an address the
// service supplied must never start a local program or open a local file.
class UrlOpener {
public:
    using Handler = std::function<bool(const QUrl&)>;

    // False when the address was refused or could not be handed to the browser. Where no browser takes it,
    // a box names the address, so the user can open it by hand.
    static bool open(const QUrl& url);
    static bool isOpenable(const QUrl& url);
    // Tests record the addresses instead of starting a browser; an empty handler restores the browser.
    static void setHandler(Handler handler);
};

} // namespace brv
