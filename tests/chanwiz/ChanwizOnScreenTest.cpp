// The channel wizard window run as the wizard program runs it: modally on a real X server with a window
// manager, with the real boxes.
#include "ChanwizFixture.h"
#include "FittedPicture.h"
#include "FrmWizard.h"
#include "HoldWatch.h"
#include "HostilePages.h"
#include "IndexFixture.h"
#include "KeyboardInput.h"
#include "OnScreen.h"
#include "OpenWatch.h"
#include "PeakMemory.h"
#include "ServicePageView.h"
#include "ThreadHold.h"
#include "WidgetPrompter.h"
#include "pages/HelperSession.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace brv::test {
namespace {

// The relative luminance of a colour, and the contrast of two, as the web's accessibility guidelines
// measure them.
double luminance(const QColor& colour) {
    // Channel values from 0 to 1 are linearised first: at or below 0.04045 they are divided by
    // 12.92, otherwise raised on the power curve, so 0.5 gives about 0.214.
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights sum to 1, so white gives 1 and black gives 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    // The larger luminance always goes on top, so the order of the two colours does not matter;
    // white on black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The colour most of the image shows.
QColor mostShown(const QImage& image) {
    // Every pixel is counted by its exact RGB value, so two shades that differ by one step count
    // apart.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // Only a strictly larger count replaces the choice, so a tie goes to whichever colour the hash
    // yields first; an empty image gives black.
    QRgb most = 0;
    int count = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > count) {
            most = it.key();
            count = it.value();
        }
    }
    return QColor(most);
}

