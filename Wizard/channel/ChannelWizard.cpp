/*
 * Drives the channel wizard on a cWizardEngine. Start adds the kPanels entries that the mode and
 * the welcome setting allow, and routes the engine's Next and Previous hooks into this class. The
 * before hooks check a panel and redirect or stop a move through target and cancel; the after
 * hooks tidy texts and set the buttons and the highlighted step. One MediaItem panel serves every
 * media row: m_currentItem walks the rows, and moves that stay on it are cancelled after the next
 * row is shown. Finish writes the channel and its items in one transaction.
 */
#include "ChannelWizard.h"

#include "MediaTexts.h"
#include "Prompter.h"
#include "Registry.h"
#include "Standard_Functions.h"
#include "store/DbConnection.h"

#include <QDir>
#include <QFile>

namespace brv {

namespace {

const QString kWelcomeIntro = QStringLiteral(
    "Welcome to the Brisvane Channel Wizard. Simply by clicking 'Next' you will be walked through the steps "
    "that create or modify an Brisvane Channel (you may also click 'Previous' to go back to the previous "
    "screen). Your progress through the Wizard will be reflected in the progress bar above.");

struct PanelInfo {
    PanelKey Key;
    const char* Name;
    const char* Tag;
};
// addPanel indexes this table by int(key), so each entry must sit at its key's value; MediaItem
// repeats Describe Media's tag but never gets a step of its own.
constexpr PanelInfo kPanels[] = {
    {PanelKey::Welcome, "PanelWelcome", "Welcome"},
    {PanelKey::SelectFolder, "PanelSelectFolder", "Select Folder"},
    {PanelKey::DescribeChannel, "PanelDescribeChannel", "Describe Channel"},
    {PanelKey::MediaList, "PanelMediaList", "Describe Media"},
    {PanelKey::MediaItem, "PanelMediaItem", "Describe Media"},
    {PanelKey::InviteSubscribers, "PanelInviteSubscribers", "Invite Subscribers"},
    {PanelKey::PersonalizeInvitation, "PanelPersonalizeInvitation", "Personalize Invitation"},
};

} // namespace

ChannelWizard::ChannelWizard(ChannelWizardSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)),
      m_data({*m_settings.Conn, m_settings.MiscPath, m_settings.DebugMode}, m_state, m_media, m_subscribers),
      m_templates(m_settings.MiscPath) {}

void ChannelWizard::addPanel(PanelKey key, const QString& tag, bool step) {
    const PanelInfo& info = kPanels[int(key)];
    m_wiz->AddPanel({QString::fromLatin1(info.Name), tag}, qint32(key));
    // Steps are numbered in the order they are added, so with no welcome and no folder panel the
    // first step reads "1. Describe Channel".
    if (step)
        m_steps << QString::number(m_steps.size() + 1) + QStringLiteral(". ") + tag;
}

void ChannelWizard::Start(qint32 nFolderKey, ChannelWizardMode mode) {
    // A restart drops the earlier engine with its panels and hooks, so every run starts from fresh
    // panel numbers.
    delete m_wiz;
    m_wiz = new cWizardEngine(this);
    m_mode = mode;
    m_state.FolderKey = nFolderKey;
    m_steps.clear();
    for (const PanelInfo& info : kPanels) {
        if (info.Key == PanelKey::Welcome && !m_settings.ShowWelcome)
            continue;
        if (info.Key == PanelKey::SelectFolder && mode != ChannelWizardMode::ModeSelectFolder)
            continue;
        addPanel(info.Key, QString::fromLatin1(info.Tag), info.Key != PanelKey::MediaItem);
    }
    m_highlighted = 0;
    // In select-folder mode there is no folder yet; its channel loads in leaveSelectFolder once a
    // folder is prepared.
    if (mode != ChannelWizardMode::ModeSelectFolder)
        m_data.LoadChannel(m_settings.Connect);
    m_wiz->BeforeNext = [this](qint32 current, const QString&, bool& cancel, qint32& target) {
        beforeNext(current, cancel, target);
    };
    m_wiz->AfterNext = [this](qint32 current, const QString&) { afterNext(current); };
    m_wiz->BeforePrevious = [this](qint32 current, const QString&, bool& cancel, qint32& target) {
        beforePrevious(current, cancel, target);
    };
    m_wiz->AfterPrevious = [this](qint32 current, const QString&) { afterPrevious(current); };
    connect(m_wiz, &cWizardEngine::stateChanged, this, &ChannelWizard::changed);
    m_wiz->FinishEnabledOnAllPanels = false;
    m_wiz->StartWizard();
}

