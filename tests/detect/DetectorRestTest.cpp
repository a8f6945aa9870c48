#include "DetectorFixture.h"
#include "FileLister.h"
#include "store/WizardHolds.h"

#include <QDir>
#include <QFile>
#include <optional>

using namespace brv;

namespace {

// What a check tick costs once nothing happens: the database is asked through statements kept from the first
// tick, and no file of the netcast folders is looked at, however many they hold. Run without a wizard, and
// beside one that holds the folder, whose hold the tick looks at too.
class DetectorRestTest : public test::DetectorFixture, public ::testing::WithParamInterface<bool> {
protected:
    void fill(int files) {
        for (int i = 0; i < files; ++i) {
            const QString folder = QStringLiteral("%1/set%2").arg(media).arg(i / 100);
            QDir().mkpath(folder);
            QFile file(QStringLiteral("%1/clip%2.mp3").arg(folder).arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("ID3");
        }
    }
};

} // namespace

TEST_P(DetectorRestTest, TicksAtRestPrepareNothingAndLookAtNoFile) {
    constexpr int kFiles = 300;
    fill(kFiles);
    std::optional<WizardHolds> wizard;
    if (GetParam()) {
        wizard.emplace(*db);
        QString error;
        ASSERT_GT(wizard->HoldFolder(1, false, error), 0) << error.toStdString();
    }
    Detector detector;
    start(detector);
    // The folder's files were found, recorded and sent.
    ASSERT_TRUE(until(
        [&] {
            return detector.atRest() && db->scalar("select count(*) from files").toInt() == kFiles &&
                   db->scalar("select count(*) from files where [new]<>0").toInt() == 0;
        },
        60000));
    detector.checkTick();
    const quint64 prepared = DbConnection::preparedInProcess();
    const quint64 lookedAt = FileLister::lookedAtInProcess();
    for (int tick = 0; tick < 20; ++tick)
        detector.checkTick();
    EXPECT_TRUE(detector.atRest());
    EXPECT_EQ(DbConnection::preparedInProcess() - prepared, 0u);
    EXPECT_EQ(FileLister::lookedAtInProcess() - lookedAt, 0u);
    if (wizard)
        wizard->ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(WizardHold, DetectorRestTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("BesideAWizard") : std::string("Alone");
                         });
