#pragma once

#include "ChannelData.h"
#include "ChannelState.h"
#include "InvitationTemplates.h"
#include "MediaListModel.h"
#include "Subscribers.h"
#include "cWizardEngine.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace brv {

class cConnect;
class DbConnection;

// The channel wizard's panels; a panel's key is its place in this list, whichever panels a run adds.
enum class PanelKey : qint32 {
    Welcome = 0,
    SelectFolder = 1,
    DescribeChannel = 2,
    MediaList = 3,
    MediaItem = 4,
    InviteSubscribers = 5,
    PersonalizeInvitation = 6,
};

// What the channel wizard takes from its program.
struct ChannelWizardSettings {
    DbConnection* Conn = nullptr;
    cConnect* Connect = nullptr;
    QString MiscPath;
    bool DebugMode = false;
    // The scheme and host of the service's pages (help, web items).
    QString SiteBase;
    // The address the service sends invitations from, quoted to the user.
    QString SenderAddress = QStringLiteral("invitations@brisvane.com");
    bool ShowWelcome = true;
    // Prepares a chosen folder for netcasting: its Folders key (not above 0 when that failed, was declined
    // or cancelled); isNew tells whether the row was made now.
    std::function<qint32(const QString& path, bool& isNew)> PrepareFolder;
};

// The text boxes of the item panel and what they show.
struct ItemDetails {
    QString Title;
    QString Description;
    QString Counter;
    // A web item: its texts can only be changed on the service's site.
    bool Locked = false;
    qint32 Key = 0;
};

// The channel wizard without its window: the panels a start mode adds, every Next, Previous, Skip All and
// View All with their checks and skips, the step indicator, Finish and Cancel. The window mirrors this
// state after each call (changed) and hands the user's edits in before it.
class ChannelWizard : public QObject {
    Q_OBJECT
public:
    static inline const QString ReadOnlyNotice = QStringLiteral(
        "Web media items can only be modified on the Brisvane site. Please go to this Channel's page on the "
        "web site to change the title or description of this item.");
    // Shown in place of the invitation while its template has not come from the service, and in the empty
    // message box while the body's has not.
    static inline const QString MissingTemplateNotice = QStringLiteral(
        "The invitation template has not arrived from Brisvane yet, so the invitation cannot be shown here. "
        "The subject and the message below are sent with the channel all the same.");
    static inline const QString MissingBodyNotice =
        QStringLiteral("Brisvane has sent no invitation text yet: type your message here.");

    explicit ChannelWizard(ChannelWizardSettings settings, QObject* parent = nullptr);

    // Adds the mode's panels, loads a given folder's channel and shows the first panel.
    void Start(qint32 nFolderKey, ChannelWizardMode mode);

    void Next();
    void Previous();
    void SkipAll();
    void ViewAll();
    // Saves the channel and its media; false, with the wizard left open and the reason shown, when the
    // database refused.
    bool Finish();
    void Cancel();
    // The service's help topic of the visible panel.
    QString HelpTopic() const;
    void ShowHelp() const;
    // The do-not-show box: written to the settings at once.
    void SetDontShow(bool checked);
    // The Invite button beside the typed addresses; false when an entry was refused.
    bool InviteTyped();
    void InviteSelected();
    void UninviteSelected(const QList<int>& rows);
    // The representative image chosen in the chooser.
    void ChangeToken(TokenType type, const QString& path, qint32 mediaRowKey);

    ChannelState& state() { return m_state; }
    MediaListModel& media() { return m_media; }
    Subscribers& subscribers() { return m_subscribers; }
    ChannelData& data() { return m_data; }
    cWizardEngine& engine() { return *m_wiz; }
    const ChannelWizardSettings& settings() const { return m_settings; }

    PanelKey CurrentKey() const;
    ChannelWizardMode Mode() const { return m_mode; }
    QStringList Steps() const { return m_steps; }
    int HighlightedStep() const { return m_highlighted; }
    QString WelcomeText() const;
    QString Caption() const { return m_wiz->Caption(); }
    bool SkipAllEnabled() const { return m_skipAllEnabled; }
    bool ViewAllEnabled() const { return m_viewAllEnabled; }
    // Finish stands in Next's place from leaving Invite Subscribers forward until going back to it.
    bool FinishShown() const { return m_finishShown; }
    bool AllItemsVisited() const { return m_allItemsVisited; }
    int CurrentItem() const { return m_currentItem; }
    ItemDetails& Item() { return m_item; }
    // The media list's selected row, -1 for none.
    int SelectedRow = -1;
    // The folder chosen on Select Folder.
    QString FolderPath;
    // Addresses typed on Invite Subscribers, and the selected address-book rows.
    QString TypedAddresses;
    QList<int> AddressBookSelection;
    // The invitation being edited, rendered for the editor and for the preview; the representative image
    // goes by the address given, which is the view's to make.
    QString InvitationHtml(bool edit, const QString& tokenAddress);
    InvitationTemplates& Templates() { return m_templates; }
    // Cancelled until Finish.
    bool Cancelled() const { return m_cancelled; }

signals:
    void changed();
    // Finish or Cancel: the window closes.
    void closeRequested();

private:
    qint32 numberOf(PanelKey key) const;
    PanelKey keyOf(qint32 number) const;
    void addPanel(PanelKey key, const QString& tag, bool step);
    void highlightFor(PanelKey key);
    void message(const QString& text, const QString& title) const;
    // The service's body template with its includes and the channel's title, description and broadcaster in
    // it.
    QString EditableBody();

    void beforeNext(qint32 current, bool& cancel, qint32& target);
    void afterNext(qint32 current);
    void beforePrevious(qint32 current, bool& cancel, qint32& target);
    void afterPrevious(qint32 current);
    bool leaveSelectFolder();
    void leaveItemPanel(bool& cancel, qint32& target);
    void ShowDetailsPanel(int nIndex);
    void SaveDetails(int nIndex);

    ChannelWizardSettings m_settings;
    ChannelState m_state;
    MediaListModel m_media;
    Subscribers m_subscribers;
    ChannelData m_data;
    InvitationTemplates m_templates;
    cWizardEngine* m_wiz = nullptr;
    ChannelWizardMode m_mode = ChannelWizardMode::ModeGivenFolder;
    QStringList m_steps;
    int m_highlighted = 0;
    ItemDetails m_item;
    int m_currentItem = 0;
    bool m_allItemsVisited = false;
    bool m_skipAll = false;
    bool m_viewAll = false;
    bool m_skipAllEnabled = false;
    bool m_viewAllEnabled = false;
    bool m_finishShown = false;
    bool m_cancelled = true;
};

} // namespace brv
