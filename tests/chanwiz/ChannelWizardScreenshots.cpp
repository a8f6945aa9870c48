// Shows every panel of the channel wizard window with sample data and saves what the X server shows of the
// window, frame included, as PNG files into the folder given as the first argument. Run it under a real X
// server with a window manager (scripts/chanwiz-screenshots.sh); not part of the test run.
#include "Database.h"
#include "FrmWizard.h"
#include "OnScreen.h"
#include "ProgramContext.h"
#include "SelectFolderPanel.h"
#include "TestEnvironment.h"
#include "cResponse.h"
#include "cWorkFolder.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

// Draws a 640x420 picture in one colour with a white circle of radius 60 at (460,120), so each
// sample picture looks distinct.
void makePicture(const QString& path, const QColor& color) {
    QImage image(640, 420, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(460, 120), 60, 60);
    painter.end();
    image.save(path);
}

// Creates "Trips 2026" on disk and as a folders row. The key is read back as max([key]) right
// after the insert, so the new row must hold the largest key.
qint32 sampleFolder(brv::DbConnection& db, const QString& root) {
    const QString folder = root + QStringLiteral("/Trips 2026");
    QDir().mkpath(folder);
    db.exec("insert into folders ([folder], [userkey], [type], [new]) values (?, 1, 0, 0)", {folder});
    const qint32 key = db.scalar("select max([key]) from folders").toInt();
    const struct {
        const char* name;
        QColor color;
    } files[] = {
        {"beach.jpg", QColor(30, 120, 200)}, {"harbour.png", QColor(20, 150, 90)}, {"route.txt", {}}};
    // A default QColor is invalid, so route.txt becomes a text file while the two coloured entries
    // become pictures.
    for (const auto& file : files) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(file.name);
        if (file.color.isValid())
            makePicture(path, file.color);
        else
            brv::test::TestEnvironment::writeFile(path, "Day 1: the coast road.");
        db.exec("insert into files ([folderkey], [userkey], [filename], [path]) values (?, 1, ?, ?)",
                {key, QString::fromLatin1(file.name), path});
    }
    return key;
}

// Stands in for the channel reply and is applied by hand with ApplyChannelReply. The template HTML
// is escaped because it sits as text inside the reply's ITEM elements, and ||NAME|| placeholders
// are filled by the wizard.
QString sampleReply() {
    return QStringLiteral(
        "<root><ITEM name=\"TITLE\">Trips 2026</ITEM>"
        "<ITEM name=\"DESCRIPTION\">Pictures and notes of our summer along the coast.</ITEM>"
        "<ITEM name=\"INVITEE\">ann@example.test</ITEM>"
        "<ITEM name=\"MEDIAT-\\12\">Harbour festival video</ITEM>"
        "<ITEM name=\"ADDRESSBOOK\">bob@example.test</ITEM><ITEM name=\"ADDRESSBOOK\">cy@example.test</ITEM>"
        "<ITEM name=\"INVITETEMPLATE\">&lt;html&gt;&lt;body&gt;&lt;h2&gt;||CHANNELTITLE||&lt;/h2&gt;"
        "&lt;p&gt;&lt;img src=\"||TOKENURL||\" width=\"160\"&gt;&lt;/p&gt;"
        "&lt;p&gt;||CHANNELDESCRIPTION||&lt;/p&gt;||TEMPLATE:INVITE_BODY.TEM||"
        "&lt;p&gt;||CHGTOKENANCHOR||||CHGTOKENTEXT||&lt;/a&gt;&lt;/p&gt;"
        "&lt;p&gt;||SHOWSUBSCRIPTIONURL||&lt;/p&gt;||TEMPLATE:INVITE_FOOTER.TEM||&lt;/body&gt;&lt;/html&gt;</"
        "ITEM>"
        "<ITEM name=\"INVITEFOOTERTEMPLATE\">&lt;p&gt;&lt;i&gt;Sent for ||BROADCASTERNAME|| by "
        "Brisvane&lt;/i&gt;&lt;/p&gt;</ITEM>"
        "<ITEM name=\"INVITEBODYTEMPLATE\">Hello,&lt;br&gt;I would like you to see my channel.</ITEM>"
        "<ITEM name=\"SUBJECT\">||BROADCASTERNAME|| invites you to ||CHANNELTITLE||</ITEM>"
        "<ITEM name=\"BROADCASTER\">Dana</ITEM></root>");
}

