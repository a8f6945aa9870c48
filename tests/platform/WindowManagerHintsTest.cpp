// What a window tells the window manager before it is shown again, on the X server with a window manager.
#include "WindowManagerHints.h"

#include "DesktopPanel.h"
#include "OnScreen.h"
#include "QtRequests.h"

#include <QTest>
#include <QWindow>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace brv;
using namespace brv::test;

namespace {

// The window's WM_HINTS as the window manager reads them: flags, input, initial state, ..., window group.
std::array<uint32_t, 9> hintsOf(const QWindow& window) {
    waitForQtRequests();
    std::array<uint32_t, 9> hints{};
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto id = xcb_window_t(window.winId());
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
            nullptr),
        &std::free);
    if (reply && xcb_get_property_value_length(reply.get()) == int(sizeof(hints)))
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), sizeof(hints));
    xcb_disconnect(connection);
    return hints;
}

constexpr size_t kInitialState = 2;
constexpr size_t kWindowGroup = 8;
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

} // namespace

// Qt leaves a window it minimized marked to start iconic, hidden or not; the hint takes the mark off and
// keeps the rest, and the window shown again is shown normally.
TEST(WindowManagerHints, AWindowOnceMinimizedIsToStartNormallyAndComesBackSo) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    DesktopPanel panel;
    QWindow window;
    window.setSurfaceType(QSurface::RasterSurface);
    window.resize(200, 120);
    window.showMinimized();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel.shown(window.winId()) == DesktopPanel::Shown::Iconic; }, 5000));
    window.hide();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel.shown(window.winId()) == DesktopPanel::Shown::Away; }, 5000));
    const auto before = hintsOf(window);
    ASSERT_EQ(before[kInitialState], kIconicState);

    WindowManagerHints::startNormal(window);
    const auto after = hintsOf(window);
    EXPECT_EQ(after[kInitialState], kNormalState);
    EXPECT_EQ(after[kWindowGroup], before[kWindowGroup]);

    window.showNormal();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel.shown(window.winId()) == DesktopPanel::Shown::Normal; }, 5000));
}

TEST(WindowManagerHints, AWindowNeverShownIsLeftAlone) {
    QWindow window;
    WindowManagerHints::startNormal(window);
    EXPECT_EQ(window.handle(), nullptr);
}
