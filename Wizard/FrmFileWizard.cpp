/*
 * A modal page for describing one file of a run: title, description, an exclusion box and a
 * preview. The page's position decides which navigation buttons show. Next, Previous and Finish
 * check the title and pass the text through CleanTypography before storing the answer and
 * accepting. Skip and Skip All reset the answer to its defaults with only the choice set, and the
 * close box resets it completely. FileWizardWindow::Ask shows one page per call and returns what
 * the window stored.
 */
#include "FrmFileWizard.h"

#include "CenterForm.h"
#include "MediaTexts.h"
#include "Prompter.h"
#include "Standard_Functions.h"
#include "WizardWidgets.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace brv {

namespace {

const QSize kPreviewSize(200, 150);

// Pictures that are shown in the preview; any other file gets the button that opens it.
bool isPreviewable(const QString& extension) {
    // Compared with a trimmed, upper-cased extension, so "photo.jpg" and "PHOTO.JPG" both preview.
    static const QStringList kPictures = {
        QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("TIF"), QStringLiteral("PNG"),
        QStringLiteral("BMP"), QStringLiteral("GIF"),  QStringLiteral("ICO"), QStringLiteral("CUR")};
    return kPictures.contains(extension);
}

} // namespace

// Every widget is parented to the dialog; the hidden label keeps the file path that the Open
// button uses.
FrmFileWizard::FrmFileWizard(const FileWizardPage& page, const QString& helpBase, QWidget* parent)
    : QDialog(parent), m_helpBase(helpBase), m_channel(new QLabel(this)), m_fileName(new QLabel(this)),
      m_pathHidden(new QLabel(page.Path, this)), m_title(new QLineEdit(page.Title, this)),
      m_description(new QPlainTextEdit(page.Description, this)), m_preview(new QLabel(this)),
      m_openItem(MakeButton(this, "CmdOpenItem", QStringLiteral("Preview Item"), {})),
      m_ignore(new QCheckBox(
          QStringLiteral("Permanently Exclude File Name - Files with this specific name will be "
                         "ignored by the Transmitter and will not be Netcast."),
          this)),
      m_prev(MakeButton(this, "CmdPrev", QStringLiteral("<< &Previous"),
                        QStringLiteral("Modify details for the previous file"))),
      m_next(MakeButton(this, "CmdNext", QStringLiteral("&Next >>"),
                        QStringLiteral("Modify details for the next file"))),
      m_skip(MakeButton(this, "CmdCancel", QStringLiteral("&Skip"), QStringLiteral("Skip the current file"))),
      m_skipAll(MakeButton(this, "CmdCancelAll", QStringLiteral("Skip &All"),
                           QStringLiteral("Skip all the remaining files"))),
      m_finish(MakeButton(this, "CmdFinish", QStringLiteral("&Finish"),
                          QStringLiteral("Close this wizard and save the changes to this file."))),
      m_help(MakeButton(this, "CmdHelp", QStringLiteral("&Help"),
                        QStringLiteral("Get some help on this process."))) {
    setObjectName(QStringLiteral("FrmFileWizard"));
    setWindowTitle(kTitle);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setStyleSheet(QStringLiteral("QDialog { background-color: #E2E2E2; }"));
    // The service's channel title and the file's name show as they stand, never as HTML that could name
    // files of this computer.
    for (QLabel* label : {m_channel, m_fileName})
        label->setTextFormat(Qt::PlainText);
    m_channel->setObjectName(QStringLiteral("LblChannelName"));
    // An empty channel title leaves the label without a trailing space.
    m_channel->setText(page.ChannelTitle.isEmpty() ? QStringLiteral("Channel:")
                                                   : QStringLiteral("Channel: ") + page.ChannelTitle);
    m_fileName->setObjectName(QStringLiteral("lblfilename"));
    m_fileName->setText(QStringLiteral("File Name: ") + page.FileName.trimmed());
    m_pathHidden->setObjectName(QStringLiteral("lblfilenamehide"));
    m_pathHidden->hide();
    m_title->setObjectName(QStringLiteral("TxtItemTitle"));
    m_description->setObjectName(QStringLiteral("TxtItemDescription"));
    // Tab moves on to the next control, as in the one-line boxes; it is never typed into the text.
    m_description->setTabChangesFocus(true);
    m_preview->setObjectName(QStringLiteral("LEAD1"));
    // A fixed size keeps the grid the same whether a picture shows or not.
    m_preview->setFixedSize(kPreviewSize);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ignore->setObjectName(QStringLiteral("ChkIgnore"));

    auto* heading = new QLabel(QStringLiteral("Describe Media"), this);
    heading->setObjectName(QStringLiteral("Label1"));
    heading->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    auto* explanation = new QLabel(
        QStringLiteral("If you give this media item an appropriate title and description, you will help "
                       "your Subscribers choose items that most interest them when they are listed in "
                       "your Channel."),
        this);
    explanation->setWordWrap(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(heading, 0, 0, 1, 3, Qt::AlignRight);
    grid->addWidget(explanation, 1, 0, 1, 3);
    grid->addWidget(m_channel, 2, 0, 1, 2);
    grid->addWidget(m_fileName, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Title:"), this), 4, 0);
    grid->addWidget(m_title, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 5, 0, Qt::AlignTop);
    grid->addWidget(m_description, 5, 1);
    // The preview spans rows 2 to 5 of the third column, beside the channel, file name, title and
    // description.
    grid->addWidget(m_preview, 2, 2, 4, 1);
    grid->addWidget(m_openItem, 6, 2);
    grid->addWidget(m_ignore, 7, 0, 1, 3);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    for (QPushButton* b : {m_prev, m_next, m_skip, m_skipAll, m_finish, m_help})
        buttons->addWidget(b);
    grid->addLayout(buttons, 8, 0, 1, 3);
    arrangeButtons(page);
    ShowThumb(page.Path);
    CenterForm(*this);

    // textEdited fires only for the user's typing, never for setText, so a programmatic change
    // does not count.
    const auto markDirty = [this] { m_dirty = true; };
    connect(m_title, &QLineEdit::textEdited, this, markDirty);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText, as in store(), so only changes made while the
        // box has focus count.
        if (m_description->hasFocus())
            m_dirty = true;
    });
    using Choice = FileWizardAnswer::Choice;
    connect(m_next, &QPushButton::clicked, this, [this] { store(Choice::Next); });
    // Finish records the same choice as Next; the two differ only in which is shown.
    connect(m_finish, &QPushButton::clicked, this, [this] { store(Choice::Next); });
    connect(m_prev, &QPushButton::clicked, this, [this] { store(Choice::Previous); });
    connect(m_skip, &QPushButton::clicked, this, [this] { skip(Choice::Skip); });
    connect(m_skipAll, &QPushButton::clicked, this, [this] { skip(Choice::SkipAll); });
    connect(m_help, &QPushButton::clicked, this,
            [this] { ShowHelpTopic(QStringLiteral("Tx_NewMediaMain"), m_helpBase); });
    // Opens the file in the system's default application; an empty path does nothing.
    connect(m_openItem, &QPushButton::clicked, this, [this] {
        if (!m_pathHidden->text().trimmed().isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_pathHidden->text().trimmed()));
    });
}

