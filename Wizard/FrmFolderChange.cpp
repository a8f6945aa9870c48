/*
 * Runs the review of missing folders. RunFolderChange loads them, and FrmFolderChange lists each
 * one with its status. For the selected row and the checked radio option, a details dialog asks
 * what became of the folder. The answer is written into the window's own copy of the list, and
 * nothing reaches the review until Finish closes the window and RunFolderChange passes that list
 * to Apply. Three flags order the steps: m_nextDone says the current selection has had its Next,
 * m_mayFinish says that Next left nothing to fix, and m_finished tells Finish from Cancel.
 */
#include "FrmFolderChange.h"

#include "CenterForm.h"
#include "Prompter.h"
#include "Standard_Functions.h"
#include "WizardProgram.h"
#include "WizardWidgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brv {

namespace {

// This is the default details runner. It shows the per-folder dialog modally over the review
// window, then reads its accepted flag, outcome and cleaned new folder after it closes.
FrmFolderChange::Details runDetailsDialog(FolderChangeReview& review, QWidget* owner, FolderAction action,
                                          const QString& folder) {
    FrmFolderDetails dialog(review, action, folder, owner);
    dialog.exec();
    return {dialog.isAccepted(), dialog.outcome(), dialog.NewFolder()};
}

} // namespace

