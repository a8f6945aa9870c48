/*
 * Tests ReadFileVersion and TransmitterDetails. A file's version is the text after a
 * "BRV-VERSION:" marker up to a terminating NUL; a missing marker, a missing terminator, an empty
 * version or a missing file each read as an empty string. The built programs are checked against
 * the project version, and a temporary folder checks the details' row order and the list of
 * unreadable files.
 */
#include "FileVersion.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brv;

namespace {

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

TEST(FileVersionTest, TheBuiltProgramsCarryTheProjectVersion) {
    // BRV_TEST_PROGRAM_DIR and BRV_VERSION come from the build, so this test checks the programs
    // that were actually built.
    for (const char* name :
         {"BRV_Main", "BRV_Tx_Detect", "BRV_Tx_Respond", "BRV_Tx_Message", "libBRVCOMM.so"})
        EXPECT_EQ(ReadFileVersion(QStringLiteral(BRV_TEST_PROGRAM_DIR "/") + QLatin1String(name)),
                  QStringLiteral(BRV_VERSION))
            << name;
}

TEST(FileVersionTest, MarkersAreFoundAcrossReadsAndMissingOnesReadEmpty) {
    QTemporaryDir dir;
    const QByteArray marker = QByteArray("BRV-VERSION") + ":3.1.0.83" + '\0';
    struct Case {
        const char* name;
        QByteArray data;
        QString version;
    };
    const Case cases[] = {
        {"plain", QByteArray(100, 'x') + marker + "tail", QStringLiteral("3.1.0.83")},
        {"across", QByteArray((1 << 20) - 14, 'x') + marker + QByteArray(50, 'y'),
         QStringLiteral("3.1.0.83")},
        {"unterminated", QByteArray("BRV-VERSION") + ":65535.1x", QString()},
        {"prefix only", QByteArray("BRV-VERSION") + ':' + '\0', QString()},
        {"none", QByteArray(5000, 'z'), QString()},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        writeFile(path, c.data);
        EXPECT_EQ(ReadFileVersion(path), c.version) << c.name;
    }
    EXPECT_TRUE(ReadFileVersion(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(FileVersionTest, TheDetailsListEveryProgramFileInOrderWithAnEmptyBuildWhenMissing) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("BRV_Tx_Respond")), QByteArray("BRV-VERSION") + ":2.0.1" + '\0');
    const TransmitterDetails details = TransmitterDetails::Read(dir.path(), QStringLiteral("ABC123"));
    EXPECT_EQ(details.IdLine, QStringLiteral("Transmitter ID: ABC123"));
    ASSERT_EQ(details.Rows.size(), 11);
    EXPECT_EQ(details.Rows[0].first, QStringLiteral("BRV_Main"));
    EXPECT_EQ(details.Rows[1], qMakePair(QStringLiteral("BRV_Tx_Respond"), QStringLiteral("2.0.1")));
    EXPECT_EQ(details.Rows[10].first, QStringLiteral("libBRVLOG.so"));
    // Only BRV_Tx_Respond exists in the folder, so the other 10 of the 11 listed files are
    // unreadable, yet each of them still has a row.
    EXPECT_EQ(details.Unreadable.size(), 10);
    EXPECT_FALSE(details.Unreadable.contains(QStringLiteral("BRV_Tx_Respond")));
}
