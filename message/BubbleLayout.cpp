/*
 * Lays out the message bubble from design places in twips, turned into pixels and grown to fit the
 * font. The constructor widens each button to its caption and lines them up with fixed gaps. By
 * however far the row grew past the design, it widens the title and message and moves the close
 * button right. Then it makes the labels as tall as their text, pushes what lies below them down
 * and enlarges the window by the same amounts. controls copies that result and, for the folder
 * style, hides three controls and centres OK and Snooze; control picks one by name.
 */
#include "BubbleLayout.h"

#include <algorithm>
#include <cmath>

namespace brv {

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kWindowWidth = 5100;
constexpr int kWindowHeight = 2025;
constexpr int kBottomGap = 550;
constexpr int kRightGap = 60;
// Between two buttons of the row; between the two centred buttons of the folder-change style.
constexpr int kRowGap = 105;
constexpr int kCentredGap = 120;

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

// The buttons of the row, left to right.
const QStringList kRow = {QStringLiteral("cmdOK"), QStringLiteral("cmdSkip"), QStringLiteral("CmdSkipAll"),
                          QStringLiteral("CmdSnooze")};

QRect toPixels(const Design& d) {
    return {BubbleLayout::twipsToPixels(d.left), BubbleLayout::twipsToPixels(d.top),
            BubbleLayout::twipsToPixels(d.width), BubbleLayout::twipsToPixels(d.height)};
}

// Null for an unknown name; every call here passes a name from kDesign, so the dereferences hold.
BubbleControl* find(QList<BubbleControl>& controls, const QString& name) {
    for (BubbleControl& c : controls) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// Makes the label as tall as its text needs at its width; answers how much taller it became.
int fitHeight(BubbleControl& label, const BubbleFit& fit) {
    // With no textHeight function the labels keep their design height.
    if (!fit.textHeight)
        return 0;
    const int needed = fit.textHeight(label.name, label.place.width());
    // Labels only grow, never shrink below the design.
    const int grow = std::max(0, needed - label.place.height());
    label.place.setHeight(label.place.height() + grow);
    return grow;
}

} // namespace

int BubbleLayout::twipsToPixels(int twips) {
    // Rounded, not truncated: 1620 twips give 108 pixels, and 550 give 36.67, so 37.
    return int(std::lround(double(twips) / kTwipsPerPixel));
}

BubbleLayout::BubbleLayout(const BubbleFit& fit) {
    for (const Design& d : kDesign)
        m_controls.append({QString::fromLatin1(d.name), toPixels(d), true});
    m_size = {twipsToPixels(kWindowWidth), twipsToPixels(kWindowHeight)};

    // The buttons, each at least as large as its caption needs, side by side from the design's first place.
    const int designRowRight = find(m_controls, kRow.last())->place.right();
    const int designButtonHeight = find(m_controls, kRow.first())->place.height();
    int buttonHeight = designButtonHeight;
    for (const QString& name : kRow)
        buttonHeight = std::max(buttonHeight, fit.buttons.value(name).height());
    int left = find(m_controls, kRow.first())->place.left();
    for (const QString& name : kRow) {
        QRect& place = find(m_controls, name)->place;
        place =
            QRect(left, place.top(), std::max(place.width(), fit.buttons.value(name).width()), buttonHeight);
        // Example at design sizes: cmdOK starts at 52 and is 41 wide, so it ends at 92; adding 1
        // and the gap of 7 puts cmdSkip at 100, its design place.
        left = place.right() + 1 + twipsToPixels(kRowGap);
    }
    // Zero when the row still ends within the design.
    const int wider = std::max(0, find(m_controls, kRow.last())->place.right() - designRowRight);

    BubbleControl& title = *find(m_controls, QStringLiteral("LblTitle"));
    BubbleControl& message = *find(m_controls, QStringLiteral("LblMessage"));
    title.place.setWidth(title.place.width() + wider);
    message.place.setWidth(message.place.width() + wider);
    find(m_controls, QStringLiteral("cmdClose"))->place.translate(wider, 0);
    const int titleTaller = fitHeight(title, fit);
    // The message and picture move by the title's growth; the buttons below move by both labels'
    // growth.
    message.place.translate(0, titleTaller);
    find(m_controls, QStringLiteral("Picture1"))->place.translate(0, titleTaller);
    const int textTaller = titleTaller + fitHeight(message, fit);
    for (const QString& name : kRow)
        find(m_controls, name)->place.translate(0, textTaller);
    // The width grows by the row's growth; the height by the text growth and by how much taller
    // the buttons became.
    m_size += QSize(wider, textTaller + buttonHeight - designButtonHeight);
}

QPoint BubbleLayout::windowPosition(const QRect& availableArea, const QSize& windowSize) {
    // Right and bottom are taken as x plus width and y plus height; the gaps are 4 and 37 pixels.
    return {availableArea.x() + availableArea.width() - windowSize.width() - twipsToPixels(kRightGap),
            availableArea.y() + availableArea.height() - windowSize.height() - twipsToPixels(kBottomGap)};
}

QList<BubbleControl> BubbleLayout::controls(qint32 style) const {
    QList<BubbleControl> result = m_controls;
    // Other styles get the layout unchanged.
    if (style != BUBBLE_STYLE_FOLDER)
        return result;
    for (const char* hidden : {"cmdClose", "cmdSkip", "CmdSkipAll"})
        find(result, QString::fromLatin1(hidden))->visible = false;
    QRect& ok = find(result, QStringLiteral("cmdOK"))->place;
    QRect& snooze = find(result, QStringLiteral("CmdSnooze"))->place;
    const int gap = twipsToPixels(kCentredGap);
    // The pair, with an 8-pixel gap between them, is centred on the window's middle.
    ok.moveLeft(m_size.width() / 2 - (ok.width() + snooze.width() + gap) / 2);
    snooze.moveLeft(ok.right() + 1 + gap);
    return result;
}

BubbleControl BubbleLayout::control(qint32 style, const QString& name) const {
    for (const BubbleControl& c : controls(style)) {
        if (c.name == name)
            return c;
    }
    // An unknown name gives an empty control: no name, a null place, visible.
    return {};
}

} // namespace brv