FrmFolderChange::FrmFolderChange(FolderChangeReview& review, const QList<MissingFolder>& folders,
                                 const QString& helpBase, QWidget* parent)
    : QDialog(parent), m_review(review), m_folders(folders), m_helpBase(helpBase),
      m_list(new QTableWidget(int(folders.size()), 2, this)), m_options(new QButtonGroup(this)),
      m_next(MakeButton(this, "CmdNext", QStringLiteral("&Next"),
                        QStringLiteral("Start the selected action."))) {
    setObjectName(QStringLiteral("FrmFolderChange"));
    setWindowTitle(QStringLiteral("Folder Changes Detected"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setStyleSheet(QStringLiteral("QDialog { background-color: #E2E2E2; }"));
    // The runner is kept in a member so setDetailsRunner can swap in answers without a dialog. The
    // default captures this and uses m_review, a reference that must outlive the window.
    m_runDetails = [this](FolderAction action, const QString& folder) {
        return runDetailsDialog(m_review, this, action, folder);
    };

    auto* intro =
        new QLabel(QStringLiteral("The following folder(s) can not be found because they have been "
                                  "Renamed, Moved, Deleted or Temporarily Unavailable (e.g., if it is a "
                                  "networked folder and it is not currently accessible).  Please select "
                                  "a folder and click the appropriate radio button below to resolve the "
                                  "problem. "),
                   this);
    intro->setObjectName(QStringLiteral("Label1"));
    intro->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("ctList1"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Status")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->verticalHeader()->hide();
    m_list->setFont(QFont(QStringLiteral("Tahoma"), 8));
    for (int row = 0; row < m_folders.size(); ++row)
        showRow(row);

    auto* choose =
        new QLabel(QStringLiteral("Choose what you want to do with the folder you selected:"), this);
    choose->setObjectName(QStringLiteral("Label2"));
    auto* optionRow = new QHBoxLayout();
    // Laid out Rename, Move, Remove, Ignore; numbered by their action.
    const std::pair<FolderAction, QString> options[] = {
        {ActionRename, QStringLiteral("Rename it")},
        {ActionMove, QStringLiteral("Move it")},
        {ActionRemove, QStringLiteral("Remove it")},
        {ActionIgnore, QStringLiteral("Temporarily Ignore it")}};
    for (const auto& [action, text] : options) {
        auto* option = new QRadioButton(text, this);
        // The radio's id is the action itself, so checkedId converts straight back to a
        // FolderAction in showFolderChange; -1 means no option is checked.
        option->setObjectName(QStringLiteral("Option1_%1").arg(int(action) - 1));
        m_options->addButton(option, int(action));
        optionRow->addWidget(option);
    }
    auto* finish = MakeButton(this, "CmdFinish", QStringLiteral("&Finish"),
                              QStringLiteral("Close this wizard and save the changes to this file."));
    auto* cancel =
        MakeButton(this, "CmdCancel", QStringLiteral("&Cancel"),
                   QStringLiteral("Close this wizard without performing any action on the folder(s)."));
    auto* help =
        MakeButton(this, "CmdHelp", QStringLiteral("&Help"), QStringLiteral("Get some help on this process"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    for (QPushButton* b : {m_next, finish, cancel, help})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_list);
    layout->addWidget(choose);
    layout->addLayout(optionRow);
    layout->addLayout(buttons);
    resize(560, 360);
    CenterForm(*this);

    // With a single folder, Next is hidden and its row is preselected, so Finish alone runs the
    // action through next().
    m_next->setVisible(m_folders.size() >= 2);
    if (m_folders.size() == 1)
        m_list->selectRow(0);
    // A new selection has not had its Next, so a later Finish runs it first. The preselection
    // above happens before this connection and so does not trigger it.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] { m_nextDone = false; });
    connect(m_next, &QPushButton::clicked, this, &FrmFolderChange::next);
    connect(finish, &QPushButton::clicked, this, &FrmFolderChange::finish);
    connect(cancel, &QPushButton::clicked, this, &FrmFolderChange::reject);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelpTopic(QStringLiteral("Tx_FolderChange"), m_helpBase); });
}

void FrmFolderChange::showRow(int row) {
    const MissingFolder& folder = m_folders[row];
    auto* path = new QTableWidgetItem(folder.Folder);
    path->setData(Qt::UserRole, folder.Key);
    auto* status = new QTableWidgetItem(folder.StatusText());
    // Removed folders show in red across both cells, and every other state shows in black.
    const QBrush colour =
        folder.State == MissingFolder::Decision::Removed ? QBrush(Qt::red) : QBrush(Qt::black);
    path->setForeground(colour);
    status->setForeground(colour);
    m_list->setItem(row, 0, path);
    m_list->setItem(row, 1, status);
}

int FrmFolderChange::selectedRow() const {
    // Rows are selected whole and only one at a time, so the top row of the first range is the
    // selection; the result is -1 when nothing is selected.
    const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void FrmFolderChange::next() {
    // Both flags are raised first, and each failed check below lowers m_mayFinish so that a Finish
    // which called this stops without closing. m_nextDone stays raised, so the next Finish on the
    // same selection does not repeat the checks.
    m_nextDone = true;
    m_mayFinish = true;
    const int row = selectedRow();
    if (row < 0) {
        Prompter::current().message(
            QStringLiteral("You must select a folder from the list before performing the action on it."),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("No Folder Selected"));
        m_mayFinish = false;
        return;
    }
    if (m_options->checkedId() < 0) {
        Prompter::current().message(QStringLiteral("You must select an action from the list."),
                                    Prompter::OkOnly, Prompter::Exclamation,
                                    QStringLiteral("No Action Selected"));
        m_mayFinish = false;
        return;
    }
    showFolderChange(row);
}

void FrmFolderChange::showFolderChange(int row) {
    const auto action = FolderAction(m_options->checkedId());
    const Details details = m_runDetails(action, m_folders[row].Folder);
    if (!details.Accepted) {
        // A later Finish runs the action again instead of closing.
        m_nextDone = false;
        m_mayFinish = false;
        return;
    }
    MissingFolder& folder = m_folders[row];
    // Only an accepted Removed, Changed or Ignored outcome changes the row, and the new folder is
    // kept only for Changed. None and Cancelled return without redrawing and leave m_mayFinish
    // raised.
    switch (details.Outcome) {
    case FrmFolderDetails::Outcome::Removed:
        folder.State = MissingFolder::Decision::Removed;
        folder.NewFolder.clear();
        break;
    case FrmFolderDetails::Outcome::Changed:
        folder.State = MissingFolder::Decision::Found;
        folder.NewFolder = details.NewFolder;
        break;
    case FrmFolderDetails::Outcome::Ignored:
        folder.State = MissingFolder::Decision::Ignored;
        folder.NewFolder.clear();
        break;
    case FrmFolderDetails::Outcome::None:
    case FrmFolderDetails::Outcome::Cancelled:
        return;
    }
    showRow(row);
}

void FrmFolderChange::finish() {
    // Example: one folder, Rename checked, Finish pressed at once. m_nextDone is false, so next()
    // opens the dialog; if it is accepted, m_mayFinish stays true and the window closes accepted.
    if (!m_nextDone)
        next();
    if (!m_mayFinish)
        return;
    // This flag, not accept() alone, is what makes RunFolderChange apply the decisions.
    m_finished = true;
    accept();
}

void FrmFolderChange::reject() {
    // Cancel, Esc and the close box all land here, so none of the window's decisions is applied.
    m_finished = false;
    QDialog::reject();
}

void RunFolderChange(WizardProgram& program, const QList<qint32>& keys) {
    // A non-zero result from opening the session ends the mode before anything loads or shows.
    if (program.ConnectWizardSession() != 0)
        return;
    FolderChangeReview review(program);
    // Keys with no folder row give an empty list, and then no window opens.
    const QList<MissingFolder> folders = review.Load(keys);
    if (folders.isEmpty())
        return;
    FrmFolderChange window(review, folders, program.context().SiteBase);
    window.exec();
    // A cancelled window leaves the review untouched.
    if (window.isFinished())
        review.Apply(window.folders());
}

} // namespace brv