QString ChannelWizard::WelcomeText() const {
    const QString sender = QLatin1Char('\'') + m_settings.SenderAddress + QLatin1Char('\'');
    const QString invite =
        QStringLiteral("Personalize Invitation - (optionally) edit the invitation text before it is sent. "
                       "(If a Subscriber's invitation is blocked by their mail filter, they should add ") +
        sender + QStringLiteral(" to their approved senders list.)");
    QStringList steps = {QStringLiteral("Welcome - this screen (the checkbox below disables this screen).")};
    if (m_mode == ChannelWizardMode::ModeSelectFolder)
        steps << QStringLiteral(
            "Select the folder - pick the folder containing the files you want Netcast. The folder becomes "
            "the Channel; the files its media.");
    steps << QStringLiteral("Describe the Channel - (optionally) give the Channel a title and description")
          << QStringLiteral("Describe the media - (optionally) give each media item a title and description")
          << QStringLiteral("Invite Subscribers - enter email addresses (or select from the address book) of "
                            "those you want to subscribe to this Channel.")
          << invite;
    QString text = kWelcomeIntro;
    // Steps are numbered from 1 with a blank line before each, so the invitation step is 5 in
    // given-folder mode and 6 in select-folder mode.
    for (int i = 0; i < steps.size(); ++i)
        text += QStringLiteral("\r\n\r\n%1. ").arg(i + 1) + steps.at(i);
    return text + QStringLiteral("\r\n\r\n");
}

qint32 ChannelWizard::numberOf(PanelKey key) const {
    return m_wiz->PanelKeys.GetPanelIndex(qint32(key));
}

PanelKey ChannelWizard::keyOf(qint32 number) const {
    return PanelKey(m_wiz->PanelKeys.GetPanelKey(number));
}

PanelKey ChannelWizard::CurrentKey() const {
    return keyOf(m_wiz->CurrentPanelNbr());
}

// Every panel but MediaItem has a step, so up to Media List the highlight is the panel number less
// one, the item panel shares Media List's step, and later panels sit one further back. With
// Welcome shown and no folder panel, Invite Subscribers as panel 5 gives 3, the fourth step.
void ChannelWizard::highlightFor(PanelKey key) {
    const qint32 number = numberOf(key);
    if (key <= PanelKey::MediaList)
        m_highlighted = number - 1;
    else if (key == PanelKey::MediaItem)
        m_highlighted = numberOf(PanelKey::MediaList) - 1;
    else
        m_highlighted = number - 2;
}

void ChannelWizard::message(const QString& text, const QString& title) const {
    Prompter::current().message(text, Prompter::OkOnly, Prompter::Exclamation, title);
}

void ChannelWizard::Next() {
    m_wiz->Next();
    emit changed();
}

void ChannelWizard::Previous() {
    m_wiz->Previous();
    emit changed();
}

void ChannelWizard::SkipAll() {
    // The flag is true only while GotoPanel runs, so only hooks called from inside that call see
    // it; leaveItemPanel then sends the move to Invite Subscribers.
    m_skipAll = true;
    m_viewAll = false;
    m_wiz->GotoPanel(numberOf(PanelKey::InviteSubscribers));
    m_skipAll = false;
    emit changed();
}

void ChannelWizard::ViewAll() {
    // As in SkipAll, the flag is up only during GotoPanel, and it makes leaveItemPanel return to
    // the media list.
    m_viewAll = true;
    m_skipAll = false;
    m_wiz->GotoPanel(numberOf(PanelKey::MediaList));
    m_viewAll = false;
    emit changed();
}

