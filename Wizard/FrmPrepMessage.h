#pragma once

#include "FolderPreparation.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QLabel;
class QPushButton;

namespace brv {

class WizardProgram;

// The progress window of a folder preparation: shows the folder and a live status line, runs the
// preparation once it is up and offers Cancel. A successful preparation keeps the window up for a minimum
// time, so the user sees what happened; a failed one closes it at once. It takes no typing: the keys typed
// while it is up, but Escape, which cancels, are handed to the window the user was working in.
class FrmPrepMessage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumShowMs = 2500;
    static constexpr int kStatusWidth = 80;

    FrmPrepMessage(DbConnection& db, cExclusionMgr& exclusions, const QString& folderPath,
                   QWidget* parent = nullptr);

    // Shows the window until the preparation is over and gives its result as exec() does, but blocks no other
    // window: the keys that the window system still hands to the window the user was typing in, before the
    // window manager gives this one the keyboard, reach that window, which keeps them for its next step.
    int run();

    // The folder key or a PrepResult (0 after a Cancel once the preparation had finished).
    qint32 FolderKey() const { return m_folderKey; }
    bool FolderIsNew() const { return m_isNew; }
    // The prepared folder on success, else the path given.
    const QString& FolderPath() const { return m_path; }
    FolderPreparation& preparation() { return m_preparation; }
    void setMinimumShowTime(int milliseconds) { m_minimumShown.setInterval(milliseconds); }

    // The status as the window shows it: a path inside the folder relative to it, at most the last
    // kStatusWidth characters of the rest.
    static QString StatusLine(const QString& folder, const QString& status);

protected:
    // Escape and the close box count as Cancel.
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void prepare();
    void minimumTimeShown();
    void updateStatus();
    void cancel();
    void stopTimers();
    void passOn(QKeyEvent* event);

    FolderPreparation m_preparation;
    QString m_path;
    qint32 m_folderKey = 0;
    bool m_isNew = false;
    bool m_prepDone = false;
    bool m_running = false;
    bool m_cancelled = false;
    QLabel* m_folderLabel;
    QLabel* m_statusLabel;
    QPushButton* m_cancel;
    // The window that was active when this one came up.
    QPointer<QWidget> m_typedInto;
    QTimer m_start;
    QTimer m_minimumShown;
    QTimer m_uiUpdate;
};

// Prepares the path under the progress window and returns the folder key or a PrepResult; on success the
// path becomes the prepared folder and isNew tells whether its row is new.
qint32 ShowPrepMessage(WizardProgram& program, QString& path, bool& isNew);

} // namespace brv
