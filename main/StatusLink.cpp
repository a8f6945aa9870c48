/*
 * Picks the status link from the update and message flags: hidden when neither is set, an update
 * notice without messages, generic wording unless exactly one message is stored, otherwise that
 * message.
 */
#include "StatusLink.h"

#include "cTxMessageList.h"

namespace brv {

StatusLink StatusLink::For(bool updateAvailable, bool messagesWaiting, cTxMessageList& messages) {
    StatusLink link;
    if (!updateAvailable && !messagesWaiting)
        return link;
    link.Visible = true;
    if (!messagesWaiting) {
        link.Text = QStringLiteral("Update Available");
        return link;
    }
    messages.Load();
    if (messages.CountInDB() != 1) {
        link.Text = QStringLiteral("Messages Waiting");
        return link;
    }
    const int position = messages.FindImmediate();
    // FindImmediate's position is 1-based; outside 1..size, the generic text is used instead.
    if (position < 1 || position > messages.Messages.size()) {
        link.Text = QStringLiteral("Message Waiting");
        return link;
    }
    const auto& message = messages.Messages.at(position - 1);
    link.Text = message->subject.left(20);
    link.MessageKey = message->Key;
    return link;
}

} // namespace brv
