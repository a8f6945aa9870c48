/*
 * Sets up and tears down the surroundings each console test runs in. It also gives helpers that
 * seed the database and read back what the fake wizard was started with. SetUp needs its order:
 * the gateway listens before its URL is written into the installed settings, and the fake wizard
 * is copied into the program folder before that folder becomes the program's path. TearDown clears
 * the URL handler, the program path and the log variable, so nothing carries into the next test.
 */
#include "ConsoleFixture.h"

#include "CredentialStore.h"
#include "ProgramFolder.h"
#include "UrlOpener.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace brv::test {

void ConsoleFixture::SetUp() {
    ASSERT_TRUE(gateway.listen());
    env.writeInstalledSettings(gateway.url());
    QString error;
    ASSERT_TRUE(OpenDatabase(cWorkFolder().PublicPath(), error)) << error.toStdString();
    context = ProgramContext::Start(ProgramContext::DebugReading::TextFlag, error);
    ASSERT_TRUE(context) << error.toStdString();
    programFolder = env.path("program");
    QDir().mkpath(programFolder);
    // BRV_FAKE_WIZARD is a path fixed at build time; QFile::copy does not overwrite, so the
    // program folder must not already hold the wizard.
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRV_FAKE_WIZARD), programFolder + "/BRV_Tx_Wizard"));
    ProgramFolder::setPath(programFolder);
    // The fake wizard learns its log path from this variable, and wizardStarts reads the same
    // file.
    qputenv("BRV_FAKE_WIZARD_LOG", env.path("wizard.log").toUtf8());
    // Every address the program asks to open is recorded in opened and reported as opened.
    UrlOpener::setHandler([this](const QUrl& url) {
        opened << url;
        return true;
    });
}

void ConsoleFixture::TearDown() {
    UrlOpener::setHandler({});
    ProgramFolder::setPath({});
    qunsetenv("BRV_FAKE_WIZARD_LOG");
}

qint32 ConsoleFixture::addFolder(const QString& path, const std::optional<QString>& title) {
    DbConnection& db = *context->Conn;
    db.exec("insert into folders ([folder], [userkey], [type], [new], [addtoscan]) values (?, 1, 0, 0, 0)",
            {path});
    // Reads the new row's key back as the highest key in folders.
    const qint32 key = db.scalar("select max([key]) from folders").toInt();
    // Three cases: nullopt adds no channel row; a null QString stores a typed null title; any
    // other string is stored as the title.
    if (title)
        db.exec("insert into channels ([folderkey], [title]) values (?, ?)",
                {key, title->isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(*title)});
    return key;
}

bool ConsoleFixture::addAccount() {
    const QString account = QStringLiteral("ann@example.test");
    // && stops at the first failing step, so false means the account may be partly written.
    return context->Conn->exec("delete from users") &&
           context->Conn->exec("insert into users ([username]) values (?)", {account}) &&
           CredentialStore::writePassword(account, "s3cret");
}

qint32 ConsoleFixture::addFile(qint32 folderKey, const QString& path) {
    DbConnection& db = *context->Conn;
    db.exec("insert into files ([folderkey], [userkey], [filename], [path]) values (?, 1, ?, ?)",
            {folderKey, path.section('/', -1), path});
    return db.scalar("select max([key]) from files").toInt();
}

QList<QStringList> ConsoleFixture::wizardStarts() const {
    QFile log(env.path("wizard.log"));
    QList<QStringList> starts;
    // A missing log means the wizard never started, so the list is empty.
    if (!log.open(QIODevice::ReadOnly))
        return starts;
    QStringList current;
    // Each argument is on its own line and a "--" line closes one start; e.g. "/DEL\n42\n--\n"
    // gives one start ["/DEL", "42"]; lines after the last "--" are not counted yet.
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line == "--") {
            starts << current;
            current.clear();
        } else if (!line.isEmpty()) {
            current << QString::fromUtf8(line);
        }
    }
    return starts;
}

bool ConsoleFixture::waitForWizardStarts(int count) const {
    // Polls the log for up to 10 seconds; true once at least count starts are there.
    return QTest::qWaitFor([&] { return wizardStarts().size() >= count; }, 10000);
}

std::unique_ptr<Console> ConsoleFixture::makeConsole() {
    auto console = std::make_unique<Console>(*context, gateway.url());
    // Short login and session retry durations, so tests whose sign-in fails finish quickly.
    console->session().setLoginRetry(std::chrono::milliseconds(300), std::chrono::milliseconds(50));
    console->session().setSessionRetry(std::chrono::milliseconds(2000), std::chrono::milliseconds(50));
    return console;
}

} // namespace brv::test
