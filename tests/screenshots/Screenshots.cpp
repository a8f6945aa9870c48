// Draws the bubble, the console and the About box with sample data and saves them as PNG files into the
// folder given as the first argument. Run it under a real X server (scripts/screenshots.sh uses Xvfb); not
// part of the test run.
#include "AccountEntries.h"
#include "BubbleProcess.h"
#include "Console.h"
#include "FakeServers.h"
#include "FrmMain.h"
#include "FrmMessage.h"
#include "FrmNetcastWiz.h"
#include "FrmSplash.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "TrayContext.h"
#include "TrayMain.h"
#include "cWorkFolder.h"
#include "store/Database.h"
#include "store/ProgramContext.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <cstdio>

namespace {

// Prints the failing path on stderr and returns false, so the && chain in main stops at the first
// picture that cannot be written.
bool save(const QPixmap& picture, const QString& file) {
    if (picture.save(file, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// Style 0 picks the new-media title and text, and any other style picks the folder-change ones;
// the style is also passed on to show as its last argument.
bool bubble(const QString& folder, int style, const QString& file) {
    brv::BubbleProcess process([] { return false; });
    brv::FrmMessage window(process);
    process.show(style == 0 ? QStringLiteral("New Media Found") : QStringLiteral("Folder Change"),
                 style == 0
                     ? QStringLiteral("3 new files were added to the Channel 'Trips 2026'. Would you like "
                                      "to describe them now?")
                     : QStringLiteral("The folder of the Channel 'Music' cannot be found. Would you like to "
                                      "review it now?"),
                 0, style);
    // Lets the event loop run for 300 ms so the bubble is drawn before the screen is grabbed.
    QTest::qWait(300);
    // The whole screen, so the bubble shows in its corner.
    return save(QGuiApplication::primaryScreen()->grabWindow(0), folder + file);
}

bool console(const QString& folder) {
    QString error;
    brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    // Only a failed context start ends this shot early; the error text filled in here and by
    // OpenDatabase is not printed.
    auto context = brv::ProgramContext::Start(brv::ProgramContext::DebugReading::TextFlag, error);
    if (!context)
        return false;
    const QString home = QDir::homePath();
    const struct {
        QString folder;
        const char* title;
    } rows[] = {{home + "/Pictures/Trips 2026", "Trips 2026"},
                {"/srv/media/Music", "Music Live"},
                {home + "/Videos/Family", "Family Films"}};
    // For each sample row, a folder is inserted first, then a channel that points at it through
    // max([key]), so the two inserts must stay in this order.
    for (const auto& row : rows) {
        context->Conn->exec("insert into folders ([folder], [userkey], [type]) values (?, 1, 0)",
                            {row.folder});
        context->Conn->exec(
            "insert into channels ([folderkey], [title]) values ((select max([key]) from folders), ?)",
            {QString::fromUtf8(row.title)});
    }
    brv::Console console(*context, QString());
    brv::FrmNetcastWiz window(console);
    // The folder list is filled from the three rows just inserted, before the window is shown and
    // a row is selected.
    console.FillFolderList();
    window.show();
    // Selects the row at index 1, so the picture shows a highlighted entry.
    window.findChild<QTableView*>(QStringLiteral("ctList1"))->selectRow(1);
    QTest::qWait(300);
    return save(window.grab(), folder + "/console.png");
}

bool about(const QString& folder) {
    brv::TrayContext context;
    // Sample web base and client id, shown by both the About box and the details window.
    context.Settings.WebBase = QStringLiteral("https://www.brisvane.example");
    context.Identity.ClientGUID = QStringLiteral("11111111222233334444555555555555");
    brv::frmSplash box(context);
    box.show();
    QTest::qWait(200);
    if (!save(box.grab(), folder + "/about.png"))
        return false;
    // The details window gets a bin path beside the program folder, along with the same client id.
    brv::FrmTxDetails details(brv::ProgramFolder::path() + QStringLiteral("/../bin"),
                              context.Identity.ClientGUID);
    details.show();
    QTest::qWait(200);
    return save(details.grab(), folder + "/transmitter-details.png");
}

// The status window during an upload, with a stand-in responder reporting it.
bool statusWindow(const QString& folder, brv::test::TestEnvironment& env) {
    // The gateway must be listening before its URL is written into the installed settings that the
    // tray reads.
    brv::test::TestGateway gateway;
    if (!gateway.listen())
        return false;
    env.writeInstalledSettings(gateway.url());
    brv::ProgramFolder::setPath(env.path(QStringLiteral("program")));
    QDir().mkpath(env.path(QStringLiteral("program")));
    brv::TrayContext context;
    QString error;
    context.Conn = brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    if (!context.Conn ||
        !brv::SaveUser(context, QStringLiteral("ann@example.test"), QStringLiteral("pw"), {}, {}))
        return false;
    // A file with key 1 and an upload of it, so the fake responder's currentFile of 1 names a
    // known file.
    context.Conn->exec(
        "insert into files ([key], [Filename], [Path]) values (1, 'HOLIDAY AT THE SEA.JPG', '/x')");
    context.Conn->exec("insert into uploads ([key], [FileKey]) values (1, 1)");
    brv::test::FakeResponder responder;
    // Status 1 and 42 percent are the values the status window is expected to show.
    responder.status = 1;
    responder.currentFile = 1;
    responder.percent = 42;
    brv::test::FakePublication published(brv::test::kResponder, &responder);
    brv::TrayMain tray;
    if (!tray.Start())
        return false;
    // Gives the started tray 2.5 s before its status window is grabbed.
    QTest::qWait(2500);
    const bool saved = save(tray.statusWindow()->grab(), folder + "/status-window.png");
    // Clears the program path set above, but only when this line is reached.
    brv::ProgramFolder::setPath({});
    return saved;
}

} // namespace

// Returns exit code 2 when no folder is given, 1 when any shot fails, and 0 when all are saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The folder is made absolute and created; each file name passed below starts with '/', so it
    // is simply appended.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    brv::test::TestEnvironment env;
    const bool ok = bubble(folder, 0, "/bubble-new-media.png") &&
                    bubble(folder, 1, "/bubble-folder-change.png") && console(folder) && about(folder) &&
                    statusWindow(folder, env);
    return ok ? 0 : 1;
}