// A picture of one colour that nothing else in the wizard shows.
QByteArray solidPicture(const QColor& colour) {
    // The picture is 64 by 48 pixels, all of them one colour, so shown once at its own size it
    // covers exactly kSolidPixels pixels on the screen.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 3072 pixels: the whole solid picture shown once and unscaled, which is how showsPixels tells one
// copy from none or two.
constexpr int kSolidPixels = 64 * 48;
// The colour of the channel's first picture, which is its representative image until the user picks another.
const QColor kAnchorage(203, 41, 157);

// How many pixels of a colour the screen is to show in a widget.
struct PixelCount {
    // Count is compared exactly, so a count of 0 demands that the colour does not show at all.
    QColor Colour;
    int Count;
};

// Succeeds once the screen shows exactly these counts in the widget at the same time: a window that has just
// closed or opened over it can show the pictures of another for a moment.
::testing::AssertionResult showsPixels(const QWidget& widget, const QList<PixelCount>& expected) {
    QString seen;
    // Every pass takes a fresh screen image and rewrites the report, so a failure reports the
    // counts of the last try.
    const auto matches = [&] {
        const QImage image = screenImageOf(widget);
        seen.clear();
        bool all = true;
        for (const PixelCount& want : expected) {
            const int count = pixelsOf(image, want.Colour);
            seen += QStringLiteral("%1 pixels of %2; ").arg(count).arg(want.Colour.name());
            all = all && count == want.Count;
        }
        return all;
    };
    // The screen is polled until all counts match at once or kScreenAnswerMs runs out.
    if (QTest::qWaitFor(matches, kScreenAnswerMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown: " << qPrintable(seen);
}

// Clicks the link whose text is given in the view, where it stands on the screen.
void clickLink(QTextBrowser& view, const QString& text) {
    // The first match in the document is taken, so the text must be unique to the link.
    const QTextCursor found = view.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(view.document());
    // The cursor goes two characters into the found text, so the click point lies inside the link
    // rather than on its edge.
    inside.setPosition(found.selectionStart() + 2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(inside).center());
}

// Every ||NAME|| marker in these templates is for the wizard to fill: the channel title, the
// nested body and footer templates, the token link and the broadcaster name, which the subject
// uses too.
const QList<ReplyElement> kTemplates = {
    {"INVITETEMPLATE", "<html><body><h2>||CHANNELTITLE||</h2><p>||CHANNELDESCRIPTION||</p>"
                       "||TEMPLATE:INVITE_BODY.TEM||<p>||CHGTOKENANCHOR||||CHGTOKENTEXT||</a></p>"
                       "||TEMPLATE:INVITE_FOOTER.TEM||</body></html>"},
    {"INVITEFOOTERTEMPLATE", "<p><i>Sent for ||BROADCASTERNAME||</i></p>"},
    {"INVITEBODYTEMPLATE", "Hello,<br>come and see my channel."},
    {"SUBJECT", "||BROADCASTERNAME|| invites you to ||CHANNELTITLE||"},
    {"BROADCASTER", "Dana"}};

QString plainNotice() {
    QTextDocument notice;
    // The notice is HTML, so its plain text is what a view's toPlainText gives when it shows the
    // notice.
    notice.setHtml(WebDocument::UnshownPageNotice);
    return notice.toPlainText();
}

// Every test here needs an X server, and each one starts from a folder holding two pictures of
// known size and a text file.
class ChanwizOnScreen : public ChanwizFixture {
protected:
    void SetUp() override {
        // Without an X server the case stops here, before the fixture opens anything.
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        ChanwizFixture::SetUp();
        WidgetPrompter::install();
        folder = addFolder("Trips 2026");
        addFile(folder, "beach.jpg", {}, false, Picture(640, 420, "JPG"));
        addFile(folder, "harbour.png", {}, false, Picture(300, 500, "PNG"));
        addFile(folder, "route.txt");
        // The wizard's folder preparation returns and holds this folder.
        preparedKey = folder;
    }
    // Runs the window modally as the program does; the script acts once it is up and must close it.
    void run(FrmWizard& frm, const std::function<void()>& script) {
        // The zero-delay timer runs the script only once exec's event loop is going, that is, on
        // the shown modal window.
        QTimer::singleShot(0, &frm, [&] {
            EXPECT_TRUE(paints(frm));
            script();
            // If the script leaves the window open, reject ends exec so the test does not wait for
            // ever.
            if (frm.isVisible()) {
                ADD_FAILURE() << "the script left the window open";
                frm.reject();
            }
        });
        frm.exec();
    }
    QString panel(FrmWizard& frm) const {
        // The name of the panel on top of the stacked widget is how every test here tells where
        // the wizard stands.
        return frm.findChild<QStackedWidget*>("Frame1")->currentWidget()->objectName();
    }
    static void click(QWidget& window, const char* name) {
        // The button is found by object name, and a missing one fails only this call, whose ASSERT
        // returns from click alone.
        auto* button = window.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Clicks Next until the panel shows, the path box filled on the way.
    void reach(FrmWizard& frm, const QString& target) {
        // The path box is filled first so that Next can leave the folder selection panel.
        frm.findChild<QLineEdit*>("TxtPath")->setText(folderPath(folder));
        // At most twelve clicks are made, so a panel that never comes fails the ASSERT rather than
        // looping.
        for (int i = 0; i < 12 && panel(frm) != target; ++i)
            click(frm, "CmdNext");
        ASSERT_EQ(panel(frm), target);
    }

    // The wizard on the folder, as a channel mode that is given one starts it.
    void startOnFolder(FrmWizard& frm) const {
        // The path goes into the state before Start, as makeWizard does.
        frm.wizard().state().FolderPath = folderPath(folder);
        frm.Start(folder, ChannelWizardMode::ModeGivenFolder);
    }
    // From the first panel of a given folder on to Personalize Invitation.
    ::testing::AssertionResult goToInvitation(FrmWizard& frm) const {
        // Next, Skip All and Next are clicked in turn: out of the first panel, past the media
        // items and on to the invitation.
        click(frm, "CmdNext");
        click(frm, "CmdSkipAll");
        click(frm, "CmdNext");
        // Returns a result rather than asserting, so callers inside lambdas can wrap it in
        // ASSERT_TRUE.
        if (panel(frm) == "PanelPersonalizeInvitation")
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "on " << qPrintable(panel(frm));
    }

    // Goes on to Personalize Invitation and expects the channel's first picture there and in the preview,
    // shown once in each; then runs the rest of the script, which must close the window.
    void expectRepresentativeImage(const std::function<void(FrmWizard&, QTextBrowser&)>& rest) {
        // The window is made from the fixture's settings, whose preparation holds the folder given
        // in SetUp.
        FrmWizard frm(settings());
        startOnFolder(frm);
        bool previewed = false;
        run(frm, [&] {
            ASSERT_TRUE(goToInvitation(frm));
            auto* view = frm.findChild<QTextBrowser*>("brInvite");
            EXPECT_TRUE(showsPixels(*view, {{kAnchorage, kSolidPixels}})) << "in the invitation panel";
            // The handler is registered before the click that opens the preview, because the
            // preview runs its own modal loop.
            whenModalShown([&](QWidget& preview) {
                previewed = true;
                EXPECT_TRUE(
                    showsPixels(*preview.findChild<QTextBrowser*>("brInvite"), {{kAnchorage, kSolidPixels}}))
                    << "in the preview";
                pressBoxButton(preview, "OK");
            });
            click(frm, "CmdPreviewInvite");
            rest(frm, *view);
        });
        // Checked after exec returns, so a preview that never opened fails the case.
        EXPECT_TRUE(previewed);
    }

    qint32 folder = 0;
    QStringList boxes;
};

// Each answerNextBox comes just before the action that opens a box; the titles of the four boxes
// must then come in this order.
TEST_F(ChanwizOnScreen, EveryKindOfBoxPaintsOverTheWizard) {
    replyChannel({{"MEDIAT-\\12", "Harbour festival video"}});
    FrmWizard frm(settings(true));
    frm.Start(0, ChannelWizardMode::ModeSelectFolder);
    run(frm, [&] {
        click(frm, "CmdNext");
        // The box answered here is the first in the expected list, opened by Next with the path
        // box still empty, after which the panel stays on folder selection.
        answerNextBox("OK", &boxes);
        click(frm, "CmdNext");
        EXPECT_EQ(panel(frm), "PanelSelectFolder");
        frm.findChild<QLineEdit*>("TxtPath")->setText(folderPath(folder));
        click(frm, "CmdNext");
        click(frm, "CmdNext");
        // Row 3 is chosen before Next opens the media item panel.
        frm.findChild<QTableView*>("cLstItems")->selectRow(3);
        click(frm, "CmdNext");
        ASSERT_EQ(panel(frm), "PanelMediaItem");
        answerNextBox("OK", &boxes);
        QTest::keyClick(frm.findChild<QLineEdit*>("TxtItemTitle"), Qt::Key_A);
        click(frm, "CmdSkipAll");
        frm.findChild<QLineEdit*>("TxtAddFriend")->setText("not an address");
        answerNextBox("OK", &boxes);
        click(frm, "CmdAdd");
        answerNextBox("No", &boxes);
        click(frm, "CmdNext");
        EXPECT_EQ(panel(frm), "PanelPersonalizeInvitation");
        click(frm, "CmdCancel");
    });
    // Four boxes in all, so any extra or missing box changes the list.
    EXPECT_EQ(boxes, (QStringList{"NO FOLDER SELECTED", "Notice", "PROBLEM", "Add Subscribers?"}));
}

TEST_F(ChanwizOnScreen, NoTextOfAnyPanelIsCutOff) {
    // The templates and a media element go into one reply, so the invitation and the media panels
    // both have text.
    replyChannel(kTemplates + QList<ReplyElement>{{"MEDIAT-\\12", "Harbour festival video"}});
    // Both modes start a new window: one with the folder chosen on screen, one with the folder
    // given.
    for (const ChannelWizardMode mode :
         {ChannelWizardMode::ModeSelectFolder, ChannelWizardMode::ModeGivenFolder}) {
        const bool given = mode == ChannelWizardMode::ModeGivenFolder;
        FrmWizard frm(settings(true));
        if (given)
            frm.wizard().state().FolderPath = folderPath(folder);
        frm.Start(given ? folder : 0, mode);
        QStringList seen;
        run(frm, [&] {
            if (!given)
                frm.findChild<QLineEdit*>("TxtPath")->setText(folderPath(folder));
            // Next is clicked while it is visible, checking each panel before leaving it, up to
            // twelve times; the last panel is checked after the loop.
            for (int i = 0; i < 12 && frm.findChild<QPushButton*>("CmdNext")->isVisible(); ++i) {
                seen << panel(frm);
                EXPECT_EQ(cutOffTexts(frm), QStringList{}) << panel(frm).toStdString();
                click(frm, "CmdNext");
            }
            seen << panel(frm);
            EXPECT_EQ(cutOffTexts(frm), QStringList{}) << panel(frm).toStdString();
            // Each whenModalShown is registered before the action that opens its window, since
            // that window blocks until answered.
            whenModalShown([](QWidget& preview) {
                EXPECT_TRUE(paints(preview));
                EXPECT_EQ(cutOffTexts(preview), QStringList{});
                pressBoxButton(preview, "OK");
            });
            click(frm, "CmdPreviewInvite");
            whenModalShown([](QWidget& chooser) {
                EXPECT_EQ(chooser.objectName(), "FrmChangeToken");
                EXPECT_TRUE(paints(chooser));
                EXPECT_EQ(cutOffTexts(chooser), QStringList{});
                pressBoxButton(chooser, "Cancel");
            });
            // The token chooser is opened by calling ChangeToken directly.
            frm.ChangeToken();
            click(frm, "CmdCancel");
        });
        // The run must have passed the media item panel and ended on the invitation panel.
        EXPECT_TRUE(seen.contains("PanelMediaItem") && seen.endsWith("PanelPersonalizeInvitation"))
            << seen.join(", ").toStdString();
    }
}

TEST_F(ChanwizOnScreen, TheMediaListPreviewShowsTheWholePicture) {
    FrmWizard frm(settings());
    frm.wizard().state().FolderPath = folderPath(folder);
    frm.Start(folder, ChannelWizardMode::ModeGivenFolder);
    run(frm, [&] {
        click(frm, "CmdNext");
        ASSERT_EQ(panel(frm), "PanelMediaList");
        auto* list = frm.findChild<QTableView*>("cLstItems");
        // Row 0 is the 640 by 420 picture and row 1 the 300 by 500 one, written in SetUp.
        for (int row : {0, 1}) {
            list->selectRow(row);
            // The short wait lets the preview take the newly selected picture.
            QTest::qWait(50);
            auto* picture = frm.findChild<FittedPicture*>("LEAD1");
            const QSize shown = picture->pixmap().size();
            const QSize room = picture->contentsRect().size();
            EXPECT_TRUE(shown.width() <= room.width() && shown.height() <= room.height())
                << row << ": " << shown.width() << "x" << shown.height() << " in " << room.width() << "x"
                << room.height();
            // 640 / 420 is about 1.524 and 300 / 500 is 0.6; a tolerance of 0.02 allows for
            // rounding to whole pixels.
            const double proportions = row == 0 ? 640.0 / 420 : 300.0 / 500;
            EXPECT_NEAR(double(shown.width()) / shown.height(), proportions, 0.02) << row;
            // Touching the room in one direction means the picture is scaled up as far as it fits,
            // not merely shrunk.
            EXPECT_TRUE(shown.width() == room.width() || shown.height() == room.height()) << row;
        }
        click(frm, "CmdCancel");
    });
}

TEST_F(ChanwizOnScreen, PersonalizeInvitationShowsTheInvitationOrSaysWhatIsMissing) {
    // The templates a load writes stay for later loads: the channel without them comes first.
    for (const bool templates : {false, true}) {
        // Without templates the reply is empty, so the wizard has nothing to build the invitation
        // from.
        replyChannel(templates ? kTemplates : QList<ReplyElement>{});
        FrmWizard frm(settings());
        startOnFolder(frm);
        run(frm, [&] {
            ASSERT_TRUE(goToInvitation(frm));
            auto* view = frm.findChild<QTextBrowser*>("brInvite");
            auto* body = frm.findChild<QPlainTextEdit*>("TxtInviteBody");
            // The view fills later than the panel shows, so its text is awaited before it is read.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !view->toPlainText().isEmpty(); }));
            EXPECT_TRUE(paints(*view));
            const QString shown = view->toPlainText();
            // The body's HTML line break reads as a newline in the plain body box, and the subject
            // comes from the SUBJECT template with the broadcaster name and the folder's title.
            if (templates) {
                EXPECT_TRUE(shown.contains("Trips 2026") && shown.contains("come and see my channel.") &&
                            shown.contains("Sent for Dana"))
                    << shown.toStdString();
                EXPECT_EQ(body->toPlainText(), "Hello,\ncome and see my channel.");
                EXPECT_EQ(frm.findChild<QLineEdit*>("TxtSubject")->text(), "Dana invites you to Trips 2026");
            } else {
                // With no templates the view shows the notice and the body box stays empty,
                // offering its own notice as placeholder.
                EXPECT_EQ(shown, ChannelWizard::MissingTemplateNotice);
                EXPECT_TRUE(body->toPlainText().isEmpty());
                EXPECT_EQ(body->placeholderText(), ChannelWizard::MissingBodyNotice);
            }
            click(frm, "CmdCancel");
        });
    }
}

// Whatever page and style sheet the service sends for the invitation, the panel shows it, or the notice in
// its place, and the window's thread is never held: not while the page is tried, nor when the style sheet
// arrives, the user types in the body, scrolls the page or makes the window larger. A hold for good ends the
// test program.
class HostileInvitation : public ChanwizOnScreen, public ::testing::WithParamInterface<int> {
protected:
    // A verdict may take as long as its helper may take to start and answer: each trial meets the page's
    // fonts as new, and a busy machine stretches that by the clock.
    static constexpr std::chrono::milliseconds kVerdict =
        HelperSession::kStartBackstop + PageTrialChild::kPageBackstop;
    // The verdict time in milliseconds, the form QTest::qWaitFor takes.
    static constexpr int kVerdictMs = int(kVerdict.count());
};

TEST_P(HostileInvitation, HoldsNeitherThePanelNorItsMemory) {
    // Each case takes one page by its index, as INSTANTIATE_TEST_SUITE_P below numbers them.
    const HostilePage page = HostilePages().at(GetParam());
    SCOPED_TRACE(page.kind);
    const HoldWatch watch(std::string("the invitation panel showing ") + page.kind,
                          std::chrono::duration_cast<std::chrono::seconds>(3 * kVerdict));
    replyChannel({{"INVITETEMPLATE", page.html}, {"INVITEBODYTEMPLATE", "Hello"}});
    // The style sheet is served under the gateway's own address, and SiteBase points at the
    // gateway so the page's link to it is resolved there.
    gateway.onPage("/css/invitation.css", GatewayReply::answer(200, page.styleSheet.toUtf8(), "text/css"));
    ChannelWizardSettings values = settings();
    values.SiteBase = gateway.url("");
    FrmWizard frm(values);
    startOnFolder(frm);
    // Peak memory is reset so that the growth measured at the end is this case's alone.
    ResetPeakMemory();
    const qint64 before = PeakMemory();
    qint64 worst = 0;
    run(frm, [&] {
        // The thread hold measures how long the window's thread goes unanswered while the script
        // runs.
        const ThreadHold hold;
        ASSERT_TRUE(goToInvitation(frm));
        auto* view = frm.findChild<ServicePageView*>("brInvite");
        QSignalSpy shown(view, &ServicePageView::pageShown);
        // The wait ends on either outcome: the notice in the page's place, or the page with the
        // folder's title and, when the page has a style sheet, a default style sheet set on the
        // document.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QString text = view->toPlainText();
                return text == plainNotice() ||
                       (text.contains("Trips 2026") &&
                        (page.styleSheet.isEmpty() || !view->document()->defaultStyleSheet().isEmpty()));
            },
            kVerdictMs));
        // The count before typing, so only a page shown after the typed text counts.
        const qsizetype typed = shown.count();
        QTest::keyClicks(frm.findChild<QPlainTextEdit*>("TxtInviteBody"), "Hi");
        // Typing in the body must show the page again within a verdict.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() > typed; }, kVerdictMs));
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        view->repaint();
        // A wider view tries its page again at its new width.
        const int width = view->viewport()->width();
        const qsizetype seen = shown.count();
        // The resize processes its events at once, so the viewport's new width is known right
        // after.
        frm.resize(frm.width() + 160, frm.height() + 80);
        QApplication::processEvents();
        // A new showing is awaited only when the viewport width really changed.
        if (view->viewport()->width() != width) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() > seen; }, kVerdictMs));
        }
        EXPECT_TRUE(paints(*view));
        const QString text = view->toPlainText();
        EXPECT_TRUE(text.contains("Trips 2026") || text == plainNotice()) << text.left(200).toStdString();
        worst = hold.worstMs();
        click(frm, "CmdCancel");
    });
    // A page the helper passed costs the layout here what it cost there; seconds, as Qt took over some of
    // these pages before, fail the case.
    EXPECT_LT(worst, 5000) << "the window's thread was held";
    // Peak memory may grow by less than 400 MiB, that is 419,430,400 bytes, over the case.
    EXPECT_LT(PeakMemory() - before, 400 * 1024 * 1024);
}

