#pragma once

#include <QString>

namespace brv {

class cTxMessageList;

// The link beside the status line: a waiting message or an available update.
struct StatusLink {
    bool Visible = false;
    QString Text;
    // The key of the one immediate message it opens; 0 opens the message center or the update check.
    int MessageKey = 0;

    // With messages waiting the list is reloaded to find them.
    static StatusLink For(bool updateAvailable, bool messagesWaiting, cTxMessageList& messages);
};

} // namespace brv
