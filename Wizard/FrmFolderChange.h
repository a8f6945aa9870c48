#pragma once

#include "FolderChangeReview.h"
#include "FrmFolderDetails.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QPushButton;
class QTableWidget;

namespace brv {

// The review window: the missing folders with their decisions so far. Next runs the chosen action's dialog
// on the selected folder; Finish (which runs Next first when the selection has not had one) closes the
// window accepted, Cancel or the close box discard every decision.
class FrmFolderChange : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Brisvane Folder Change");

    // What the details dialog decided for a folder; tests answer without the dialog.
    struct Details {
        bool Accepted = false;
        FrmFolderDetails::Outcome Outcome = FrmFolderDetails::Outcome::None;
        QString NewFolder;
    };
    using DetailsRunner = std::function<Details(FolderAction action, const QString& folder)>;

    FrmFolderChange(FolderChangeReview& review, const QList<MissingFolder>& folders, const QString& helpBase,
                    QWidget* parent = nullptr);

    const QList<MissingFolder>& folders() const { return m_folders; }
    bool isFinished() const { return m_finished; }
    void setDetailsRunner(DetailsRunner runner) { m_runDetails = std::move(runner); }

protected:
    void reject() override;

private:
    void next();
    void finish();
    void showFolderChange(int row);
    void showRow(int row);
    int selectedRow() const;

    FolderChangeReview& m_review;
    QList<MissingFolder> m_folders;
    QString m_helpBase;
    DetailsRunner m_runDetails;
    bool m_nextDone = false;
    bool m_mayFinish = false;
    bool m_finished = false;
    QTableWidget* m_list;
    QButtonGroup* m_options;
    QPushButton* m_next;
};

// The "/FC" mode: opens the session, lists the folders of the keys and, after Finish, carries out the
// decisions. Keys without a row show nothing.
void RunFolderChange(WizardProgram& program, const QList<qint32>& keys);

} // namespace brv
