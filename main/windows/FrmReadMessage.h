#pragma once

#include "cTxMessage.h"

#include <QDialog>
#include <memory>

namespace brv {

// One message of the service with Save, Delete (asked first) and Mark as Unread. result() says which button
// closed it; the close box leaves ReadMessageResult::Closed.
class FrmReadMessage : public QDialog {
    Q_OBJECT
public:
    explicit FrmReadMessage(std::shared_ptr<cTxMessage> message, QWidget* parent = nullptr);

    ReadMessageResult readResult() const { return m_result; }

private:
    void finish(ReadMessageResult result);
    void askDelete();

    std::shared_ptr<cTxMessage> m_message;
    ReadMessageResult m_result = ReadMessageResult::Closed;
};

} // namespace brv
