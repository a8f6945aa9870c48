#pragma once

#include "ChangeIndex.h"
#include "OpeningPace.h"
#include "OperationQueue.h"
#include "SemaphoreReader.h"
#include "SendSchedule.h"
#include "cChangedFile.h"
#include "cFolderCheck.h"
#include "store/WizardHolds.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace brv {

class ChangeRecorder;
class KeptRefusals;
class OutboxDelivery;
class DbConnection;
class FileChangeNotification;
class cConnect;
class cExclusionMgr;
class cFolderChanges;
class cNewItems;
class ProgramContext;
class ThumbnailStore;

// The folder-change detector: watches the semaphore folder and every netcast folder, records what changed in
// the shared database and sends the changes to the service 5 s after the last one, and at the latest 30 s
// after the oldest one not sent yet (SendSchedule). Driven by the 100 ms check tick, the one-shot send tick
// and a short one-shot after each change notification, so a change is compared and recorded within
// milliseconds rather than at the next tick.
//
// Nothing found is lost to a failure: records whose statements failed are recorded again at the next ticks,
// and a send that failed is tried again by itself, each time later up to a limit, with a new session; a send
// that only waits for the pace of session openings goes once the pace allows. Every start and every resume
// sends what is still pending from before. While the pending changes are being sent, new ones go on being
// recorded; a quit cuts the send short and leaves its changes pending. A document that another program made
// stale while its tries went on (a wizard kept its folder's channel, or sent and settled it) is built again
// rather than sent, so the service hears each change once.
class Detector : public QObject, public FolderCheckHost, public SemaphoreHost {
    Q_OBJECT
public:
    // registrationOnly: the program was started with "/REG" and ends at its first start.
    explicit Detector(bool registrationOnly = false, QObject* parent = nullptr);
    ~Detector() override;

    // (Re)starts everything: settings, database, exclusion rules, lists, session, watches. False, with the
    // reason, when the detector cannot work. Every start empties the two lists.
    bool StartD(QString* error = nullptr);
    // The next check tick stops the detector.
    void Quit();
    // The connection state the tray program passes on: anything but 1 pauses detection.
    void setCommStatus(int status);
    qint32 ExAlerts() const { return m_exAlerts; }
    void setExAlerts(qint32 value) { m_exAlerts = value; }
    QList<qint32> NewItems() const;
    void RemoveNewItem(qint32 key);
    QList<qint32> FolderChanges() const;
    void RemoveFolderChange(qint32 key);
    qint64 PID() const;

    // Whether a tick or a start is running; a start or a quit asked for meanwhile waits until it is done.
    bool isBusy() const { return m_operations.isBusy(); }
    void whenIdle(std::function<void()> work) { m_operations.run(std::move(work)); }

    // Another program kept an entry in the outbox or let go of one: a send is planned soon, unless one is.
    void OutboxChanged();
    // A wizard gave rows back whose changes wait for the service: they go as the outbox's entries do. The
    // check tick finds such rows by itself too, told or not.
    void RowsReturned() { OutboxChanged(); }
    // How many notices of kept entries the service refused this detector left in the message center.
    int NoticesStored() const;
    // The steady clock by which refused entries rest, the openings of sessions are paced and a change's send
    // is bound; tests step it.
    void setRestClock(std::function<std::chrono::milliseconds()> clock);
    // When this detector may ask for a session again.
    const OpeningPace& openingPace() const { return m_openingPace; }

    // One check round: quit, recovery after an outage, a look at the wizards' holds, the missing-folder
    // check, one wait pass, and a send held back by the pace of openings once the pace allows. A timer runs
    // it every 100 ms, or every second at rest; tests step it.
    void checkTick();
    // Nothing for the check tick to do but look whether a folder went away.
    bool atRest() const;

    // The delay between the last change and its sending (5000 ms).
    void setSendDelay(int milliseconds) { m_schedule.setQuietDelay(std::chrono::milliseconds(milliseconds)); }
    // The wait before the first new try of a failed send, doubled at each failure up to the limit.
    void setRetryDelays(int firstMilliseconds, int limitMilliseconds);

Q_SIGNALS:
    // The detector has stopped after Quit; the program ends.
    void stopped();

private:
    static constexpr int CheckIntervalMs = 100;
    // With every folder in place and nothing left to record, the tick only looks whether a folder went away;
    // changes inside a folder bring the next look forward.
    static constexpr int RestIntervalMs = 1000;