void ChannelWizard::beforeNext(qint32 current, bool& cancel, qint32& target) {
    switch (keyOf(current)) {
    case PanelKey::SelectFolder:
        cancel = !leaveSelectFolder();
        break;
    case PanelKey::DescribeChannel:
        // A blank title stops the move; m_allItemsVisited is cleared either way, so the next pass
        // through the media list walks the items again.
        if (m_state.Title.trimmed().isEmpty()) {
            message(QStringLiteral("You must enter a title for this channel."),
                    QStringLiteral("MISSING TITLE"));
            cancel = true;
        }
        m_allItemsVisited = false;
        break;
    case PanelKey::MediaList:
        // With no rows, or with every item already walked, Next from the list jumps over the item
        // panel.
        if (m_media.rowCount() == 0 || m_allItemsVisited)
            target = numberOf(PanelKey::InviteSubscribers);
        break;
    case PanelKey::MediaItem:
        leaveItemPanel(cancel, target);
        break;
    case PanelKey::InviteSubscribers: {
        const QString ask = QStringLiteral("Add Subscribers?");
        // Pending typed or selected addresses are offered once before leaving; declining the typed
        // ones clears them.
        if (!TypedAddresses.trimmed().isEmpty()) {
            if (Prompter::current().message(
                    QStringLiteral(
                        "Do you want to add the address(es) you have entered to the subscriber list?"),
                    Prompter::YesNo, Prompter::Exclamation, ask) == Prompter::Yes)
                InviteTyped();
            else
                TypedAddresses.clear();
        }
        if (m_subscribers.IsAddySelected(AddressBookSelection) &&
            Prompter::current().message(
                QStringLiteral("Do you want to add the addresses you have selected to the subscriber list?"),
                Prompter::YesNo, Prompter::Exclamation, ask) == Prompter::Yes)
            InviteSelected();
        m_allItemsVisited = false;
        m_finishShown = true;
        break;
    }
    default:
        break;
    }
}

bool ChannelWizard::leaveSelectFolder() {
    if (FolderPath.trimmed().isEmpty()) {
        message(QStringLiteral("You must select a folder to Netcast."), QStringLiteral("NO FOLDER SELECTED"));
        return false;
    }
    if (!FolderExists(FolderPath)) {
        message(QStringLiteral("The folder you have specified does not exist."),
                QStringLiteral("FOLDER DOES NOT EXIST"));
        return false;
    }
    m_state.FolderPath = FolderPath;
    // FolderIsNew is reset before the call because PrepareFolder reports through that reference;
    // without a callback, or with a key below 1, the wizard stays on this panel.
    m_state.FolderIsNew = false;
    const qint32 key =
        m_settings.PrepareFolder ? m_settings.PrepareFolder(m_state.FolderPath, m_state.FolderIsNew) : 0;
    if (key < 1)
        return false;
    m_state.FolderKey = key;
    m_data.LoadChannel(m_settings.Connect);
    return true;
}

void ChannelWizard::leaveItemPanel(bool& cancel, qint32& target) {
    m_highlighted = numberOf(PanelKey::MediaList) - 1;
    SaveDetails(m_currentItem);
    ++m_currentItem;
    // The user's edits are saved before stepping on. With 3 rows, leaving row 1 shows row 2 and
    // cancels the move so the engine stays on this panel; leaving row 2 makes 3, which is past the
    // end, so the move goes to the media list with every item marked visited.
    if (m_currentItem <= m_media.rowCount() - 1 && !m_skipAll && !m_viewAll) {
        ShowDetailsPanel(m_currentItem);
        cancel = true;
        return;
    }
    if (m_skipAll) {
        target = numberOf(PanelKey::InviteSubscribers);
        m_allItemsVisited = false;
    } else if (m_viewAll) {
        target = numberOf(PanelKey::MediaList);
        m_allItemsVisited = false;
    } else {
        target = numberOf(PanelKey::MediaList);
        m_allItemsVisited = true;
    }
}

void ChannelWizard::afterNext(qint32 current) {
    const PanelKey key = keyOf(current);
    highlightFor(key);
    switch (key) {
    case PanelKey::DescribeChannel:
        m_state.Title = CleanTypography(m_state.Title).trimmed();
        m_state.Description = CleanTypography(m_state.Description);
        break;
    case PanelKey::MediaList:
        m_viewAllEnabled = false;
        m_skipAllEnabled = !m_allItemsVisited;
        break;
    case PanelKey::MediaItem:
        m_skipAllEnabled = m_viewAllEnabled = true;
        // No selection starts at the first row. A current item past the last row means the last
        // walk ran off the end, so the walk and the selection restart at row 0; otherwise the walk
        // starts at the row selected in the list.
        if (SelectedRow < 0) {
            m_currentItem = 0;
        } else if (m_currentItem > m_media.rowCount() - 1) {
            SelectedRow = 0;
            m_currentItem = 0;
        } else {
            m_currentItem = SelectedRow;
        }
        ShowDetailsPanel(m_currentItem);
        break;
    case PanelKey::InviteSubscribers:
        m_skipAllEnabled = m_viewAllEnabled = false;
        // The subject is rebuilt from the template on each forward entry, so a new title shows up
        // in it.
        m_state.Subject =
            QString(m_state.SubjectTemplate).replace(QStringLiteral("||CHANNELTITLE||"), m_state.Title);
        break;
    case PanelKey::PersonalizeInvitation:
        // The body is rebuilt from the service's template on each forward entry, which replaces
        // edits made on an earlier visit.
        m_state.Body = EditableBody();
        break;
    default:
        break;
    }
}

