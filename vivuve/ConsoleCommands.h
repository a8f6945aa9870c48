#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace brv {

// The console's toolbar buttons, by their place on the toolbar (from 1).
enum class ToolbarButton {
    New = 1,
    Modify = 2,
    Remove = 3,
    ChangeFolder = 5,
    Subscribers = 7,
    Ratings = 8,
    Web = 10,
    Start = 11,
    MyChannels = 12,
    MySubscriptions = 13,
    ViewAsSubscriber = 14,
    Help = 16,
    Close = 18,
};

struct ToolbarEntry {
    int index = 0;
    // Empty for a separator.
    QString caption;
    QString tooltip;
    // Shown when the button needs a selected channel and none is; empty when it needs none.
    QString needsSelection;
    bool isSeparator() const { return caption.isEmpty(); }
    // Blanks become line breaks, then "_" becomes a blank: "Change Folder" takes two lines.
    QString displayCaption() const;
};

// The selected channel.
struct ChannelSelection {
    qint32 key = 0;
    QString path;
};

// What the toolbar's buttons and the list's double-clicks do, apart from the window: the wizard started with
// its switches, the service's pages opened in the browser, the move of a channel.
class ConsoleCommands {
public:
    struct Hooks {
        // Moves the selected channel to another folder.
        std::function<void(const ChannelSelection&)> moveChannel;
        std::function<void()> close;
    };

    // webBase is the scheme and host of the service; sessionKey is read when a page is opened.
    ConsoleCommands(QString webBase, std::function<qint32()> sessionKey, Hooks hooks);

    static const QList<ToolbarEntry>& Toolbar();
    static const ToolbarEntry* Entry(int index);
    // The buttons that need channels in the list, in the order they are switched.
    static QList<int> ChannelButtons();

    // Runs the button; a button that needs a selection and has none shows why and does nothing else.
    void Run(int index, const std::optional<ChannelSelection>& selection);

    // Starts the wizard from the program folder with the arguments, without waiting. False when the
    // wizard's program is missing (nothing is said then) or does not start.
    static bool StartChannelWiz(const QStringList& arguments);
    static bool DeleteChannel(qint32 folderKey);
    static QString WizardProgram();

    QUrl PageUrl(const QString& path) const;
    // "/brv/txredir.asp?t=" with the page's letters, the session and the folder key.
    QUrl ChannelPageUrl(const QString& letters, qint32 folderKey) const;

private:
    void removeChannel(const ChannelSelection& selection);

    QString m_webBase;
    std::function<qint32()> m_sessionKey;
    Hooks m_hooks;
};

} // namespace brv
