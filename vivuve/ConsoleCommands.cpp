/*
 * Holds the console toolbar's fixed entries and carries out each one. Run looks the entry up by
 * index, ignores separators and shows the entry's message when it needs a selected channel and
 * none is given. It then starts the channel wizard, opens a web page that carries the session key,
 * shows help, or calls the move and close hooks that the console supplied.
 */
#include "ConsoleCommands.h"

#include "ProgramFolder.h"
#include "Prompter.h"
#include "Standard_Functions.h"
#include "UrlOpener.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

namespace brv {

namespace {

const QString kSiteName = QStringLiteral("Brisvane");
const QString kSelectToContinue = QStringLiteral("You must select a Channel to continue.");

QList<ToolbarEntry> makeToolbar() {
    // A separator has only its index: caption, tooltip and selection message are empty.
    const auto separator = [](int index) { return ToolbarEntry{index, {}, {}, {}}; };
    return {
        {1, "New", "Create a new Channel", {}},
        {2, "Modify", "Run the Channel Wizard to modify the selected Channel",
         "You must select a Channel to modify."},
        {3, "Remove", "Stop Netcasting the selected Channel.", "You must select a Channel to remove."},
        separator(4),
        {5, "Change Folder", "Change the selected Channel's folder",
         "You must select a Channel to change its folder."},
        separator(6),
        {7, "Subscribers", "Go to the subscriber management page for the selected Channel",
         kSelectToContinue},
        {8, "Ratings", "Go to the ratings page for the selected Channel", kSelectToContinue},
        separator(9),
        {10, "Web", "Use the tools on the Brisvane web site", {}},
        {11, "Start...", "Go to your Start page", {}},
        {12, "My_Channels...", "Go to the 'My Channels' page on " + kSiteName, {}},
        {13, "My_Subscriptions...", "Go to the 'My Subscriptions' page on " + kSiteName, {}},
        {14, "View_as_subscriber", "Go to the 'Subscription' page on " + kSiteName, kSelectToContinue},
        separator(15),
        {16, "Help", "Get some help", {}},
        separator(17),
        {18, "Close", "Close this window.", {}},
    };
}

} // namespace

// Example: "Change Folder" becomes "Change" and "Folder" on two lines, and "My_Channels..."
// becomes "My Channels..." on one; spaces are replaced before underscores so that the latter stay
// on one line.
QString ToolbarEntry::displayCaption() const {
    QString text = caption;
    text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

ConsoleCommands::ConsoleCommands(QString webBase, std::function<qint32()> sessionKey, Hooks hooks)
    : m_webBase(std::move(webBase)), m_sessionKey(std::move(sessionKey)), m_hooks(std::move(hooks)) {}

const QList<ToolbarEntry>& ConsoleCommands::Toolbar() {
    // Built on the first call and kept for the program's life, so the pointers Entry returns stay
    // valid.
    static const QList<ToolbarEntry> toolbar = makeToolbar();
    return toolbar;
}

const ToolbarEntry* ConsoleCommands::Entry(int index) {
    for (const ToolbarEntry& entry : Toolbar()) {
        if (entry.index == index)
            return &entry;
    }
    return nullptr;
}

// Each of these indices belongs to an entry that carries a selection message.
QList<int> ConsoleCommands::ChannelButtons() {
    return {14, 8, 7, 2, 3, 5};
}

QString ConsoleCommands::WizardProgram() {
    return ProgramFolder::path() + QStringLiteral("/BRV_Tx_Wizard");
}

bool ConsoleCommands::StartChannelWiz(const QStringList& arguments) {
    const QString program = WizardProgram();
    // With no wizard at its path nothing starts and false is returned; otherwise the process is
    // started detached and outlives the console.
    if (!QFileInfo(program).isFile())
        return false;
    return QProcess::startDetached(program, arguments);
}

bool ConsoleCommands::DeleteChannel(qint32 folderKey) {
    // Removal is left to the wizard, run with /DEL and the folder key; whether it started is the
    // only result.
    return StartChannelWiz({QStringLiteral("/DEL"), QString::number(folderKey)});
}

QUrl ConsoleCommands::PageUrl(const QString& path) const {
    QUrl url(m_webBase);
    url.setPath(path);
    return url;
}

QUrl ConsoleCommands::ChannelPageUrl(const QString& letters, qint32 folderKey) const {
    QUrl url = PageUrl(QStringLiteral("/brv/txredir.asp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), letters);
    // With no session-key source the page is asked for with sess=0; e.g. key 42 and folder 7 for
    // Subscribers give t=sub&sess=42&f=7.
    query.addQueryItem(QStringLiteral("sess"), QString::number(m_sessionKey ? m_sessionKey() : 0));
    query.addQueryItem(QStringLiteral("f"), QString::number(folderKey));
    url.setQuery(query);
    return url;
}

void ConsoleCommands::Run(int index, const std::optional<ChannelSelection>& selection) {
    const ToolbarEntry* entry = Entry(index);
    // Unknown indices and separators do nothing.
    if (!entry || entry->isSeparator())
        return;
    // Only entries with a selection message demand a selection, and the cases below that
    // dereference selection are all such entries.
    if (!entry->needsSelection.isEmpty() && !selection) {
        Prompter::current().message(entry->needsSelection, Prompter::OkOnly, Prompter::Exclamation,
                                    QStringLiteral("No Channel Selected"));
        return;
    }
    switch (static_cast<ToolbarButton>(index)) {
    case ToolbarButton::New:
        StartChannelWiz({QStringLiteral("/BR")});
        break;
    case ToolbarButton::Modify:
        // Modify passes the folder path as the wizard's only argument.
        StartChannelWiz({selection->path});
        break;
    case ToolbarButton::Remove:
        removeChannel(*selection);
        break;
    case ToolbarButton::ChangeFolder:
        if (m_hooks.moveChannel)
            m_hooks.moveChannel(*selection);
        break;
    case ToolbarButton::Subscribers:
        UrlOpener::open(ChannelPageUrl(QStringLiteral("sub"), selection->key));
        break;
    case ToolbarButton::Ratings:
        UrlOpener::open(ChannelPageUrl(QStringLiteral("rat"), selection->key));
        break;
    case ToolbarButton::ViewAsSubscriber:
        UrlOpener::open(ChannelPageUrl(QStringLiteral("chn"), selection->key));
        break;
    case ToolbarButton::Start:
        UrlOpener::open(PageUrl(QStringLiteral("/brv/start.asp")));
        break;
    case ToolbarButton::MyChannels:
        UrlOpener::open(PageUrl(QStringLiteral("/brv/mychannels.asp")));
        break;
    case ToolbarButton::MySubscriptions:
        UrlOpener::open(PageUrl(QStringLiteral("/brv/mysubscriptions.asp")));
        break;
    case ToolbarButton::Help:
        ShowHelpTopic(QStringLiteral("Tx_VivuveMain"), m_webBase);
        break;
    case ToolbarButton::Close:
        if (m_hooks.close)
            m_hooks.close();
        break;
    // Web has no action of its own here.
    case ToolbarButton::Web:
        break;
    }
}

void ConsoleCommands::removeChannel(const ChannelSelection& selection) {
    const auto answer = Prompter::current().message(
        QStringLiteral(
            "Are you sure you want to stop Netcasting this Channel permanently (it cannot be undone)? "
            "Please be patient - it might take a few moments."),
        Prompter::YesNo, Prompter::Question, QStringLiteral("Stop Netcasting?"));
    // Only Yes starts the deletion; any other answer leaves the channel as it is.
    if (answer == Prompter::Yes)
        DeleteChannel(selection.key);
}

} // namespace brv
