/*
 * Lets the user pick the channel's representative image from a list: a row to browse for a file, a
 * row to type a web address, then one row per media item in model order. The Rep check box marks
 * the pending choice, and only SetTokenFlag changes it. A click prompts where needed, sets m_path
 * and m_type and shows the picture. OK hands the choice to the wizard through ChangeToken, but
 * only after a click completed a choice. m_path and m_type start from the state's stored values,
 * so the dialog first shows the current image.
 */
#include "FrmChangeToken.h"

#include "CenterForm.h"
#include "ChannelWizard.h"
#include "FittedPicture.h"
#include "Prompter.h"
#include "TokenImage.h"
#include "WebResources.h"
#include "WizardWidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brv {

namespace {

// The check-box column marks the choice, and the title column names the row.
enum Column { RepColumn = 0, TitleColumn = 1 };

} // namespace

FrmChangeToken::FrmChangeToken(ChannelWizard& wizard, WebResources& web, QWidget* parent)
    : QDialog(parent), m_wizard(wizard), m_web(web), m_list(new QTableWidget(0, 2, this)),
      m_picture(new FittedPicture(QStringLiteral("LEAD1"), QSize(249, 286), this)),
      m_pathLabel(new QLabel(this)), m_path(wizard.state().Values.TokenPath),
      m_type(wizard.state().Values.TokenType) {
    setObjectName(QStringLiteral("FrmChangeToken"));
    setWindowTitle(QStringLiteral("Change Representative Image"));
    auto* intro = new QLabel(QStringLiteral("Click on a media item in the list below to select it as the "
                                            "representative item for this channel."),
                             this);
    intro->setObjectName(QStringLiteral("Label1"));
    intro->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("cLstItems"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Rep"), QStringLiteral("Media Title")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(RepColumn, QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    m_pathLabel->setObjectName(QStringLiteral("LblTokenPath"));
    m_pathLabel->hide();

    QStringList titles = {QStringLiteral("Browse your computer for a file"),
                          QStringLiteral("Enter a web address (URL)")};
    const MediaListModel& media = wizard.media();
    for (int i = 0; i < media.rowCount(); ++i)
        titles << media.row(i).Title;
    m_list->setRowCount(int(titles.size()));
    for (int row = 0; row < titles.size(); ++row) {
        auto* rep = new QTableWidgetItem;
        // Without ItemIsUserCheckable the user cannot tick the box directly; a click on the row
        // goes through ProcessClick.
        rep->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        rep->setCheckState(Qt::Unchecked);
        m_list->setItem(row, RepColumn, rep);
        m_list->setItem(row, TitleColumn, new QTableWidgetItem(titles.at(row)));
    }
    // m_mediaRow keeps the last media row whose Rep is set; with none it keeps its earlier value.
    if (m_type == TokenType::TokenMediaItem)
        for (int i = 0; i < media.rowCount(); ++i)
            if (media.row(i).Rep)
                m_mediaRow = i;
    markPendingChoice();
    connect(m_list, &QTableWidget::cellClicked, this, [this](int row) { ProcessClick(row); });
    // A web picture that arrives later triggers ShowThumb again, which then finds it in m_web.
    connect(&m_web, &WebResources::arrived, this, &FrmChangeToken::ShowThumb);

    auto* ok = MakeButton(this, "CmdFinish", QStringLiteral("&OK"),
                          QStringLiteral("Close this window and perform the selected action"));
    auto* cancel = MakeButton(this, "CmdCancel", QStringLiteral("&Cancel"),
                              QStringLiteral("Close this window and do not perform any action"));
    // The choice is passed to the wizard before the dialog closes.
    connect(ok, &QPushButton::clicked, this, [this] {
        acceptChoice();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addWidget(m_picture, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row, 1);
    layout->addWidget(m_pathLabel);
    layout->addLayout(buttons);
    resize(560, 380);
    CenterForm(*this);
    // Shows the picture of the stored choice as the dialog opens.
    ShowThumb();
}

// The first ticked row, or -1 when none is ticked.
int FrmChangeToken::markedRow() const {
    for (int row = 0; row < m_list->rowCount(); ++row)
        if (m_list->item(row, RepColumn)->checkState() == Qt::Checked)
            return row;
    return -1;
}

void FrmChangeToken::SetTokenFlag(int row) {
    // A row of -1, or one past the list, unticks every row.
    for (int i = 0; i < m_list->rowCount(); ++i)
        m_list->item(i, RepColumn)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
}

// Ticks the row that matches the held choice. For example, a media item held at m_mediaRow 2 ticks
// FirstMediaRow + 2. This restores the ticks after a cancelled prompt.
void FrmChangeToken::markPendingChoice() {
    switch (m_type) {
    case TokenType::TokenImageFile:
        SetTokenFlag(BrowseRow);
        break;
    case TokenType::TokenImageURL:
        SetTokenFlag(UrlRow);
        break;
    case TokenType::TokenMediaItem:
        SetTokenFlag(m_mediaRow < 0 ? -1 : FirstMediaRow + m_mediaRow);
        break;
    }
}

void FrmChangeToken::ProcessClick(int row) {
    // The row is ticked at once, before any prompt; a cancelled prompt puts the ticks back.
    SetTokenFlag(row);
    const QString misc = m_wizard.settings().MiscPath;
    if (row == UrlRow) {
        const QString typed = TokenUrlFromTyped(Prompter::current().input(
            QStringLiteral(
                "Enter the URL (with the http://) to an image you would like to use to represent this "
                "channel:"),
            QStringLiteral("Enter URL"), QString()));
        // An empty result keeps m_path and m_type as they were.
        if (typed.isEmpty()) {
            markPendingChoice();
            return;
        }
        m_path = typed;
        m_type = TokenType::TokenImageURL;
    } else if (row == BrowseRow) {
        const QString chosen = Prompter::current().chooseFile(
            QStringLiteral("Browse for Image"), QString(),
            QStringLiteral("Image Files (*.jpg *.gif *.png *.bmp);;All Files (*)"));
        if (chosen.isEmpty()) {
            markPendingChoice();
            return;
        }
        // The path kept is what PrepareTokenImage returns, not the file the user chose; the same
        // holds for media items.
        m_path = PrepareTokenImage(chosen, m_wizard.state().FolderPath, misc);
        m_type = TokenType::TokenImageFile;
    } else if (row >= FirstMediaRow && row - FirstMediaRow < m_wizard.media().rowCount()) {
        m_mediaRow = row - FirstMediaRow;
        m_path =
            PrepareTokenImage(m_wizard.media().row(m_mediaRow).FileName, m_wizard.state().FolderPath, misc);
        m_type = TokenType::TokenMediaItem;
    } else {
        // Other rows change only the ticks.
        return;
    }
    // Without this flag, OK leaves the wizard's token unchanged.
    m_chosen = true;
    ShowThumb();
}

void FrmChangeToken::acceptChoice() {
    // A cancelled browse or address leaves the earlier choice in place.
    if (!m_chosen || m_path.isEmpty())
        return;
    // Key 0 is passed when no media row is held.
    const qint32 mediaKey = m_mediaRow < 0 ? 0 : m_wizard.media().row(m_mediaRow).Key;
    m_wizard.ChangeToken(m_type, m_path, mediaKey);
}

void FrmChangeToken::ShowThumb() {
    // The label is hidden but kept current with the held path.
    m_pathLabel->setText(m_path);
    // A picture on the web shows once it has arrived; the chooser does not wait for it.
    // The path may be the service's, from the channel's stored details: only a picture file is read.
    const QImage image = m_type == TokenType::TokenImageURL ? QImage::fromData(m_web.get(QUrl(m_path)))
                                                            : ReadTokenPicture(m_path);
    // A picture that cannot be read, or web data not yet arrived, clears the picture shown.
    if (image.isNull())
        m_picture->clearImage();
    else
        m_picture->setImage(image);
}

} // namespace brv