void ChannelWizard::beforePrevious(qint32 current, bool& cancel, qint32& target) {
    switch (keyOf(current)) {
    case PanelKey::MediaList:
        // After a full walk, Previous from the list goes back to the last item; otherwise it skips
        // the item panel and goes to Describe Channel.
        if (m_allItemsVisited && m_media.rowCount() > 0) {
            m_currentItem = m_media.rowCount() - 1;
            ShowDetailsPanel(m_currentItem);
            target = numberOf(PanelKey::MediaItem);
        } else {
            target = numberOf(PanelKey::DescribeChannel);
        }
        break;
    case PanelKey::MediaItem:
        SaveDetails(m_currentItem);
        // Stepping back stays on the item panel while rows remain; from row 0 the move goes
        // through and the walk counts as unfinished.
        --m_currentItem;
        if (m_currentItem >= 0) {
            ShowDetailsPanel(m_currentItem);
            cancel = true;
        } else {
            m_allItemsVisited = false;
        }
        break;
    case PanelKey::InviteSubscribers:
        // Back from Invite Subscribers always lands on the list, never on an item.
        target = numberOf(PanelKey::MediaList);
        m_allItemsVisited = false;
        break;
    default:
        break;
    }
}

void ChannelWizard::afterPrevious(qint32 current) {
    const PanelKey key = keyOf(current);
    highlightFor(key);
    switch (key) {
    case PanelKey::SelectFolder:
        // Going back to the folder choice undoes the preparation. The key is cleared even when the
        // undo fails and only a message shows, so leaving the panel again prepares afresh.
        if (m_state.FolderKey > 0) {
            QString error;
            if (!m_data.UndoPreparedFolder(error))
                message(error, QStringLiteral("Brisvane Channel Wizard"));
            m_state.FolderKey = 0;
        }
        break;
    case PanelKey::DescribeChannel:
        m_skipAllEnabled = false;
        break;
    case PanelKey::MediaList:
        m_skipAllEnabled = true;
        m_viewAllEnabled = false;
        break;
    case PanelKey::MediaItem:
        m_finishShown = false;
        m_skipAllEnabled = m_viewAllEnabled = true;
        break;
    case PanelKey::InviteSubscribers:
        m_finishShown = false;
        break;
    default:
        break;
    }
}

void ChannelWizard::ShowDetailsPanel(int nIndex) {
    // Rows keyed 0 are neither shown nor saved. A negative key marks a web item, whose texts are
    // locked.
    if (nIndex < 0 || nIndex >= m_media.rowCount() || m_media.row(nIndex).Key == 0)
        return;
    const MediaRow& row = m_media.row(nIndex);
    m_item.Counter = QStringLiteral("Item %1 of %2").arg(nIndex + 1).arg(m_media.rowCount());
    m_item.Locked = row.Key < 0;
    m_item.Title = row.Title.trimmed();
    // Only for local files: a title equal to the file name, ignoring case, is shown without its
    // extension.
    if (row.Key > 0 && m_item.Title.compare(row.FileName.trimmed(), Qt::CaseInsensitive) == 0)
        m_item.Title = StripExtension(m_item.Title);
    m_item.Description = ChannelData::BreakTagsToCrLf(row.Description.trimmed());
    m_item.Key = row.Key;
    SelectedRow = nIndex;
}

void ChannelWizard::SaveDetails(int nIndex) {
    // The guard matches ShowDetailsPanel, so edits for a row keyed 0 or out of range are dropped.
    if (nIndex < 0 || nIndex >= m_media.rowCount() || m_media.row(nIndex).Key == 0)
        return;
    m_media.SetCell(nIndex, MediaListModel::Title, m_item.Title.trimmed());
    m_media.SetCell(nIndex, MediaListModel::Description, m_item.Description.trimmed());
}

