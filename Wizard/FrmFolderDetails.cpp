/*
 * Asks for one decision on a missing folder. The constructor builds three frames: one for Move and
 * Rename, one confirming removal and one confirming ignoring. Only the frame matching the action
 * is shown. OK checks the decision before closing, while Cancel or the close box records nothing.
 * After exec the caller reads isAccepted, outcome and NewFolder. Move and Rename stay open until
 * the typed or browsed folder exists and is not already Netcast.
 */
#include "FrmFolderDetails.h"

#include "CenterForm.h"
#include "Prompter.h"
#include "Standard_Functions.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brv {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(parent);
    // Folder names show as they stand, never as HTML that could name other files.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}

// Gives the window caption for each action; any value outside the four gets the general title.
QString captionOf(FolderAction action) {
    switch (action) {
    case ActionMove:
        return QStringLiteral("Move Folder");
    case ActionRename:
        return QStringLiteral("Rename Folder");
    case ActionRemove:
        return QStringLiteral("Remove Folder from Brisvane");
    case ActionIgnore:
        return QStringLiteral("Temporarily Ignore Folder");
    }
    return QStringLiteral("Folder Change");
}

} // namespace

// The old-folder label is built in the initializer list, so the Move frame can place it and
// browse() can start from its text.
FrmFolderDetails::FrmFolderDetails(FolderChangeReview& review, FolderAction action, const QString& oldFolder,
                                   QWidget* parent)
    : QDialog(parent), m_review(review), m_action(action),
      m_oldFolder(label(this, "LblOldFolder", oldFolder)), m_newFolder(new QLineEdit(this)) {
    setObjectName(QStringLiteral("FrmFolderDetails"));
    setWindowTitle(captionOf(action));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setStyleSheet(QStringLiteral("QDialog { background-color: #E2E2E2; }"));
    m_newFolder->setObjectName(QStringLiteral("TxtNewFolder"));

    auto* move = new QFrame(this);
    move->setObjectName(QStringLiteral("FrmMove"));
    auto* moveGrid = new QGridLayout(move);
    // Move and Rename share one frame; only this word of its instruction differs between them.
    const QString op = action == ActionRename ? QStringLiteral("renamed") : QStringLiteral("moved");
    moveGrid->addWidget(
        label(move, "lblop", QStringLiteral("Please Browse to the %1 folder and click 'OK'").arg(op)), 0, 0,
        1, 3);
    moveGrid->addWidget(label(move, "Label1", QStringLiteral("Folder:")), 1, 0);
    moveGrid->addWidget(m_oldFolder, 1, 1, 1, 2);
    moveGrid->addWidget(label(move, "Label2", QStringLiteral("New Folder Name:")), 2, 0);
    moveGrid->addWidget(m_newFolder, 2, 1);
    auto* browse = new QPushButton(QStringLiteral("&Browse"), move);
    browse->setObjectName(QStringLiteral("CmdBrowse"));
    browse->setToolTip(QStringLiteral("Browse to the new location of the specified folder"));
    moveGrid->addWidget(browse, 2, 2);

    struct Names {
        const char *frame, *explanation, *caption, *folder;
    };
    // The frames that only confirm the action show its explanation and the folder.
    const auto confirmation = [&](const Names& names, const QString& explanation) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QLatin1String(names.frame));
        auto* grid = new QGridLayout(frame);
        grid->addWidget(label(frame, names.explanation, explanation), 0, 0, 1, 2);
        grid->addWidget(label(frame, names.caption, QStringLiteral("Folder:")), 1, 0);
        grid->addWidget(label(frame, names.folder, oldFolder), 1, 1);
        return frame;
    };
    QFrame* remove = confirmation(
        {"FrmRemove", "Label5", "Label6", "LblOldFolder1"},
        QStringLiteral("If the folder is has been deleted and is no longer being Netcast, click 'OK'"));
    QFrame* ignore =
        confirmation({"FrmIgnore", "Label8", "Label9", "LblOldFolder2"},
                     QStringLiteral("If the folder is currently unavailable but will be accessible "
                                    "again in the future, click 'OK'"));

    // Only the frame for the dialog's action is visible. An action outside the four shows none of
    // them, leaving just OK and Cancel.
    move->setVisible(action == ActionMove || action == ActionRename);
    remove->setVisible(action == ActionRemove);
    ignore->setVisible(action == ActionIgnore);

    auto* okButton = new QPushButton(QStringLiteral("&OK"), this);
    okButton->setObjectName(QStringLiteral("CmdFinish"));
    okButton->setToolTip(QStringLiteral("Close this window and perform the selected action"));
    auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CmdCancel"));
    cancelButton->setToolTip(QStringLiteral("Close this window and do not perform any action"));
    auto* layout = new QVBoxLayout(this);
    for (QFrame* frame : {move, remove, ignore})
        layout->addWidget(frame);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    CenterForm(*this);

    connect(browse, &QPushButton::clicked, this, &FrmFolderDetails::browse);
    connect(okButton, &QPushButton::clicked, this, &FrmFolderDetails::ok);
    connect(cancelButton, &QPushButton::clicked, this, &FrmFolderDetails::reject);
}

