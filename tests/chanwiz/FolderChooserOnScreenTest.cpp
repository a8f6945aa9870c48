// The folder chooser as a person meets it: inside the channel wizard window, run modally as the wizard
// program runs it, on a real X server with a window manager.
#include "FolderChooserFixture.h"
#include "FolderFileList.h"
#include "OnScreen.h"
#include "SelectFolderPanel.h"
#include "WidgetPrompter.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace brv::test {
namespace {

class FolderChooserOnScreen : public FolderChooserFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        FolderChooserFixture::SetUp();
        WidgetPrompter::install();
    }
    // Runs the steps inside the window's own modal loop, then cancels the wizard.
    void runModally(const std::function<void()>& steps) {
        openWindow(false);
        QTimer::singleShot(0, frm.get(), [&] {
            steps();
            QTest::mouseClick(frm->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
        });
        EXPECT_EQ(frm->exec(), QDialog::Rejected);
    }
    void clickHeader(int section) {
        QHeaderView* header = list->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
    }
};

TEST_F(FolderChooserOnScreen, TheChooserPaintsWholeAndBrowsesWithTheMouseAndTheKeyboard) {
    for (const auto& [name, size] : {std::pair{"big.mp4", 100}, {"small.txt", 9}})
        TestEnvironment::writeFile(media() + QLatin1Char('/') + QLatin1String(name), QByteArray(size, 'x'));
    runModally([&] {
        EXPECT_TRUE(paints(*frm));
        EXPECT_EQ(cutOffTexts(*frm), QStringList());

        clickNode(documents());
        EXPECT_EQ(path(), documents());
        EXPECT_EQ(rowNames(), QStringList({"Holiday", "notes.txt"}));

        typePath(media());
        EXPECT_EQ(path(), media());
        EXPECT_EQ(rowNames(),
                  QStringList({".config", "Trips", "beach.jpg", "big.mp4", "route.txt", "small.txt"}));
        clickHeader(FolderFileList::Size);
        clickHeader(FolderFileList::Size);
        EXPECT_EQ(rowNames(),
                  QStringList({".config", "Trips", "beach.jpg", "route.txt", "small.txt", "big.mp4"}));

        clickButton("CmdUpFolder");
        EXPECT_EQ(path(), drive("disk"));
        TestEnvironment::writeFile(drive("disk") + QStringLiteral("/later.txt"), "x");
        clickButton("CmdRefresh");
        EXPECT_EQ(rowNames(), QStringList({"media", "later.txt"}));

        typePath(media());
        bool asked = false;
        whenModalShown([&](QWidget& input) {
            input.findChild<QLineEdit*>()->setText(QStringLiteral("Trips"));
            whenModalShown([&](QWidget& box) {
                asked = true;
                EXPECT_TRUE(paints(box));
                EXPECT_EQ(box.windowTitle(), QStringLiteral("FOLDER ALREADY EXISTS"));
                EXPECT_EQ(cutOffTexts(box), QStringList());
                pressBoxButton(box, QStringLiteral("No"));
            });
            pressBoxButton(input, QStringLiteral("OK"));
        });
        clickButton("CmdNewFolder");
        EXPECT_TRUE(asked);
        EXPECT_EQ(path(), media());
        EXPECT_TRUE(frm->isVisible()) << "the boxes leave the wizard open";
    });
}

} // namespace
} // namespace brv::test
