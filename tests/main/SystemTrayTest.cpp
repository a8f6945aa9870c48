#include "SystemTray.h"

#include "OpenWatch.h"

#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

// The test platform has no notification area: the icon is never added, and the window must stay reachable.
TEST(SystemTrayTest, WithoutANotificationAreaNothingIsShownAndTextsAreCutAsTheAreaTakesThem) {
    SystemTray tray;
    EXPECT_FALSE(tray.AddIcon());
    EXPECT_FALSE(tray.Visible());
    EXPECT_FALSE(tray.ShowBalloonTip(QStringLiteral("text"), QStringLiteral("title"), 1, 10000));
    EXPECT_FALSE(tray.RemoveIcon());
    tray.setTooltip(QString(300, QLatin1Char('x')));
    EXPECT_EQ(tray.Tooltip().size(), TrayIcon::TooltipLength);
}

// The tip names the files being sent; where the notification area is drawn by this process, the tip shows
// the way Qt shows every tool tip.
TEST(SystemTrayTest, TheTooltipShowsFileNamesAsTheyStandAndOpensNoLocalFileTheyName) {
    const QTemporaryDir dir;
    const LocalBaits baits(dir.filePath(QStringLiteral("baits")));
    SystemTray tray;
    const auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    for (const QString& name : baits.names()) {
        const QString tip = QStringLiteral("Sending <img src=\"%1\">").arg(name);
        const OpenWatch watch(baits.paths());
        tray.setTooltip(tip);
        QToolTip::showText(QPoint(20, 20), icon->toolTip());
        EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().toStdString(),
                  tip.toStdString());
        QToolTip::hideText();
        EXPECT_EQ(tray.Tooltip(), tip);
        EXPECT_TRUE(watch.tried().isEmpty())
            << "opened: " << qPrintable(watch.tried().join(QStringLiteral(", ")));
    }
}