void FrmFileWizard::arrangeButtons(const FileWizardPage& page) {
    if (page.Count > 1) {
        // Example: 3 files at position 0 disable Previous and show Next; at position 2 Finish
        // replaces Next.
        const bool last = page.Position == page.Count - 1;
        m_prev->setEnabled(page.Position > 0);
        m_next->setVisible(!last);
        m_finish->setVisible(last);
        return;
    }
    // A single file needs no navigation: Skip becomes Cancel and Finish is the way to store.
    m_next->hide();
    m_prev->hide();
    m_skipAll->hide();
    m_skip->setText(QStringLiteral("&Cancel"));
    m_finish->show();
}

void FrmFileWizard::ShowThumb(const QString& path) {
    m_preview->clear();
    m_preview->hide();
    m_openItem->hide();
    const QFileInfo info(path);
    // Missing paths, paths that are not files and empty files show neither the preview nor the
    // Open button.
    if (!info.isFile() || info.size() < 1)
        return;
    if (!isPreviewable(GetExtension(path).trimmed().toUpper())) {
        m_openItem->show();
        return;
    }
    QImageReader reader(path);
    // Applies the image's orientation metadata, so a rotated photo shows upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // A picture that cannot be read leaves both the preview and the button hidden.
    if (image.isNull())
        return;
    // A picture larger than the box is fitted into it; a smaller one keeps its natural size.
    if (image.width() > kPreviewSize.width() || image.height() > kPreviewSize.height())
        image = image.scaled(kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_preview->setPixmap(QPixmap::fromImage(image));
    m_preview->show();
}

void FrmFileWizard::store(FileWizardAnswer::Choice choice) {
    // A blank title keeps the window open and puts the cursor back in the title box; nothing is
    // stored.
    if (m_title->text().trimmed().isEmpty()) {
        Prompter::current().message(QStringLiteral("You must enter a title for this item."), Prompter::OkOnly,
                                    Prompter::Exclamation, QStringLiteral("MISSING TITLE"));
        m_title->setFocus();
        return;
    }
    // The CleanTypography result is written back into the boxes and then read from them, so the
    // answer holds it; only the title is trimmed.
    m_title->setText(CleanTypography(m_title->text()).trimmed());
    m_description->setPlainText(CleanTypography(m_description->toPlainText()));
    m_answer.Chosen = choice;
    m_answer.Title = m_title->text();
    m_answer.Description = m_description->toPlainText();
    m_answer.Exclude = m_ignore->isChecked();
    accept();
}

void FrmFileWizard::skip(FileWizardAnswer::Choice choice) {
    // A declined confirmation keeps the window open with the user's edits.
    if (!confirmLosingChanges())
        return;
    // Reset so that no title or description typed on the skipped page reaches the caller.
    m_answer = {};
    m_answer.Chosen = choice;
    accept();
}

bool FrmFileWizard::confirmLosingChanges() {
    return !m_dirty ||
           Prompter::current().message(QStringLiteral("Are you sure you wish to cancel and lose your "
                                                      "changes?"),
                                       Prompter::YesNo, Prompter::Exclamation,
                                       QStringLiteral("Cancel?")) == Prompter::Yes;
}

void FrmFileWizard::reject() {
    // The close box ends the run, as Skip All does, without a question.
    m_answer = {};
    QDialog::reject();
}

FileWizardAnswer FileWizardWindow::Ask(const FileWizardPage& page) {
    // A new window for each page; its answer is returned before the window goes out of scope.
    FrmFileWizard window(page, m_helpBase);
    window.exec();
    return window.answer();
}

} // namespace brv