// The text is trimmed, then normalised by QDir::cleanPath, so "  C:/a/b/../c/ " gives "C:/a/c".
// Empty text gives an empty string.
QString FrmFolderDetails::NewFolder() const {
    return QDir::cleanPath(m_newFolder->text().trimmed());
}

void FrmFolderDetails::browse() {
    // The picker opens at the old folder. A blank answer, as from cancelling the picker, keeps
    // whatever is already typed.
    const QString chosen =
        Prompter::current().chooseFolder(QStringLiteral("Locate New Folder"), m_oldFolder->text());
    if (chosen.trimmed().isEmpty())
        return;
    m_newFolder->setText(chosen);
    m_newFolder->setStyleSheet(QStringLiteral("color: black;"));
}

void FrmFolderDetails::ok() {
    switch (m_action) {
    case ActionRemove:
        // Answering No still closes the dialog, but m_accepted stays false and the outcome stays
        // None, so the caller treats the folder as undecided.
        if (Prompter::current().message(
                QStringLiteral("Are you sure you want to stop Netcasting this Channel "
                               "permanently (it cannot be undone)? Please be patient - it "
                               "might take a few moments."),
                Prompter::YesNo, Prompter::Exclamation,
                QStringLiteral("STOP NETCASTING FOLDER?")) == Prompter::Yes) {
            m_outcome = Outcome::Removed;
            // The text box now holds this marker, so NewFolder() returns it for Removed.
            // FrmFolderChange clears the new folder for that outcome.
            m_newFolder->setText(QStringLiteral("Folder Removed"));
            m_accepted = true;
        }
        QDialog::accept();
        return;
    case ActionIgnore:
        // Ignoring needs no confirmation and always closes the dialog accepted.
        m_newFolder->setText(QStringLiteral("Folder Ignored"));
        m_outcome = Outcome::Ignored;
        m_accepted = true;
        QDialog::accept();
        return;
    case ActionMove:
    case ActionRename:
        break;
    }
    // A browsed folder and a typed one are taken alike, as long as the folder exists.
    const QString target = NewFolder();
    // The raw text is checked for blankness, then FolderExists gets the cleaned path. Either
    // failure keeps the dialog open for another try.
    if (m_newFolder->text().trimmed().isEmpty() || !FolderExists(target)) {
        Prompter::current().message(QStringLiteral("Please Browse to the folder's new place and click 'OK'."),
                                    Prompter::OkOnly, Prompter::Exclamation,
                                    QStringLiteral("Folder Not Found"));
        return;
    }
    // A folder the review already Netcasts is refused, and the dialog stays open so another can be
    // chosen.
    if (m_review.NetcastingFolder(target)) {
        Prompter::current().message(
            QStringLiteral("The folder you have selected is already being Netcast. Please "
                           "select a different folder."),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("Folder Already Netcast"));
        return;
    }
    // Only here do Move and Rename close accepted, with NewFolder() giving the path that was just
    // checked.
    m_outcome = Outcome::Changed;
    m_accepted = true;
    QDialog::accept();
}

void FrmFolderDetails::reject() {
    // Cancel and the close box alike: nothing is decided.
    m_outcome = Outcome::Cancelled;
    m_accepted = false;
    QDialog::reject();
}

} // namespace brv