// One case per hostile page, numbered from 0.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileInvitation, ::testing::Range(0, int(HostilePages().size())));

TEST_F(ChanwizOnScreen, TheInvitationEditorAndPreviewOpenNoLocalFileTheInvitationNames) {
    // Every bait name appears both as a picture source and as a CSS background address.
    const LocalBaits baits(env.path(QStringLiteral("baits")));
    const QString webPicture = gateway.url(QStringLiteral("/pictures/dot.png"));
    // Always keeps the answer for every request, since both the panel and the preview may ask.
    gateway.onPage("/pictures/dot.png", GatewayReply::answer(200, Picture(6, 6, "PNG"), "image/png"),
                   TestGateway::Always);
    QString pictures;
    QByteArray css;
    for (const QString& name : baits.names()) {
        pictures += QStringLiteral("<img src=\"%1\">").arg(name);
        css += QStringLiteral("h2 { background-image: url(%1) }\n").arg(name).toUtf8();
    }
    gateway.onPage("/css/invitation.css", GatewayReply::answer(200, css, "text/css"), TestGateway::Always);
    // The gateway's own picture sits among the baits, and waiting for it to arrive shows that
    // remote pictures were loaded; an empty open list then means the local names were passed over,
    // not that nothing was loaded.
    replyChannel({{"INVITETEMPLATE", "<html><body><h2>||CHANNELTITLE||</h2>" + pictures +
                                         QStringLiteral("<img src=\"%1\">").arg(webPicture) +
                                         "||TEMPLATE:INVITE_BODY.TEM||</body></html>"},
                  {"INVITEBODYTEMPLATE", "Hello,<br>come and see my channel."},
                  {"BROADCASTER", "Dana"}});
    ChannelWizardSettings wizardSettings = settings();
    // SiteBase points at the gateway so the style sheet link resolves there.
    wizardSettings.SiteBase = gateway.url(QString());
    FrmWizard frm(wizardSettings);
    startOnFolder(frm);
    // The watch is made after the wizard starts on its folder and before the window runs, so it
    // covers the panel and the preview.
    const OpenWatch watch(baits.paths());
    bool previewed = false;
    QTimer::singleShot(0, &frm, [&] {
        ASSERT_TRUE(goToInvitation(frm));
        auto* view = frm.findChild<QTextBrowser*>("brInvite");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QVariant shown =
                    view->document()->resource(QTextDocument::ImageResource, QUrl(webPicture));
                return qvariant_cast<QImage>(shown).size() == QSize(6, 6);
            },
            5000))
            << "the web's picture arrives";
        EXPECT_TRUE(paints(*view));
        auto* body = frm.findChild<QPlainTextEdit*>("TxtInviteBody");
        body->setFocus();
        // Ctrl+End puts the cursor at the end of the body, so the typed mark follows "channel."
        // and the preview must show the edit as "channel.!".
        QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(body, "!");
        whenModalShown([&](QWidget& preview) {
            previewed = true;
            EXPECT_TRUE(paints(preview));
            auto* shown = preview.findChild<QTextBrowser*>("brInvite");
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown->toPlainText().contains("channel.!"); }));
            pressBoxButton(preview, "OK");
        });
        click(frm, "CmdPreviewInvite");
        click(frm, "CmdCancel");
    });
    // The script was queued above, so it acts once this modal loop runs.
    frm.exec();
    EXPECT_TRUE(previewed);
    // Any bait the editor or preview opened is listed and fails the case.
    EXPECT_TRUE(watch.tried().isEmpty())
        << "opened: " << qPrintable(watch.tried().join(QStringLiteral(", ")));
}

