/*
 * Edits the wizard's current Item(). load copies its title, description, counter and key into the
 * controls and picks the preview; store copies the texts back unless the item is locked. A locked
 * item's controls are read-only, and the event filter answers clicks and editing keys on them with
 * a notice instead. Line ends are shown as LF and stored as CR LF.
 */
#include "MediaItemPanel.h"

#include "ChannelWizard.h"
#include "ItemPreview.h"
#include "MediaListPanel.h"
#include "Prompter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace brv {

MediaItemPanel::MediaItemPanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelMediaItem"), parent), m_title(new QLineEdit(this)),
      m_description(new QPlainTextEdit(this)), m_counter(new QLabel(this)), m_fileKey(new QLabel(this)),
      m_preview(new ItemPreview(QStringLiteral("LEAD2"), QStringLiteral("CmdOpenItem2"), this)) {
    auto* intro = new QLabel(
        QStringLiteral(
            "To help Subscribers find media interesting to them, edit a Title and Description for this "
            "item.  To return to the list of all media items, click 'View All'.  To skip the remaining "
            "items and go to the next step in the Channel Wizard, click 'Skip All'.  To edit the Title "
            "and Description of the next item in the list, click 'Next'."),
        this);
    intro->setObjectName(QStringLiteral("Label9"));
    intro->setWordWrap(true);
    m_title->setObjectName(QStringLiteral("TxtItemTitle"));
    m_description->setObjectName(QStringLiteral("TxtItemDescription"));
    // Tab moves on to the next control, as in the one-line boxes; it is never typed into the text.
    m_description->setTabChangesFocus(true);
    m_counter->setObjectName(QStringLiteral("LblCounter"));
    // The key label stays hidden; load still sets it to the item's key.
    m_fileKey->setObjectName(QStringLiteral("lblfilekey"));
    m_fileKey->hide();
    // The filter watches the title, the description and the description's viewport, since mouse
    // presses on the text reach the viewport rather than the edit itself.
    m_title->installEventFilter(this);
    m_description->viewport()->installEventFilter(this);
    m_description->installEventFilter(this);

    auto* fields = new QVBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("Enter a title for this item:"), this));
    fields->addWidget(m_title);
    fields->addWidget(new QLabel(QStringLiteral("Enter a brief description for this item:"), this));
    fields->addWidget(m_description, 1);
    fields->addWidget(m_counter);
    auto* row = new QHBoxLayout;
    row->addLayout(fields, 1);
    row->addWidget(m_preview, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row, 1);
}

void MediaItemPanel::load() {
    const ItemDetails& item = m_wizard.Item();
    m_title->setText(item.Title);
    m_description->setPlainText(
        QString(item.Description).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_title->setReadOnly(item.Locked);
    m_description->setReadOnly(item.Locked);
    m_counter->setText(item.Counter);
    m_fileKey->setText(QString::number(item.Key));
    // A negative key shows a web page on SiteBase numbered by the negated key; for example, key
    // -42 gives m=42. The key is widened to qint64 before negating, so the lowest qint32 value
    // does not overflow.
    if (item.Key < 0)
        m_preview->showWebItem(m_wizard.settings().SiteBase + QStringLiteral("/brv/media.asp?m=") +
                               QString::number(-qint64(item.Key)));
    else
        m_preview->showFile(FilePathByKey(m_wizard, item.Key));
}

void MediaItemPanel::store() {
    ItemDetails& item = m_wizard.Item();
    // A locked item's texts are never written back, so nothing typed can change it.
    if (item.Locked)
        return;
    item.Title = m_title->text();
    item.Description = m_description->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void MediaItemPanel::clearPreview() {
    m_preview->clear();
}

bool MediaItemPanel::eventFilter(QObject* watched, QEvent* event) {
    // Enter and Tab edit nothing: they move on from a web item as from any other.
    const auto movesOn = [](const QKeyEvent* key) {
        // Enter, Tab and Backtab pass through untouched, so focus and moves still work on a locked
        // item.
        return isEnter(key) || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    };
    // A mouse press or any other key counts as an attempt to edit.
    const bool touch = event->type() == QEvent::MouseButtonPress ||
                       (event->type() == QEvent::KeyPress && !movesOn(static_cast<QKeyEvent*>(event)));
    // On a locked item the attempt is swallowed after the notice; an unlocked item goes to the
    // base filter.
    if (touch && m_wizard.Item().Locked) {
        Prompter::current().message(ChannelWizard::ReadOnlyNotice, Prompter::OkOnly, Prompter::Information,
                                    QStringLiteral("Notice"));
        return true;
    }
    return WizardPanel::eventFilter(watched, event);
}

} // namespace brv
