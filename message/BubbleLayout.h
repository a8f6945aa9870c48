#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

namespace brv {

// The bubble's styles: which buttons it offers.
enum BubbleStyle : qint32 { BUBBLE_STYLE_NEW_MEDIA = 0, BUBBLE_STYLE_FOLDER = 1 };

// The answer a button gives, added to the bubble's style × 10 to make its status.
enum BubbleButton : qint32 {
    BUBBLE_OK = 1,
    BUBBLE_SKIP = 2,
    BUBBLE_SNOOZE = 3,
    BUBBLE_TIMEOUT = 4,
    BUBBLE_SKIP_ALL = 6,
};

// One control of the bubble window, placed in pixels inside the window.
struct BubbleControl {
    QString name; // the control's object name
    QRect place;
    bool visible = true;
};

// What the texts need at the window's font, where it is more than the design gives them.
struct BubbleFit {
    // The least size of each button with its caption, by the button's name.
    QHash<QString, QSize> buttons;
    // The height a label ("LblTitle", "LblMessage") needs for its text at the given width.
    std::function<int(const QString& label, int width)> textHeight;
};

// The bubble window's geometry. The window was drawn in twips at 15 twips a pixel; the folder-change style
// hides the buttons it does not offer and centres the other two.
//
// A font larger than the one the window was drawn for makes room rather than cutting a text off: a button
// as wide as its caption needs moves the buttons after it (the window grows by what the row grew), and a
// label as tall as its text needs moves what lies below it down.
class BubbleLayout {
public:
    explicit BubbleLayout(const BubbleFit& fit = {});

    QSize windowSize() const { return m_size; }
    // Every control in design order, for the given style.
    QList<BubbleControl> controls(qint32 style) const;
    BubbleControl control(qint32 style, const QString& name) const;

    // Just above the bottom-right corner of the screen's available area.
    static QPoint windowPosition(const QRect& availableArea, const QSize& windowSize);
    static int twipsToPixels(int twips);

private:
    QList<BubbleControl> m_controls;
    QSize m_size;
};

} // namespace brv