TEST_F(ChanwizOnScreen, TheInvitationAndItsPreviewShowTheRepresentativeImageTheUserChose) {
    const QColor pier(52, 181, 38);
    // Both added pictures are solid colours of their own, so their pixels can be counted on the
    // screen.
    addFile(folder, "anchorage.png", {}, false, solidPicture(kAnchorage));
    // The title gives the chooser a row to find by exact text.
    addFile(folder, "pier.png", "The pier", false, solidPicture(pier));
    QList<ReplyElement> templates = kTemplates;
    // Only the first template changes: it shows the token's picture by ||TOKENURL|| beside the
    // change link.
    templates[0].value =
        "<html><body><h2>||CHANNELTITLE||</h2><p><img src=\"||TOKENURL||\"> "
        "||CHGTOKENANCHOR||||CHGTOKENTEXT||</a></p>||TEMPLATE:INVITE_BODY.TEM||</body></html>";
    replyChannel(templates);
    bool chosen = false;
    expectRepresentativeImage([&](FrmWizard& frm, QTextBrowser& view) {
        whenModalShown([&](QWidget& chooser) {
            chosen = true;
            auto* list = chooser.findChild<QTableWidget*>("cLstItems");
            // Exactly one row must carry the title, so the click lands on the picture meant.
            const QList<QTableWidgetItem*> rows = list->findItems("The pier", Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
            pressBoxButton(chooser, "OK");
        });
        clickLink(view, "Change representative image");
        // The chosen picture must show once and the former one not at all, so the choice replaces
        // the image rather than adding to it.
        EXPECT_TRUE(showsPixels(view, {{pier, kSolidPixels}, {kAnchorage, 0}})) << "the new choice alone";
        click(frm, "CmdCancel");
    });
    EXPECT_TRUE(chosen);
}

TEST_F(ChanwizOnScreen, TheServiceCannotShowTheRepresentativeImagesFileByItsOwnNameForIt) {
    addFile(folder, "anchorage.png", {}, false, solidPicture(kAnchorage));
    const QString file = folderPath(folder) + "/anchorage.png";
    // Only the token marker shows the picture: the file's own names, however the template writes them, show
    // nothing, nor does the marker's address made into a path.
    const QStringList named = {QUrl::fromLocalFile(file).toString(), file, "||TOKENURL||" + file,
                               "||TOKENURL||/../anchorage.png"};
    QString pictures;
    for (const QString& name : named)
        pictures += QStringLiteral("<img src=\"%1\">").arg(name);
    // The template names the picture once by the marker and four times by the file's own names.
    replyChannel({{"INVITETEMPLATE", "<html><body><p><img src=\"||TOKENURL||\">" + pictures +
                                         "</p>||TEMPLATE:INVITE_BODY.TEM||</body></html>"},
                  {"INVITEBODYTEMPLATE", "Hello,<br>come and see my channel."},
                  {"BROADCASTER", "Dana"}});
    // expectRepresentativeImage demands exactly one picture's worth of anchorage pixels, so any of
    // the four names that showed the file would add 3072 more and fail the case.
    expectRepresentativeImage([this](FrmWizard& frm, QTextBrowser&) { click(frm, "CmdCancel"); });
}

TEST_F(ChanwizOnScreen, EnterMovesOnOrDoesWhatItsBoxIsFor) {
    replyChannel(kTemplates);
    // Each case names a panel, a box in it, the text typed there, and what pressing Return must
    // then lead to.
    const struct {
        const char* name;
        QString panel;
        // The box clicked into before typing.
        const char* box;
        QString typed;
        std::function<void(FrmWizard&)> check;
    } cases[] = {
        {"the welcome",
         "PanelWelcome",
         "TxtWelcomeMsg",
         {},
         [this](FrmWizard& frm) { EXPECT_EQ(panel(frm), "PanelSelectFolder"); }},
        {"the channel's title", "PanelDescribeChannel", "TxtChanTitle", "Summer at sea",
         [this](FrmWizard& frm) {
             EXPECT_EQ(panel(frm), "PanelMediaList");
             EXPECT_EQ(frm.wizard().state().Title, "Summer at sea");
         }},
        {"an item's title", "PanelMediaItem", "TxtItemTitle", "Beach",
         [this](FrmWizard& frm) {
             EXPECT_EQ(panel(frm), "PanelMediaItem");
             // Return on the first item's title moves on to the second of the folder's three
             // files.
             EXPECT_EQ(frm.findChild<QLabel*>("LblCounter")->text(), "Item 2 of 3");
             EXPECT_EQ(frm.wizard().media().row(0).Title, "Beach");
         }},
        {"the address box invites", "PanelInviteSubscribers", "TxtAddFriend", "ann@example.com",
         [this](FrmWizard& frm) {
             EXPECT_EQ(panel(frm), "PanelInviteSubscribers");
             auto* invited = frm.findChild<QTableWidget*>("cLstInvitation");
             ASSERT_EQ(invited->rowCount(), 1);
             EXPECT_EQ(invited->item(0, 0)->text(), "ann@example.com");
             EXPECT_TRUE(frm.findChild<QLineEdit*>("TxtAddFriend")->text().isEmpty());
         }},
        {"the subject on the last panel finishes", "PanelPersonalizeInvitation", "TxtSubject", "Come along",
         [](FrmWizard& frm) {
             EXPECT_FALSE(frm.isVisible());
             EXPECT_FALSE(frm.wizard().Cancelled());
             EXPECT_EQ(frm.wizard().state().Subject, "Come along");
         }},
    };
    // Each case gets a new window started at folder selection, so no case depends on another's
    // state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrmWizard frm(settings(true));
        frm.Start(0, ChannelWizardMode::ModeSelectFolder);
        run(frm, [&] {
            ASSERT_TRUE(hasKeyboard(frm));
            reach(frm, c.panel);
            auto* box = frm.findChild<QWidget*>(QLatin1String(c.box));
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(clickToFocus(*box));
            // Ctrl+A comes before the typing, so the typed text stands in place of what the box
            // held.
            pressKey(*box, Qt::Key_A, Qt::ControlModifier);
            typeText(*box, c.typed);
            pressKey(*box, Qt::Key_Return);
            c.check(frm);
            // Return on the last panel finished the wizard, which is the only case whose window is
            // gone by now.
            if (frm.isVisible())
                click(frm, "CmdCancel");
        });
    }
}

