#pragma once

#include <QList>
#include <QRect>
#include <QString>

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

// The bubble window's geometry. The window was drawn in twips at 15 twips a pixel; the folder-change style
// hides the buttons it does not offer and centres the other two.
class BubbleLayout {
public:
    static QSize windowSize();
    // Just above the bottom-right corner of the screen's available area.
    static QPoint windowPosition(const QRect& availableArea);
    // Every control in design order, for the given style.
    static QList<BubbleControl> controls(qint32 style);
    static BubbleControl control(qint32 style, const QString& name);
    static int twipsToPixels(int twips);
};

} // namespace brv
