/*
 * Builds the About box and its Transmitter Details box. frmSplash closes on nearly any key and on
 * presses anywhere but its link. Presses on the logo and text labels arrive through eventFilter,
 * and presses on bare window area through mousePressEvent. "More Info..." opens a modeless
 * FrmTxDetails that frees itself on close. FrmTxDetails lists the module names and builds from
 * TransmitterDetails::Read, then shows one message per unreadable file.
 */
#include "FrmSplash.h"

#include "DialogLook.h"
#include "FileVersion.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "ServicePages.h"
#include "TrayContext.h"
#include "TrayPictures.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace brv {

namespace {

const QString kProductName = QStringLiteral("Brisvane Transmitter");
const QString kLegalNotice = QStringLiteral("Copyright \u00a9 Brisvane. All rights reserved.");

QLabel* textLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

frmSplash::frmSplash(TrayContext& context, QWidget* parent) : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("frmSplash"));
    ApplyDialogLook(*this, QStringLiteral("About the ") + kProductName, 5625, 2985);
    auto* layout = new QVBoxLayout(this);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(AntennaFrame(3));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    QLabel* labels[] = {textLabel(QStringLiteral("lblProductName"), kProductName, this),
                        textLabel(QStringLiteral("lblVersion"), QStringLiteral("Version 1.0"), this),
                        textLabel(QStringLiteral("lblCopyright"), kLegalNotice, this)};
    for (QLabel* label : labels) {
        layout->addWidget(label);
        // Labels would otherwise swallow the press, so the box filters them to close on a click.
        // The link label is not filtered, so it stays clickable.
        label->installEventFilter(this);
    }
    logo->installEventFilter(this);
    const QString site = context.Settings.WebBase;
    // Only the host part of the web base is shown as the link text, while a click opens the full
    // address.
    m_link = MakeLinkLabel(QStringLiteral("Label2"), QUrl(site).host(), this);
    m_link->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_link);
    connect(m_link, &QLabel::linkActivated, this, [this, site] {
        ServicePages::OpenUrl(site);
        MarkLinkVisited(*m_link);
    });
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* buttons = new QHBoxLayout;
    QPushButton* info = MakeButton(QStringLiteral("&More Info..."), QStringLiteral("CmdInfo"), this);
    QPushButton* ok = MakeButton(QStringLiteral("&OK"), QStringLiteral("CmdOK"), this);
    buttons->addStretch();
    buttons->addWidget(info);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    connect(info, &QPushButton::clicked, this, [this] {
        // Parented to the about box but shown modeless, so both stay usable. WA_DeleteOnClose
        // frees it when it closes.
        auto* details = new FrmTxDetails(ProgramFolder::path(), m_context.Identity.ClientGUID, this);
        details->setAttribute(Qt::WA_DeleteOnClose);
        details->show();
    });
    FitAndCenter(*this);
}

void frmSplash::keyPressEvent(QKeyEvent* event) {
    // Letters, digits, Enter and Esc close the box; Tab and the like move the focus.
    if (!event->text().isEmpty() || event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return)
        close();
    else
        QDialog::keyPressEvent(event);
}

void frmSplash::mousePressEvent(QMouseEvent* event) {
    // The link label passes its presses on to the box.
    if (childAt(event->position().toPoint()) != m_link)
        close();
}

// Installed only on the logo and the three text labels. A press on any of them closes the box and
// is consumed. Every other event goes on unchanged.
bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

FrmTxDetails::FrmTxDetails(const QString& programFolder, const QString& clientGuid, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FrmTxDetails"));
    ApplyDialogLook(*this, QStringLiteral("Transmitter Details"), 5250, 4980);
    // Read once in the constructor, so the rows and the id line show the state at the time the box
    // opens.
    const TransmitterDetails details = TransmitterDetails::Read(programFolder, clientGuid);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    auto* id = new QLabel(details.IdLine, frame);
    id->setObjectName(QStringLiteral("Label1"));
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(id);
    auto* list = new QTreeWidget(frame);
    list->setObjectName(QStringLiteral("ctList1"));
    list->setHeaderLabels({QStringLiteral("Module"), QStringLiteral("Build")});
    list->setRootIsDecorated(false);
    QFont rows(QStringLiteral("Tahoma"));
    rows.setPointSize(8);
    // Each row is a module name with its build text, both in the same small font.
    for (const auto& [name, version] : details.Rows) {
        auto* item = new QTreeWidgetItem(list, {name, version});
        item->setFont(0, rows);
        item->setFont(1, rows);
    }
    // The module name column takes the spare width, and the build column keeps its own.
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    inner->addWidget(list);
    layout->addWidget(frame);
    QPushButton* ok = MakeButton(QStringLiteral("&OK"), QStringLiteral("CmdOK"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    FitAndCenter(*this);
    // One box per file without a readable version; the rows are filled all the same.
    for (qsizetype i = 0; i < details.Unreadable.size(); ++i)
        Prompter::current().message(QStringLiteral("No version information available"), Prompter::OkOnly,
                                    Prompter::NoIcon, QString());
}

} // namespace brv
