/*
 * Turns what the detector lists as new items and folder changes into bubbles shown through the
 * bubble server, and acts on the bubble's answers. AlertStep decides whether each alert is due
 * from tick counters and snooze flags, ShowNewItemAlert counts the files worth naming, and
 * ReactToBubbleClick starts the wizard, drops keys or snoozes. Keys leave the detector's lists by
 * a RemoveNewItem or RemoveFolderChange call together with dropFromList, so the next read and the
 * local copy agree. The hold-back list is shared between ShowNewItemAlert and counts, and delays
 * files without an extension.
 */
#include "NewMediaAlerts.h"

#include "ProgramControl.h"
#include "Prompter.h"
#include "ServerClient.h"
#include "Standard_Functions.h"
#include "store/DbConnection.h"

#include <QFileInfo>
#include <algorithm>

namespace brv {

namespace {

// Names of the detector's two key lists.
const QString kNewItems = QStringLiteral("NewItems");
const QString kFolderChanges = QStringLiteral("FolderChanges");

// One file is named in the text; several get a general text. Both end with the site host.
QString newMediaText(int count, const QString& name, const QString& host) {
    if (count == 1)
        return QStringLiteral("The file ") + name +
               QStringLiteral(
                   " has been added to a folder that the Brisvane Transmitter is Netcasting. Help "
                   "Subscribers choose interesting items by modifying its title and description. If "
                   "you skip it, you can modify it later at ") +
               host;
    return QStringLiteral(
               "Some files have been added to a folder that the Brisvane Transmitter is Netcasting. "
               "Help Subscribers choose interesting items by editing their titles and descriptions. "
               "If you skip them, you can modify them later at ") +
           host;
}

} // namespace

// By default the wizard counts as started when StartProgram returns a process id above 0.
NewMediaAlerts::NewMediaAlerts(ServerClient& detector, ServerClient& bubble, DbConnection& conn,
                               QString siteHost)
    : m_detector(detector), m_bubble(bubble), m_conn(conn), m_siteHost(std::move(siteHost)),
      m_startWizard([](const QStringList& arguments) {
          return StartProgram(ProgramPath(QStringLiteral("BRV_Tx_Wizard")), arguments) > 0;
      }) {}

// The tick is kept at least 1 ms because repeatTicks and ShowNewItemAlert divide by it; one repeat
// period serves both alerts.
void NewMediaAlerts::setTiming(int tickMs, int repeatMs, int newMediaTimeoutMs) {
    m_tickMs = std::max(1, tickMs);
    m_newMediaAlertCount = repeatMs;
    m_folderAlertCount = repeatMs;
    m_newMediaTimeoutMs = newMediaTimeoutMs;
}

void NewMediaAlerts::AlertStep() {
    const int n = int(m_detector.list(kNewItems).size());
    // Setting the counter to the full repeat makes the increment in ShowNewItemAlert reach the due
    // point at once, so while not snoozed the bubble comes at every step; with a 500 ms tick and
    // 300000 ms repeat the counter becomes 600, then 601 ≥ 600.
    if (!m_newMediaSnoozed && n > 0)
        m_newMediaAlertCounter = repeatTicks(m_newMediaAlertCount);
    ShowNewItemAlert(n);
    if (m_detector.list(kFolderChanges).isEmpty())
        return;
    // Unsnoozed, the folder bubble is due at every step; snoozed, it waits for repeatTicks steps,
    // e.g. 600 steps of 500 ms, then the snooze ends.
    bool due = !m_folderSnoozed;
    if (m_folderSnoozed) {
        ++m_folderAlertCounter;
        if (repeatTicks(m_folderAlertCount) <= m_folderAlertCounter) {
            m_folderAlertCounter = 0;
            m_folderSnoozed = false;
            due = true;
        }
    }
    if (due)
        showBubble(
            1, QStringLiteral("Folder Changes Detected!"),
            QStringLiteral("A folder that the Brisvane Transmitter is Netcasting can not be found.  Please "
                           "select 'Modify' to resolve the problem or 'Remind in 5' to be reminded in 5 "
                           "minutes."),
            FolderTimeoutMs);
}

void NewMediaAlerts::ShowNewItemAlert(int nNewMedia) {
    const QList<int> items = m_detector.list(kNewItems);
    // Hold-back entries are pruned to keys still listed, even when nothing is shown.
    m_holdBack.removeIf([&items](const HeldBack& entry) { return !items.contains(entry.key); });
    if (nNewMedia <= 0)
        return;
    ++m_newMediaAlertCounter;
    // While snoozed, the counter grows by one per call and the alert is due only once it reaches
    // the repeat period divided by the tick.
    if (double(m_newMediaAlertCount) / m_tickMs > m_newMediaAlertCounter)
        return;
    m_newMediaSnoozed = false;
    m_newMediaAlertCounter = 0;
    int count = 0;
    QString lastName;
    // The text names the last counted file in list order.
    for (const int key : items) {
        const QString name = FileNameOf(m_conn, key);
        if (name.isEmpty() || !counts(key, name))
            continue;
        ++count;
        lastName = name;
    }
    // Nothing is shown while the wizard window is open or when every file is still held back.
    if (count == 0 || IsFormWindowOpen(WizardWindowTitle))
        return;
    showBubble(0, QStringLiteral("New Media!"),
               newMediaText(count, AbbreviateText(lastName, NameLength), m_siteHost), m_newMediaTimeoutMs);
}

// A name with an extension counts at once. One without counts only once it has been seen for more
// than 30 seconds: first sighting at 10:00:00 records it and returns false, 10:00:30 still gives
// false, and 10:00:31 gives true and removes the entry.
bool NewMediaAlerts::counts(int key, const QString& name) {
    if (!GetExtension(name).isEmpty())
        return true;
    const auto entry = std::find_if(m_holdBack.rbegin(), m_holdBack.rend(),
                                    [key](const HeldBack& held) { return held.key == key; });
    if (entry == m_holdBack.rend()) {
        m_holdBack.append({key, m_now()});
        return false;
    }
    if (entry->since.secsTo(m_now()) <= HoldBackSeconds)
        return false;
    // Converting the reverse iterator: std::next(entry).base() is the forward iterator of the same
    // entry.
    m_holdBack.erase(std::next(entry).base());
    return true;
}

// Style 0 is used for new media and 1 for folder changes; the answer Status is reset to 0 before
// Show.
void NewMediaAlerts::showBubble(int style, const QString& title, const QString& text, int timeoutMs) {
    m_bubble.setValue(QStringLiteral("MessageText"), text);
    m_bubble.setValue(QStringLiteral("style"), style);
    m_bubble.setValue(QStringLiteral("Status"), 0);
    m_bubble.setValue(QStringLiteral("BubbleTitle"), title);
    m_bubble.setValue(QStringLiteral("TimeoutMS"), timeoutMs);
    m_bubble.invoke(QStringLiteral("Show"), {}, ServerClient::CallTimeoutMs);
    // Seen as on screen until a read after the Show says otherwise.
    m_bubble.invalidate();
}

void NewMediaAlerts::ReactToBubbleClick(int nAction) {
    const auto removeNewItem = [this](int key) {
        m_detector.invoke(QStringLiteral("RemoveNewItem"), {key}, ServerClient::CallTimeoutMs);
        m_detector.dropFromList(kNewItems, key);
    };
    switch (nAction) {
    // Modify first drops keys whose files are gone, so the wizard is never given only missing
    // files.
    case MediaModify:
        PruneNewItems();
        if (m_detector.list(kNewItems).isEmpty()) {
            Prompter::current().message(
                QStringLiteral("There are no pending files for the Media Wizard to edit."), Prompter::OkOnly,
                Prompter::Information, QStringLiteral("No Media"));
            return;
        }
        startWizardOn(kNewItems, QStringLiteral("RemoveNewItem"), QStringLiteral("/F"));
        return;
    // Skip drops only the first listed key; the rest stay pending.
    case MediaSkip:
        PruneNewItems();
        if (!m_detector.list(kNewItems).isEmpty())
            removeNewItem(m_detector.list(kNewItems).first());
        return;
    case MediaRemind:
        m_newMediaAlertCounter = 0;
        m_newMediaSnoozed = true;
        PruneNewItems();
        return;
    // A timeout resets the counter but leaves the snooze flag as it was.
    case MediaTimedOut:
        m_newMediaAlertCounter = 0;
        PruneNewItems();
        return;
    case MediaSkipAll: {
        m_newMediaAlertCounter = 0;
        PruneNewItems();
        const QList<int> items = m_detector.list(kNewItems);
        // Removes every listed key, last listed first.
        std::for_each(items.rbegin(), items.rend(), removeNewItem);
        return;
    }
    case FolderModify:
        startWizardOn(kFolderChanges, QStringLiteral("RemoveFolderChange"), QStringLiteral("/FC"));
        return;
    case FolderRemind:
        m_folderAlertCounter = 0;
        m_folderSnoozed = true;
        return;
    case FolderTimedOut:
        m_folderAlertCounter = 0;
        return;
    default:
        return;
    }
}

// Keys go to the wizard in reverse list order, e.g. [4, 7, 9] gives "/F" and "9,7,4".
void NewMediaAlerts::startWizardOn(const QString& member, const QString& remove, const QString& option) {
    const QList<int> items = m_detector.list(member);
    if (items.isEmpty() || !m_detector.isReady())
        return;
    QStringList keys;
    std::for_each(items.rbegin(), items.rend(), [&keys](int key) { keys << QString::number(key); });
    // Keys stay listed when the wizard cannot start, so the alert comes again.
    if (!m_startWizard({option, keys.join(QLatin1Char(','))}))
        return;
    for (auto key = items.rbegin(); key != items.rend(); ++key) {
        m_detector.invoke(remove, {*key}, ServerClient::CallTimeoutMs);
        m_detector.dropFromList(member, *key);
    }
}

// Does nothing while the detector is not ready; the loop walks a copy, so dropping keys does not
// disturb it.
void NewMediaAlerts::PruneNewItems() {
    if (!m_detector.isReady())
        return;
    const QList<int> items = m_detector.list(kNewItems);
    for (auto key = items.rbegin(); key != items.rend(); ++key) {
        if (FileKeyExists(m_conn, *key))
            continue;
        m_detector.invoke(QStringLiteral("RemoveNewItem"), {*key}, ServerClient::CallTimeoutMs);
        m_detector.dropFromList(kNewItems, *key);
    }
}

bool FileKeyExists(DbConnection& conn, int key) {
    QSqlQuery row = conn.query(QStringLiteral("select [key], path from files where [key]=?"), {key});
    if (!row.next())
        return false;
    const QString path = row.value(1).toString().trimmed();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString FileNameOf(DbConnection& conn, int key) {
    QSqlQuery row = conn.query(QStringLiteral("select [key], filename from files where [key]=?"), {key});
    return row.next() ? row.value(1).toString().trimmed().toUpper() : QString();
}

// With n = 40, half is 20, so a longer text keeps its first and last 19 characters around "..": 40
// characters.
QString AbbreviateText(const QString& text, int n) {
    if (text.size() <= n)
        return text;
    const int half = n / 2;
    return text.left(half - 1) + (half % 2 ? QStringLiteral("...") : QStringLiteral("..")) +
           text.right(half - 1);
}

} // namespace brv
