#pragma once

#include "FolderChangeReview.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brv {

// The dialog of one decision on a missing folder: where it went (Move, Rename), or confirming that it is
// removed for good or ignored for now.
class FrmFolderDetails : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { None, Changed, Removed, Ignored, Cancelled };

    FrmFolderDetails(FolderChangeReview& review, FolderAction action, const QString& oldFolder,
                     QWidget* parent = nullptr);

    // Accepted and what was decided; the new folder for Changed.
    bool isAccepted() const { return m_accepted; }
    Outcome outcome() const { return m_outcome; }
    QString NewFolder() const;

protected:
    void reject() override;

private:
    void browse();
    void ok();

    FolderChangeReview& m_review;
    FolderAction m_action;
    bool m_accepted = false;
    Outcome m_outcome = Outcome::None;
    QLabel* m_oldFolder;
    QLineEdit* m_newFolder;
};

} // namespace brv
