/*
 * Tests FrmChangeToken, the dialog that picks the channel's representative image. It lists a
 * browse row, a web-address row, then one row per media item of the wizard's folder. The fixture
 * makes a folder holding a picture and a text file, plus a wizard given that folder; each test
 * builds a chooser over that wizard and a WebResources. ProcessClick moves the marked row and the
 * pending path, and acceptChoice then writes the choice into the wizard state and the media rows'
 * Rep flags.
 */
#include "FrmChangeToken.h"

#include "ChanwizFixture.h"
#include "FittedPicture.h"
#include "IndexFixture.h"
#include "OpenWatch.h"
#include "WebResources.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace brv::test {
namespace {

class FrmChangeTokenTest : public ChanwizFixture {
protected:
    void SetUp() override {
        ChanwizFixture::SetUp();
        folder = addFolder("trip");
        // beach.jpg holds a real 40 by 30 JPEG; notes.txt is added with the flag set, which makes
        // it the stored representative item the media case expects.
        addFile(folder, "beach.jpg", "Beach", false, Picture(40, 30, "JPG"));
        addFile(folder, "notes.txt", "Notes", true);
        wizard = makeWizard(ChannelWizardMode::ModeGivenFolder, folder);
    }
    // Reads column 1 of every row, where the titles are shown.
    QStringList titles(FrmChangeToken& chooser) const {
        auto* list = chooser.findChild<QTableWidget*>("cLstItems");
        QStringList result;
        for (int row = 0; row < list->rowCount(); ++row)
            result << list->item(row, 1)->text();
        return result;
    }

    qint32 folder = 0;
    std::unique_ptr<ChannelWizard> wizard;
    // Handed to each chooser for web images; the last test waits on its arrived signal.
    WebResources web;
};

TEST_F(FrmChangeTokenTest, TheChooserListsItsChoicesAndMarksThePendingOne) {
    const struct {
        TokenType type;
        int marked;
    } cases[] = {{TokenType::TokenImageFile, FrmChangeToken::BrowseRow},
                 {TokenType::TokenImageURL, FrmChangeToken::UrlRow},
                 // The stored representative item, notes.txt.
                 {TokenType::TokenMediaItem, FrmChangeToken::FirstMediaRow + 1}};
    for (const auto& c : cases) {
        wizard->state().Values.TokenType = c.type;
        // The type is set before the chooser is built, so the mark reflects the state seen at
        // construction.
        FrmChangeToken chooser(*wizard, web);
        EXPECT_EQ(chooser.markedRow(), c.marked) << int(c.type);
        // The list is the same whatever is marked: the two fixed rows, then the media titles in
        // folder order.
        EXPECT_EQ(titles(chooser), (QStringList{"Browse your computer for a file",
                                                "Enter a web address (URL)", "Beach", "Notes"}));
        EXPECT_EQ(chooser.findChild<QLabel*>("Label1")->text(),
                  "Click on a media item in the list below to select it as the representative item for this "
                  "channel.");
        EXPECT_EQ(chooser.findChild<QPushButton*>("CmdFinish")->toolTip(),
                  "Close this window and perform the selected action");
        EXPECT_EQ(chooser.findChild<QPushButton*>("CmdCancel")->toolTip(),
                  "Close this window and do not perform any action");
    }
}

TEST_F(FrmChangeTokenTest, AnAddressBecomesTheImageAndTheItemsLoseTheirMark) {
    FrmChangeToken chooser(*wizard, web);
    env.prompter().answerText(" pics.test/a.jpg ");
    chooser.ProcessClick(FrmChangeToken::UrlRow);
    EXPECT_EQ(chooser.markedRow(), FrmChangeToken::UrlRow);
    EXPECT_EQ(chooser.pendingPath(), "http://pics.test/a.jpg");
    chooser.acceptChoice();
    EXPECT_EQ(wizard->state().Values.TokenType, TokenType::TokenImageURL);
    EXPECT_EQ(wizard->state().Values.TokenPath, "http://pics.test/a.jpg");
    // Accepting an address clears Rep on every media row, including notes.txt, which had it.
    for (int row = 0; row < wizard->media().rowCount(); ++row)
        EXPECT_FALSE(wizard->media().row(row).Rep) << row;
}

TEST_F(FrmChangeTokenTest, ACancelledBrowseKeepsTheEarlierChoiceAndItsMark) {
    FrmChangeToken chooser(*wizard, web);
    chooser.ProcessClick(FrmChangeToken::FirstMediaRow);
    const QString beach = chooser.pendingPath();
    EXPECT_EQ(beach, folderPath(folder) + "/beach.jpg");
    chooser.ProcessClick(FrmChangeToken::BrowseRow); // the file dialog is cancelled
    // The cancelled browse leaves the mark and the pending path where the earlier media click put
    // them.
    EXPECT_EQ(chooser.markedRow(), FrmChangeToken::FirstMediaRow);
    EXPECT_EQ(chooser.pendingPath(), beach);
    chooser.acceptChoice();
    EXPECT_EQ(wizard->state().Values.TokenPath, beach);
    // Accepting a media item sets Rep on that row only, taking it off notes.txt.
    EXPECT_TRUE(wizard->media().row(0).Rep);
    EXPECT_FALSE(wizard->media().row(1).Rep);
}

// The channel's stored details may name any path as its image: the chooser shows no picture for one that
// is no picture file, and opens no device or FIFO to find out.
TEST_F(FrmChangeTokenTest, AnImagePathThatIsNoPictureFileIsNeverOpened) {
    // Each bait name is tried as the stored image path, while the watch records any attempt to
    // open the baits' paths.
    const LocalBaits baits(env.path("baits"));
    const OpenWatch watch(baits.paths());
    for (const QString& path : baits.names()) {
        wizard->state().Values.TokenType = TokenType::TokenImageFile;
        wizard->state().Values.TokenPath = path;
        FrmChangeToken chooser(*wizard, web);
        EXPECT_TRUE(chooser.findChild<FittedPicture*>("LEAD1")->pixmap().isNull()) << path.toStdString();
    }
    // Passing needs an empty record: no bait path was opened at all.
    EXPECT_TRUE(watch.tried().isEmpty()) << watch.tried().join(", ").toStdString();
}

TEST_F(FrmChangeTokenTest, AnImageOnTheWebShowsOnceItArrivesWithoutHoldingTheChooser) {
    // The picture reply is delayed, so the chooser is built and checked before the picture comes.
    gateway.onPage("/pic.png", GatewayReply::answer(200, Picture(20, 10, "PNG"), "image/png").after(300));
    wizard->state().Values.TokenType = TokenType::TokenImageURL;
    wizard->state().Values.TokenPath = gateway.url("/pic.png");
    QSignalSpy arrived(&web, &WebResources::arrived);
    FrmChangeToken chooser(*wizard, web);
    auto* picture = chooser.findChild<FittedPicture*>("LEAD1");
    // Right after construction nothing is shown yet, so the fetch does not hold up the
    // constructor.
    EXPECT_TRUE(picture->pixmap().isNull());
    // Waits up to ten seconds for the fetch, then expects the served PNG's 20 by 10 size.
    ASSERT_TRUE(arrived.wait(10000));
    EXPECT_EQ(picture->pixmap().size(), QSize(20, 10));
}

} // namespace
} // namespace brv::test
