#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace brv {

class DbConnection;
class ServerClient;

// The new-media and folder-change alerts: what the detector has collected is shown as a bubble, repeated
// while it is pending, and the bubble's answers start the wizard, drop the keys or put the alert off.
// Runs inside the supervision tick on the values its last reads brought; never waits for a server.
class NewMediaAlerts {
public:
    enum Answer {
        MediaModify = 1,
        MediaSkip = 2,
        MediaRemind = 3,
        MediaTimedOut = 4,
        MediaSkipAll = 6,
        FolderModify = 21,
        FolderRemind = 23,
        FolderTimedOut = 24,
    };
    static constexpr int HoldBackSeconds = 30;
    static constexpr int FolderTimeoutMs = 20000;
    static constexpr int NameLength = 42;
    static inline const QString WizardWindowTitle = QStringLiteral("Brisvane New Media Wizard");

    // Starts the wizard with the arguments; true when its process started.
    using WizardStarter = std::function<bool(const QStringList& arguments)>;

    NewMediaAlerts(ServerClient& detector, ServerClient& bubble, DbConnection& conn, QString siteHost);

    void setWizardStarter(WizardStarter starter) { m_startWizard = std::move(starter); }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setTiming(int tickMs, int repeatMs, int newMediaTimeoutMs);

    // The end of a tick once the quiet period is over and no bubble is on screen.
    void AlertStep();
    void ShowNewItemAlert(int nNewMedia);
    void ReactToBubbleClick(int nAction);
    // Drops the keys whose Files row or file is gone.
    void PruneNewItems();

    bool newMediaSnoozed() const { return m_newMediaSnoozed; }
    bool folderSnoozed() const { return m_folderSnoozed; }

private:
    int repeatTicks(int periodMs) const { return periodMs / m_tickMs; }
    bool counts(int key, const QString& name);
    void showBubble(int style, const QString& title, const QString& text, int timeoutMs);
    // Hands the keys, newest first, to the wizard; they leave the detector's list only once it started.
    void startWizardOn(const QString& member, const QString& remove, const QString& option);

    struct HeldBack {
        int key;
        QDateTime since;
    };

    ServerClient& m_detector;
    ServerClient& m_bubble;
    DbConnection& m_conn;
    QString m_siteHost;
    WizardStarter m_startWizard;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    int m_tickMs = 500;
    int m_newMediaAlertCount = 300000;
    int m_folderAlertCount = 300000;
    int m_newMediaTimeoutMs = 30000;
    int m_newMediaAlertCounter = 0;
    int m_folderAlertCounter = 0;
    bool m_newMediaSnoozed = false;
    bool m_folderSnoozed = false;
    QList<HeldBack> m_holdBack;
};

// Whether the Files row of the key exists and its Path names an existing file.
bool FileKeyExists(DbConnection& conn, int key);
// The Files row's name, upper-cased and trimmed; empty while the row does not exist.
QString FileNameOf(DbConnection& conn, int key);
// At most n characters: the middle of a longer text becomes "..." or "..".
QString AbbreviateText(const QString& text, int n);

} // namespace brv
