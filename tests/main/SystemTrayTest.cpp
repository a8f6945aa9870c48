#include "SystemTray.h"

#include <gtest/gtest.h>

using namespace brv;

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
