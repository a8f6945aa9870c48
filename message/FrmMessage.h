#pragma once

#include "BubbleLayout.h"

#include <QWidget>

class QLabel;
class QAbstractButton;

namespace brv {

class BubbleProcess;

// The bubble window: borderless, on top of every other window, never in the task bar, and never taking the
// keyboard focus from what the user is doing. It follows the process's bubble and reports clicks to it.
class FrmMessage : public QWidget {
    Q_OBJECT
public:
    explicit FrmMessage(BubbleProcess& process, QWidget* parent = nullptr);

    QAbstractButton* button(const QString& name) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BubbleFit fit() const;
    void open();
    void applyContent();
    void roundCorners();

    BubbleProcess& m_process;
    QLabel* m_title;
    QLabel* m_message;
};

} // namespace brv