    bool InitDetector(QString* error);
    void LoadDetectorSettings();
    void eventTick();
    void sendTick();
    // A tick while a send of the pending changes waits for the service: changes go on being recorded. False
    // when no such send is out, or this is already being done.
    bool recordBesideSend();
    void recordPending();
    void StopDetector();
    void onChangeOccurred();
    // Writes a file or folder whose name is not text into the error log, the first time it is met.
    void reportNotText(const cChangedFile& change);
    void replaceMonitor();
    void releaseObjects();

    void RegisterWatches();
    QString WatchFolder(qint32 key, bool single) override;
    void RestartWatches() override;
    void TriggerAllFolders();
    void TriggerFolder(qint32 key) override;
    void WriteTriggerFile(const QString& folder) override;
    // How a change index went.
    enum class IndexSend {
        Done,      // it reached the service and was settled, or there was nothing to send
        Failed,    // it did not reach the service, or was not settled
        Withdrawn, // another program made it stale during its tries: it is to be built again
    };
    IndexSend SendContentIndex(ChangeIndexMode mode, qint32 key);
    // Whether the document of that commit still tells what waits: no wizard has kept a channel of its folders
    // since, and its rows are as it described them. dataVersion: the database's when that was last known,
    // brought up to now when it still does, so that the rows are looked at again only after further writes.
    bool stillWanted(const ContentIndexCommit& commit, qint64& dataVersion);
    void SendFolderIndex(qint32 key) override;
    // Sends the whole index of each folder that was asked for and no longer waits for a kept entry. False
    // when one of them did not get through.
    bool sendOwedFolderIndexes();
    // The delivery of the outbox's entries, each tried as its refusals so far allow.
    OutboxDelivery keptDelivery();
    void RestartSendTimer() override;
    void startSendTimer(std::chrono::milliseconds delay);
    // The wrapper holds no session and the pace holds the next opening back.
    bool heldByPace() const;
    // A send held back by the pace goes once the pace allows, or a session opened meanwhile.
    void releaseHeldSend();
    // Rows wizards gave back, or left when they ended, go to the service: a look at the few holds there are,
    // never at the rows.
    void lookAtHolds();
    int TrySession() override;
    // The pictures a document waited for are made: what waited for them goes now.
    void picturesMade();

    DbConnection& db();

    bool m_registrationOnly;
    std::unique_ptr<ProgramContext> m_context;
    // Kept across starts: the tray program starts the detector again at each of its ticks while the service
    // cannot be reached, and no start may ask for a session sooner than the pace allows.
    OpeningPace m_openingPace;
    std::unique_ptr<cConnect> m_conn;
    std::unique_ptr<cExclusionMgr> m_exclusions;
    std::unique_ptr<cNewItems> m_newItems;
    std::unique_ptr<cFolderChanges> m_folderChanges;
    std::unique_ptr<cFolderCheck> m_folderCheck;
    std::unique_ptr<ChangeRecorder> m_recorder;
    std::unique_ptr<KeptRefusals> m_refusals;
    bool m_unheldRowsFreed = false;
    std::function<std::chrono::milliseconds()> m_restClock;
    std::unique_ptr<SemaphoreReader> m_semaphores;
    std::unique_ptr<FileChangeNotification> m_monitor;
    // Watchers replaced while one of their passes still runs; released at the next tick.
    std::vector<std::unique_ptr<FileChangeNotification>> m_retired;

    int m_thumbSize = 75;
    // Pictures are made beside the events, so that no bus call, pause, quit or other folder waits for them.
    std::unique_ptr<ThumbnailStore> m_thumbnails;
    // Pending changes, and the whole folders asked for, that were left out until their pictures are made.
    bool m_changesAwaitPictures = false;
    QSet<qint32> m_foldersAwaitingPictures;
    qint32 m_exAlerts = 0;
    bool m_quit = false;
    bool m_paused = false;
    bool m_previousPaused = false;
    OperationQueue m_operations;
    // The names that are not text already reported, by their printable paths; kept across starts.
    QSet<QString> m_reportedNotText;
    // Records found but not yet in the database, in the order found.
    std::vector<cChangedFile> m_unrecorded;
    // Kept across starts, as the pace is: a restart does not send a failing send sooner.
    SendSchedule m_schedule;
    WizardHolds::Seen m_holdsSeen;
    // Folders whose whole index is to go once their kept entries are delivered.
    QSet<qint32> m_owedFolderIndexes;
    // The pending changes are being sent; only the sending is held back meanwhile.
    bool m_sending = false;
    // The rows the document on its way carries new.
    QSet<qint64> m_carried;
    bool m_recordingBesideSend = false;
    QTimer m_tmrCheck;
    QTimer m_tmrSendData;
    QTimer m_tmrEvents;
};

} // namespace brv
