#include "BubbleLayout.h"

#include <cmath>

namespace brv {

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kWindowWidth = 5100;
constexpr int kWindowHeight = 2025;
constexpr int kBottomGap = 550;
constexpr int kRightGap = 60;
constexpr int kButtonGap = 120;

struct Design {
    const char* name;
    int left, top, width, height;
};

// Places and sizes in twips, in design order.
constexpr Design kDesign[] = {
    {"LblTitle", 600, 60, 3855, 255},     {"LblMessage", 600, 300, 4335, 1275},
    {"Picture1", 60, 720, 480, 480},      {"cmdClose", 4620, 60, 240, 240},
    {"cmdOK", 780, 1620, 615, 315},       {"cmdSkip", 1500, 1620, 615, 315},
    {"CmdSkipAll", 2220, 1620, 975, 315}, {"CmdSnooze", 3300, 1620, 1035, 315},
};

QRect toPixels(int left, int top, int width, int height) {
    return {BubbleLayout::twipsToPixels(left), BubbleLayout::twipsToPixels(top),
            BubbleLayout::twipsToPixels(width), BubbleLayout::twipsToPixels(height)};
}

const Design& design(const char* name) {
    for (const Design& d : kDesign) {
        if (qstrcmp(d.name, name) == 0)
            return d;
    }
    return kDesign[0];
}

} // namespace

int BubbleLayout::twipsToPixels(int twips) {
    return int(std::lround(double(twips) / kTwipsPerPixel));
}

QSize BubbleLayout::windowSize() {
    return {twipsToPixels(kWindowWidth), twipsToPixels(kWindowHeight)};
}

QPoint BubbleLayout::windowPosition(const QRect& availableArea) {
    const QSize size = windowSize();
    return {availableArea.x() + availableArea.width() - size.width() - twipsToPixels(kRightGap),
            availableArea.y() + availableArea.height() - size.height() - twipsToPixels(kBottomGap)};
}

QList<BubbleControl> BubbleLayout::controls(qint32 style) {
    QList<BubbleControl> result;
    for (const Design& d : kDesign)
        result.append({QString::fromLatin1(d.name), toPixels(d.left, d.top, d.width, d.height), true});
    if (style != BUBBLE_STYLE_FOLDER)
        return result;
    const Design& ok = design("cmdOK");
    const Design& snooze = design("CmdSnooze");
    const int okLeft = kWindowWidth / 2 - (ok.width + snooze.width + kButtonGap) / 2;
    const int snoozeLeft = okLeft + ok.width + kButtonGap;
    for (BubbleControl& c : result) {
        if (c.name == QLatin1String("cmdClose") || c.name == QLatin1String("cmdSkip") ||
            c.name == QLatin1String("CmdSkipAll"))
            c.visible = false;
        else if (c.name == QLatin1String("cmdOK"))
            c.place = toPixels(okLeft, ok.top, ok.width, ok.height);
        else if (c.name == QLatin1String("CmdSnooze"))
            c.place = toPixels(snoozeLeft, snooze.top, snooze.width, snooze.height);
    }
    return result;
}

BubbleControl BubbleLayout::control(qint32 style, const QString& name) {
    for (const BubbleControl& c : controls(style)) {
        if (c.name == name)
            return c;
    }
    return {};
}

} // namespace brv
