#pragma once

#include <QString>
#include <QtGlobal>
#include <set>

namespace brv {

class DbConnection;

// Which wizard holds the Files rows it flags WizardChange, so that the detector leaves them out exactly as
// long as that wizard lives. A wizard registers a hold (table WizardHolds) before it flags a row: a whole
// folder while the channel wizard prepares and shows it, or one file whose details the new-media wizard
// stores. Its process holds the hold's lock in the database file, which the kernel lets go when the process
// ends in any way, so no clock and no crash decides whether a hold is alive.
//
// A hold whose wizard has ended is left as a cancel leaves it: its rows that no living hold covers lose
// WizardChange and go back to the detector's change index with their other flags as they are, and the rows
// of a new folder whose preparation never got as far as a kept or delivered channel are deleted once no
// wizard holds the folder any more, whichever of its wizards made it and in whatever order they end. Whoever
// finds such a hold settles it, the detector or a wizard started later, and only one of them does.
class WizardHolds {
public:
    explicit WizardHolds(DbConnection& db);

    // Holds the rows of the folder for this process; newFolder tells that this preparation made the folder,
    // to be undone should the wizard end before its channel is kept. Runs in the caller's write transaction
    // when there is one. The hold's key, or 0 with the reason in error.
    qint64 HoldFolder(qint32 folderKey, bool newFolder, QString& error);
    // Holds one file's row for this process, as HoldFolder does.
    qint64 HoldFile(qint32 folderKey, qint32 fileKey, QString& error);
    // This process is done with the folder: its holds there go, nothing is undone, and the folder's flagged
    // rows that no other living wizard holds return to the detector.
    bool Release(qint32 folderKey);
    // This process gives the folder up without delivering its channel: its holds there are settled as an
    // ended wizard's are.
    bool Undo(qint32 folderKey);
    // This process ends: each of its holds is settled as an ended wizard's is.
    void ReleaseAll();

    // Settles the holds whose wizards have ended. The number settled; holds of living wizards stay.
    int SettleEnded();
    // What a look at the holds saw: the holds there were and the last key the table gave.
    struct Seen {
        std::set<qint64> Keys;
        qint64 LastKey = 0;
        bool Looked = false;
    };
    // Whether a hold went since the look that seen describes (its wizard gave the rows back, a cancel say,
    // or it was settled), also one made and gone between the two looks; seen is brought up to now. The first
    // look finds nothing gone. One statement reads the few holds there are and the table's key counter.
    bool WentSince(Seen& seen);
    // Rows flagged WizardChange that no hold covers (left before holds were kept, or by an older program)
    // return to the detector.
    bool FreeUnheldRows();

private:
    qint64 hold(qint32 folderKey, const QVariant& fileKey, bool newFolder, QString& error);
    // Removes the hold's row and lets go of what it held, in the caller's write transaction. undo: a new
    // folder's unfinished preparation is undone.
    bool letGo(qint64 key, bool undo);
    // The same in a write transaction of its own.
    bool settle(qint64 key, bool undo);
    // This process's holds of the folder, in one write transaction.
    bool letGoOwn(qint32 folderKey, bool undo);
    bool ensureTables();

    DbConnection& m_db;
};

} // namespace brv
