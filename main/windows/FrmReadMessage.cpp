/*
 * Shows one message read-only and reports which button closed it. The constructor builds date,
 * subject, body and an optional link from the shared cTxMessage. finish() stores the answer and
 * accepts; the caller reads readResult() after exec and acts on it. askDelete confirms first, and
 * a "No" closes the window with Closed, the same as the close box.
 */
#include "FrmReadMessage.h"

#include "DialogLook.h"
#include "Prompter.h"
#include "ServicePages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brv {

FrmReadMessage::FrmReadMessage(std::shared_ptr<cTxMessage> message, QWidget* parent)
    : QDialog(parent), m_message(std::move(message)) {
    setObjectName(QStringLiteral("FrmReadMessage"));
    ApplyDialogLook(*this, QStringLiteral("Brisvane Message"), 7200, 5400);
    auto* layout = new QVBoxLayout(this);
    auto* date = new QLabel(QStringLiteral("Date: ") + m_message->dateText(), this);
    date->setObjectName(QStringLiteral("LblDate"));
    auto* subject = new QLabel(QStringLiteral("Subject: ") + m_message->subject.trimmed(), this);
    subject->setObjectName(QStringLiteral("LblSubject"));
    // The service's subject shows as it stands, never as HTML that could name files of this computer.
    subject->setTextFormat(Qt::PlainText);
    auto* text = new QPlainTextEdit(m_message->Message, this);
    text->setObjectName(QStringLiteral("txtmessage"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    // The link shows the message's caption and opens its URL. It is hidden when the message has no
    // URL.
    QLabel* link = MakeLinkLabel(QStringLiteral("LblURL"), m_message->URLCaption, this);
    link->setVisible(!m_message->URL.isEmpty());
    layout->addWidget(date);
    layout->addWidget(subject);
    layout->addWidget(text);
    layout->addWidget(link);

    auto* buttons = new QHBoxLayout;
    QPushButton* unread = MakeButton(QStringLiteral("&Mark as Unread"), QStringLiteral("CmdUnread"), this);
    QPushButton* remove = MakeButton(QStringLiteral("&Delete"), QStringLiteral("CmdDelete"), this);
    QPushButton* save = MakeButton(QStringLiteral("&Save"), QStringLiteral("CmdSave"), this);
    buttons->addWidget(unread);
    buttons->addStretch();
    buttons->addWidget(remove);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    // Save and Mark as Unread close at once. Only Delete asks first.
    connect(save, &QPushButton::clicked, this, [this] { finish(ReadMessageResult::Save); });
    connect(unread, &QPushButton::clicked, this, [this] { finish(ReadMessageResult::MarkUnread); });
    connect(remove, &QPushButton::clicked, this, &FrmReadMessage::askDelete);
    connect(link, &QLabel::linkActivated, this, [this, link] {
        ServicePages::OpenUrl(m_message->URL);
        MarkLinkVisited(*link);
    });
    FitAndCenter(*this);
}

void FrmReadMessage::finish(ReadMessageResult result) {
    // Stored before accept() so readResult() already holds it when exec returns.
    m_result = result;
    accept();
}

void FrmReadMessage::askDelete() {
    const Prompter::Answer answer = Prompter::current().message(
        QStringLiteral(
            "Are you sure you want to delete this message? If you click 'Yes', the message will be "
            "deleted when you exit the Transmitter."),
        Prompter::YesNo, Prompter::Exclamation, QStringLiteral("DELETE MESSAGE?"));
    // Either answer closes the reader. The prompt's wording matches the caller, which only drops
    // the message from its list and leaves the rest to ApplyReadResult.
    finish(answer == Prompter::Yes ? ReadMessageResult::Delete : ReadMessageResult::Closed);
}

} // namespace brv