// Tab typed on the keyboard in a box of many lines moves on to the next control, and Shift+Tab back, as in
// any other box; the text stays as the user wrote it.
TEST_F(ChanwizOnScreen, TabMovesOnFromEveryBoxOfManyLines) {
    replyChannel(kTemplates);
    const struct {
        QString panel;
        const char* box;
    } cases[] = {
        {"PanelDescribeChannel", "TxtChanDescription"},
        {"PanelMediaItem", "TxtItemDescription"},
        {"PanelPersonalizeInvitation", "TxtInviteBody"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        FrmWizard frm(settings(true));
        frm.Start(0, ChannelWizardMode::ModeSelectFolder);
        run(frm, [&] {
            ASSERT_TRUE(hasKeyboard(frm));
            reach(frm, c.panel);
            auto* box = frm.findChild<QPlainTextEdit*>(QLatin1String(c.box));
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(clickToFocus(*box));
            // The text is typed by typeOnKeyboard rather than by QTest, so it arrives as keyboard
            // input through the X server.
            ASSERT_TRUE(typeOnKeyboard({"type", "--delay", "0", "Two words"}));
            const QString written = box->toPlainText();
            // Tab must leave the box rather than go into its text, which the comparison below
            // checks too.
            ASSERT_TRUE(typeOnKeyboard({"key", "Tab"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !box->hasFocus(); }, kScreenAnswerMs))
                << "Tab was typed";
            ASSERT_TRUE(typeOnKeyboard({"key", "shift+Tab"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, kScreenAnswerMs)) << "Shift+Tab";
            // The text after Tab and Shift+Tab must be what it was before them.
            EXPECT_EQ(box->toPlainText(), written);
            click(frm, "CmdCancel");
        });
    }
}

// An address typed on the keyboard at a person's pace into the invitation box, however the wizard got there:
// every letter is the box's, and only Alt with a letter works a button.
TEST_F(ChanwizOnScreen, EveryLetterTypedIntoTheAddressBoxIsTheBoxsAfterEachKindOfMove) {
    replyChannel(kTemplates);
    // Each move starts a new window on the given folder and must end on the invitation panel
    // before the address is typed.
    const QString address = QStringLiteral("erin@example.test");
    const struct {
        const char* name;
        std::function<void(FrmWizard&)> arrive;
    } moves[] = {
        {"Alt+N and Alt+S",
         [](FrmWizard&) {
             ASSERT_TRUE(typeOnKeyboard({"key", "alt+n"}));
             ASSERT_TRUE(typeOnKeyboard({"key", "alt+s"}));
         }},
        {"Next and Skip All clicked",
         [](FrmWizard& frm) {
             click(frm, "CmdNext");
             click(frm, "CmdSkipAll");
         }},
        {"an item, View All and Skip All clicked",
         [](FrmWizard& frm) {
             click(frm, "CmdNext");
             click(frm, "CmdNext");
             click(frm, "CmdViewAll");
             click(frm, "CmdSkipAll");
         }},
        {"an item, Alt+V and Alt+S",
         [](FrmWizard&) {
             ASSERT_TRUE(typeOnKeyboard({"key", "alt+n", "alt+n", "alt+v", "alt+s"}));
         }},
        {"Alt+P from the invitation",
         [this](FrmWizard& frm) {
             ASSERT_TRUE(goToInvitation(frm));
             ASSERT_TRUE(typeOnKeyboard({"key", "alt+p"}));
         }},
        {"Previous clicked from the invitation",
         [this](FrmWizard& frm) {
             ASSERT_TRUE(goToInvitation(frm));
             click(frm, "CmdBack");
         }},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        FrmWizard frm(settings());
        startOnFolder(frm);
        run(frm, [&] {
            // The guard closes the window even when an ASSERT returns early from the script, so
            // exec ends.
            const auto close = qScopeGuard([&] {
                if (frm.isVisible())
                    click(frm, "CmdCancel");
            });
            ASSERT_TRUE(hasKeyboard(frm));
            // The moves use ASSERT, which returns from the move alone, so a fatal failure in it
            // has to end the script here.
            ASSERT_NO_FATAL_FAILURE(move.arrive(frm));
            ASSERT_EQ(panel(frm), "PanelInviteSubscribers");
            auto* box = frm.findChild<QLineEdit*>("TxtAddFriend");
            ASSERT_TRUE(clickToFocus(*box));
            // A 30 ms pause between keys gives each letter time to be handled before the next
            // comes.
            ASSERT_TRUE(typeOnKeyboard({"type", "--delay", "30", address}));
            EXPECT_EQ(panel(frm), "PanelInviteSubscribers");
            EXPECT_EQ(box->text().toStdString(), address.toStdString());
        });
    }
}

TEST_F(ChanwizOnScreen, EveryStepOfTheIndicatorReadsWell) {
    FrmWizard frm(settings(true));
    frm.Start(0, ChannelWizardMode::ModeSelectFolder);
    run(frm, [&] {
        // The six indicator labels are found by the pattern on their object names.
        const QList<QLabel*> steps = frm.findChildren<QLabel*>(QRegularExpression("^CmdIndicator\\d+$"));
        ASSERT_EQ(steps.size(), 6);
        for (QLabel* step : steps) {
            SCOPED_TRACE(step->text().toStdString());
            const QPalette palette = step->palette();
            // The colour most shown on the screen is taken as the label's real background.
            const QColor shown = mostShown(screenImageOf(*step));
            EXPECT_EQ(shown, palette.color(step->backgroundRole()).toRgb()) << "the background on the screen";
            // The text colour must reach a contrast ratio of at least 4.5 against that background.
            EXPECT_GE(contrast(palette.color(step->foregroundRole()), shown), 4.5)
                << qPrintable(palette.color(step->foregroundRole()).name()) << " on "
                << qPrintable(shown.name());
        }
        click(frm, "CmdCancel");
    });
}

} // namespace
} // namespace brv::test
