// The window system's news of the notification area, on the X server beside a stand-in desktop panel.
#include "NotificationAreaWatch.h"

#include "DesktopPanel.h"
#include "OnScreen.h"
#include "QtRequests.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

TEST(NotificationAreaWatch, HearsANotificationAreaComeAndGoOnceQtHasTakenItIn) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    NotificationAreaWatch watch;
    QSignalSpy heard(&watch, &NotificationAreaWatch::mayHaveChanged);
    DesktopPanel panel;
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());

    ASSERT_TRUE(panel.openNotificationArea());
    ASSERT_TRUE(heard.wait(5000)) << "the area's announcement";
    // Qt follows the area once asked for it.
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    waitForQtRequests();

    heard.clear();
    panel.closeNotificationArea();
    ASSERT_TRUE(heard.wait(5000)) << "the area's end";
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
}
