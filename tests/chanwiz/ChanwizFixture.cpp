/*
 * Builds the surroundings each channel wizard test runs in. SetUp starts the test gateway and
 * writes settings that point at it. It then opens a database in the work folder, starts the
 * program context and opens a wizard-style session. The helpers write folders and files both to
 * disk and as rows through the context's connection, and return the newest key. They also build
 * wizard settings whose folder preparation calls back into the fixture, so SetUp must finish
 * before any helper runs, since each one dereferences context or connect.
 */
#include "ChanwizFixture.h"

#include "cWorkFolder.h"
#include "store/Database.h"
#include "store/WizardHolds.h"

#include <QDir>
#include <QFile>

namespace brv::test {

void ChanwizFixture::SetUp() {
    // Each ASSERT here returns from SetUp at once, so no later step runs on a gateway, database or
    // context that failed to come up.
    ASSERT_TRUE(gateway.listen());
    env.writeInstalledSettings(gateway.url());
    QString error;
    ASSERT_TRUE(OpenDatabase(cWorkFolder().PublicPath(), error)) << error.toStdString();
    context = ProgramContext::Start(ProgramContext::DebugReading::TextFlag, error);
    ASSERT_TRUE(context) << error.toStdString();
    connect = std::make_unique<cConnect>(cConnect::Style::Wizard());
    connect->UserName = QStringLiteral("ann@example.test");
    connect->Password = QStringLiteral("pw");
    connect->GatewayURL = gateway.url();
    connect->ClientGUID = QStringLiteral("GUID7");
    connect->setSessionRetry(std::chrono::milliseconds(2000), std::chrono::milliseconds(50));
    connect->InitSession();
    // The tests need an open session, so a key of zero or less fails the setup.
    ASSERT_GT(connect->SessionKey, 0);
}

qint32 ChanwizFixture::addFolder(const QString& name, bool isNew) {
    const QString path = env.path(QStringLiteral("media/") + name);
    QDir().mkpath(path);
    DbConnection& db = *context->Conn;
    // The row gets user key 1 and addtoscan 0, and isNew becomes 1 or 0 in the [new] column.
    db.exec("insert into folders ([folder], [userkey], [type], [new], [addtoscan]) values (?, 1, 0, ?, 0)",
            {path, isNew ? 1 : 0});
    // The highest key in folders is taken as the row just inserted.
    return db.scalar("select max([key]) from folders").toInt();
}

QString ChanwizFixture::folderPath(qint32 folderKey) const {
    return context->Conn->scalar("select [folder] from folders where [key]=?", {folderKey}).toString();
}

qint32 ChanwizFixture::addFile(qint32 folderKey, const QString& name, const QVariant& title, bool tokenMedia,
                               const QByteArray& content) {
    const QString path = folderPath(folderKey) + QLatin1Char('/') + name;
    TestEnvironment::writeFile(path, content);
    DbConnection& db = *context->Conn;
    db.exec("insert into files ([folderkey], [userkey], [filename], [path], [title], [tokenmedia], [new], "
            "[changed], [wizardchange]) values (?, 1, ?, ?, ?, ?, 0, 0, 1)",
            {folderKey, name, path, title.isValid() ? title : QVariant(QMetaType(QMetaType::QString)),
             tokenMedia ? 1 : 0});
    return db.scalar("select max([key]) from files").toInt();
}

void ChanwizFixture::replyChannel(const QList<ReplyElement>& elements) {
    gateway.on(118, GatewayReply::document(elements));
}

ChannelWizardSettings ChanwizFixture::settings(bool showWelcome) {
    ChannelWizardSettings settings;
    settings.Conn = context->Conn.get();
    settings.Connect = connect.get();
    settings.MiscPath = miscPath();
    settings.SiteBase = QStringLiteral("http://127.0.0.1");
    settings.ShowWelcome = showWelcome;
    // The lambda captures this, so the settings must not outlive the fixture.
    settings.PrepareFolder = [this](const QString& path, bool& isNew) { return prepare(path, isNew); };
    return settings;
}

qint32 ChanwizFixture::prepare(const QString& path, bool& isNew) {
    prepared << path;
    isNew = preparedNew;
    QString error;
    // Only a positive preparedKey holds a folder; with the default 0 the wizard gets key 0 and
    // nothing is held, while a zero result from HoldFolder fails the test with the error it wrote.
    if (preparedKey > 0) {
        EXPECT_NE(WizardHolds(*context->Conn).HoldFolder(preparedKey, preparedNew, error), 0)
            << error.toStdString();
    }
    return preparedKey;
}

std::unique_ptr<ChannelWizard> ChanwizFixture::makeWizard(ChannelWizardMode mode, qint32 folderKey,
                                                          bool showWelcome) {
    auto wizard = std::make_unique<ChannelWizard>(settings(showWelcome));
    // The folder path goes into the wizard's state before Start, so Start already sees it; with no
    // positive key the state keeps its own path.
    if (folderKey > 0)
        wizard->state().FolderPath = folderPath(folderKey);
    wizard->Start(folderKey, mode);
    return wizard;
}

QVariant ChanwizFixture::value(const QString& sql, const QVariantList& values) const {
    return context->Conn->scalar(sql, values);
}

} // namespace brv::test