bool ChannelWizard::InviteTyped() {
    QString text = TypedAddresses;
    // InviteTyped may change the text; the box gets back what it leaves there.
    const bool ok = m_subscribers.InviteTyped(text);
    TypedAddresses = text;
    if (!ok)
        message(Subscribers::InvalidAddressMessage, QStringLiteral("PROBLEM"));
    emit changed();
    return ok;
}

void ChannelWizard::InviteSelected() {
    m_subscribers.AddAddresses(AddressBookSelection);
    AddressBookSelection.clear();
    emit changed();
}

void ChannelWizard::UninviteSelected(const QList<int>& rows) {
    m_subscribers.RemoveAddresses(rows);
    emit changed();
}

void ChannelWizard::ChangeToken(TokenType type, const QString& path, qint32 mediaRowKey) {
    m_state.Values.TokenType = type;
    m_state.Values.TokenPath = path;
    // Only a media-item token flags a row; any other kind clears every row's flag.
    if (type == TokenType::TokenMediaItem)
        m_media.SetTokenFlag(m_media.rowOfKey(mediaRowKey));
    else
        m_media.ClearTokenFlags();
    emit changed();
}

QString ChannelWizard::EditableBody() {
    // The user edits the body as the invitation will read: the channel's own values already in it.
    const MarkerList values = {{QStringLiteral("||CHANNELTITLE||"), m_state.Title},
                               {QStringLiteral("||CHANNELDESCRIPTION||"), m_state.Description},
                               {QStringLiteral("||BROADCASTERNAME||"), m_state.Broadcaster},
                               {QStringLiteral("||BROADCASTEREMAIL||"), QString()}};
    return m_templates.ExpandTemplateText(
        ChannelData::BreakTagsToCrLf(
            QString(m_state.BodyTemplate).replace(QStringLiteral("<br />"), QStringLiteral("\r\n"))),
        values);
}

QString ChannelWizard::InvitationHtml(bool edit, const QString& tokenAddress) {
    const InvitationValues values{m_state.Title, m_state.Description, m_state.Broadcaster, tokenAddress,
                                  m_state.Body};
    return InvitationTemplates::BodyPart(m_templates.BuildInvitation(
        QStringLiteral("invitation.tem"), values, edit ? InviteMode::InviteEdit : InviteMode::InvitePreview));
}

bool ChannelWizard::Finish() {
    // Rows are renumbered before they are written, so the saved order is the list's current order.
    m_media.Renumber();
    // The body is the service's own markup with the user's line breaks: it goes back as it is.
    QString message = m_state.Body;
    message.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    QString error;
    bool saved = false;
    {
        // Ended before the box below, which would keep the database from every other program while it shows.
        DbConnection::Transaction transaction(*m_settings.Conn);
        // The steps short-circuit: a failure stops the later writes and the commit, leaving error
        // to explain it.
        saved = transaction.isActive() &&
                m_data.SaveChannelInfo(m_subscribers.InvitationListString(), message, error) &&
                m_data.SaveItemInfo(error) && transaction.commit();
    }
    if (!saved) {
        this->message(QStringLiteral("The channel could not be saved: %1")
                          .arg(error.isEmpty() ? m_settings.Conn->lastError() : error),
                      QStringLiteral("Brisvane Channel Wizard"));
        return false;
    }
    m_cancelled = false;
    emit closeRequested();
    return true;
}

void ChannelWizard::Cancel() {
    // Only the preview file is removed here; Cancelled() stays true, so the caller can see the run
    // ended without a channel.
    QFile::remove(QDir(m_settings.MiscPath).filePath(QStringLiteral("preview.html")));
    m_cancelled = true;
    emit closeRequested();
}

QString ChannelWizard::HelpTopic() const {
    if (!m_wiz || m_wiz->CurrentPanelNbr() < 1)
        return {};
    // The topic is built from the panel key's number, so Describe Channel gives "Tx_ChanWiz_2"
    // whichever panels this run added.
    return QStringLiteral("Tx_ChanWiz_") + QString::number(qint32(CurrentKey()));
}

void ChannelWizard::ShowHelp() const {
    ShowHelpTopic(HelpTopic(), m_settings.SiteBase);
}

void ChannelWizard::SetDontShow(bool checked) {
    // The registry keeps the inverse of ShowWelcome as "1" or "0"; the change shows from the next
    // Start, where the panels are added.
    m_settings.ShowWelcome = !checked;
    SetKeyValue(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("HideWizWelcome"),
                checked ? QStringLiteral("1") : QStringLiteral("0"), REG_SZ);
}

} // namespace brv
