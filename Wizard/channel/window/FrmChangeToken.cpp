#include "FrmChangeToken.h"

#include "ChannelWizard.h"
#include "Prompter.h"
#include "TokenImage.h"
#include "TokenImageFetch.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QVBoxLayout>

namespace brv {

FrmChangeToken::FrmChangeToken(ChannelWizard& wizard, QWidget* parent)
    : QDialog(parent), m_wizard(wizard), m_list(new QListWidget(this)), m_picture(new QLabel(this)),
      m_pathLabel(new QLabel(this)), m_network(new QNetworkAccessManager(this)),
      m_path(wizard.state().Values.TokenPath), m_type(wizard.state().Values.TokenType) {
    setObjectName(QStringLiteral("FrmChangeToken"));
    setWindowTitle(QStringLiteral("Change Representative Image"));
    m_list->setObjectName(QStringLiteral("cLstToken"));
    m_picture->setObjectName(QStringLiteral("LEAD1"));
    m_picture->setMinimumSize(250, 250);
    m_picture->setAlignment(Qt::AlignCenter);
    m_pathLabel->setObjectName(QStringLiteral("LblTokenPath"));
    m_list->addItem(QStringLiteral("Browse for an image file..."));
    m_list->addItem(QStringLiteral("Enter the URL of an image..."));
    const MediaListModel& media = wizard.media();
    for (int i = 0; i < media.rowCount(); ++i) {
        auto* item = new QListWidgetItem(media.row(i).Title, m_list);
        if (m_type == TokenType::TokenMediaItem && media.row(i).Rep)
            m_list->setCurrentItem(item);
    }
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ProcessClick(m_list->row(item)); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        acceptChoice();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addWidget(m_picture, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(m_pathLabel);
    layout->addWidget(buttons);
    showThumb();
}

void FrmChangeToken::ProcessClick(int row) {
    const QString misc = m_wizard.settings().MiscPath;
    if (row == 1) {
        const QString typed = TokenUrlFromTyped(Prompter::current().input(
            QStringLiteral(
                "Enter the URL (with the http://) to an image you would like to use to represent this "
                "channel:"),
            QStringLiteral("Enter URL"), QString()));
        if (typed.isEmpty())
            return;
        m_path = typed;
        m_type = TokenType::TokenImageURL;
    } else if (row == 0) {
        const QString chosen = Prompter::current().chooseFile(
            QStringLiteral("Browse for Image"), QString(),
            QStringLiteral("Image Files (*.jpg *.gif *.png *.bmp);;All Files (*)"));
        if (chosen.isEmpty())
            return;
        m_path = PrepareTokenImage(chosen, m_wizard.state().FolderPath, misc);
        m_type = TokenType::TokenImageFile;
    } else if (row >= 2 && row - 2 < m_wizard.media().rowCount()) {
        const MediaRow& media = m_wizard.media().row(row - 2);
        m_path = PrepareTokenImage(media.FileName, m_wizard.state().FolderPath, misc);
        m_type = TokenType::TokenMediaItem;
        m_mediaKey = media.Key;
    } else {
        return;
    }
    m_chosen = true;
    showThumb();
}

void FrmChangeToken::acceptChoice() {
    // A cancelled browse or address leaves the earlier choice in place.
    if (!m_chosen || m_path.isEmpty())
        return;
    m_wizard.ChangeToken(m_type, m_path, m_mediaKey);
}

void FrmChangeToken::showThumb() {
    m_pathLabel->setText(m_path);
    QImage image;
    if (m_type == TokenType::TokenImageURL)
        image = TokenImageFetch(*m_network).fetch(QUrl(m_path)).Image;
    else
        image = QImageReader(m_path).read();
    m_picture->setPixmap(image.isNull() ? QPixmap()
                                        : QPixmap::fromImage(image.scaled(250, 250, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
}

} // namespace brv