// Waits 200 ms so pending paints finish before the window is captured, and names on stderr any
// file that could not be written.
bool save(QWidget& window, const QString& file) {
    QTest::qWait(200);
    if (brv::test::screenImageOf(window).save(file, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// Buttons are found by object name, such as "CmdNext" or "CmdSkipAll".
void click(QWidget& window, const char* name) {
    window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

} // namespace

// Exits with 2 when no folder is given, with 1 when the context fails to start or any shot fails,
// and with 0 otherwise.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    brv::test::TestEnvironment env;
    QString error;
    brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    auto context = brv::ProgramContext::Start(brv::ProgramContext::DebugReading::TextFlag, error);
    if (!context)
        return 1;
    // The sample folder lies in the user's documents, where the folder chooser starts.
    const QString documents = env.path("docs");
    brv::test::TestEnvironment::writeFile(env.path("config/user-dirs.dirs"),
                                          "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    const qint32 folderKey = sampleFolder(*context->Conn, documents);
    // An extra empty folder beside the sample one, so the chooser lists more than one entry.
    QDir().mkpath(documents + "/Recipes");

    brv::ChannelWizardSettings settings;
    settings.Conn = context->Conn.get();
    settings.MiscPath = context->WorkFolder.MiscPath();
    settings.SiteBase = QStringLiteral("https://www.brisvane.com");
    settings.ShowWelcome = true;
    // Ignores the chosen path and always reports the sample folder as an existing one, so Next
    // from SelectFolder moves on.
    settings.PrepareFolder = [folderKey](const QString&, bool& isNew) {
        isNew = false;
        return folderKey;
    };
    brv::FrmWizard window(settings);
    window.Start(0, brv::ChannelWizardMode::ModeSelectFolder);
    window.show();
    bool ok = save(window, out + "/chanwiz-1-welcome.png");
    click(window, "CmdNext");
    auto* path = window.findChild<QLineEdit*>("TxtPath");
    path->setText(documents + "/Trips 2026");
    // Return starts the folder listing. qWaitFor returns false if Listing() stays true past its
    // timeout, and that clears ok.
    QTest::keyClick(path, Qt::Key_Return);
    auto* chooser = static_cast<brv::SelectFolderPanel*>(window.panel(brv::PanelKey::SelectFolder));
    // Once ok is false, the && skips every later save, but the clicks still run so the window
    // keeps moving through its panels.
    ok = ok && QTest::qWaitFor([chooser] { return !chooser->Listing(); });
    ok = ok && save(window, out + "/chanwiz-2-select-folder.png");
    click(window, "CmdNext");
    // The sample reply is applied directly and changed is emitted, so the Describe Channel panel
    // shows the sample data before its shot.
    brv::cResponse reply;
    reply.Load(sampleReply());
    window.wizard().data().ApplyChannelReply(reply);
    window.wizard().data().FillChannelDetails();
    emit window.wizard().changed();
    ok = ok && save(window, out + "/chanwiz-3-describe-channel.png");
    // Selects the first media row before moving on to the media list.
    window.wizard().SelectedRow = 0;
    click(window, "CmdNext");
    ok = ok && save(window, out + "/chanwiz-4-media-list.png");
    click(window, "CmdNext");
    ok = ok && save(window, out + "/chanwiz-5-media-item.png");
    click(window, "CmdSkipAll");
    ok = ok && save(window, out + "/chanwiz-6-invite-subscribers.png");
    click(window, "CmdNext");
    ok = ok && save(window, out + "/chanwiz-7-personalize-invitation.png");
    // ChangeToken opens a modal chooser and runs its own event loop. This zero timer fires inside
    // that loop, captures the active modal widget and closes it so ChangeToken can return. If no
    // modal widget is active, nothing is saved and ok is left as it was.
    QTimer::singleShot(0, &window, [&] {
        if (QWidget* chooser = QApplication::activeModalWidget()) {
            ok = ok && save(*chooser, out + "/chanwiz-8-change-image.png");
            chooser->close();
        }
    });
    window.ChangeToken();
    return ok ? 0 : 1;
}
