#pragma once

#include <QList>
#include <QString>

namespace brv {

class WizardProgram;

// What the user may do with a folder that went missing.
enum FolderAction : qint32 { ActionMove = 1, ActionRename = 2, ActionRemove = 3, ActionIgnore = 4 };

// One missing folder of the review and the decision taken on it so far.
struct MissingFolder {
    enum class Decision { NotFound, Removed, Found, Ignored };

    qint32 Key = 0;
    QString Folder;
    Decision State = Decision::NotFound;
    // The new place of a folder found elsewhere.
    QString NewFolder;

    // "NOT FOUND", "REMOVED", "FOUND" or "IGNORED".
    QString StatusText() const;
};

// The review of netcast folders the detector found missing. Decisions are only collected until Finish;
// Apply then carries each out in the database, tells the detector and, for a removal, the service (once
// for all removals, a box says when the service did not take one yet).
class FolderChangeReview {
public:
    explicit FolderChangeReview(WizardProgram& program) : m_program(program) {}

    // The Folders rows of the keys, in key order; keys without a row are left out.
    QList<MissingFolder> Load(const QList<qint32>& keys);
    // Whether a Folders row holds exactly that folder.
    bool NetcastingFolder(const QString& folder);
    void Apply(const QList<MissingFolder>& folders);

    // The detector is told first and waits until the row is gone; then the rows go and the service is told.
    // True when the service took the removal; otherwise it is delivered later, and Apply tells the user so.
    bool RemoveMissingFolder(qint32 key);
    // Every file path of the folder has the old folder replaced by the new one (its prefix only), the folder
    // row takes the new path and AddToScan, and only then the detector is told to take it up.
    void RepathFolder(qint32 key, const QString& newFolder);
    void IgnoreFolder(qint32 key);

private:
    WizardProgram& m_program;
};

// The path with the folder replaced when the path is that folder or lies below it; any other path as it is.
QString ReplaceFolderPrefix(const QString& path, const QString& oldFolder, const QString& newFolder);

} // namespace brv
