/*
 * Builds the bubble window's labels and buttons, ties each click to an answer on the shared
 * BubbleProcess, and follows that process's signals: opened fills and shows the window, changed
 * refills it in place, and closed hides it. Each fill passes the labels' heights and the buttons'
 * sizes to BubbleLayout, which returns the window size and each control's place and visibility for
 * the style. A resize rebuilds the rounded mask, and each paint draws an outline that matches it.
 */
#include "FrmMessage.h"

#include "BubbleProcess.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace brv {

namespace {

const QColor kBackground(0xFF, 0xFF, 0xE1);
constexpr int kCornerDiameter = 28;

struct ButtonText {
    const char* name;
    const char* caption;
    const char* tooltip;
    BubbleButton answer;
};

// Each entry gives a button's object name, its caption, its tooltip and the answer its click sends
// to the process; applyContent finds the button again by that name, and fit() measures it by that
// name.
constexpr ButtonText kButtons[] = {
    {"cmdOK", "Modify", "Edit the information about this file.", BUBBLE_OK},
    {"cmdSkip", "Skip", "Don't change the information for this file.", BUBBLE_SKIP},
    {"CmdSkipAll", "Skip All", "Don't change the information for any of the new files.", BUBBLE_SKIP_ALL},
    {"CmdSnooze", "Remind in 5", "Snooze for 5 minutes and ask me again.", BUBBLE_SNOOZE},
};

} // namespace

FrmMessage::FrmMessage(BubbleProcess& process, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_process(process), m_title(new QLabel(this)), m_message(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmMessage"));
    setWindowTitle(QStringLiteral("brv message popup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    // Subjects, file and channel names show as they stand, never as HTML that could name files of this
    // computer.
    m_title->setObjectName(QStringLiteral("LblTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("LblMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    // The close box answers as Skip, so closing the bubble leaves the same status as the Skip
    // button.
    connect(close, &QToolButton::clicked, this, [this] { m_process.answer(BUBBLE_SKIP); });
    for (const ButtonText& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.tooltip));
        button->setFocusPolicy(Qt::NoFocus);
        const BubbleButton answer = b.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] { m_process.answer(answer); });
    }

    // The window keeps no bubble state of its own: it acts only on these three signals, and an
    // answer closes it through closed.
    connect(&m_process, &BubbleProcess::opened, this, &FrmMessage::open);
    connect(&m_process, &BubbleProcess::changed, this, &FrmMessage::applyContent);
    connect(&m_process, &BubbleProcess::closed, this, &QWidget::hide);
}

QAbstractButton* FrmMessage::button(const QString& name) const {
    return findChild<QAbstractButton*>(name);
}

BubbleFit FrmMessage::fit() const {
    BubbleFit fit;
    for (const ButtonText& b : kButtons) {
        const QString name = QString::fromLatin1(b.name);
        // Every name in kButtons was made into a button in the constructor, so this lookup finds
        // one for each entry.
        fit.buttons.insert(name, button(name)->sizeHint());
    }
    // Heights are measured when asked, by object name, with the label's current text and word
    // wrap; a name with no label gives 0.
    fit.textHeight = [this](const QString& name, int width) {
        const QLabel* label = findChild<QLabel*>(name);
        return label ? label->heightForWidth(width) : 0;
    };
    return fit;
}

void FrmMessage::open() {
    // The content is applied before show, so the window appears at its final size and place.
    applyContent();
    show();
    raise();
}

// New texts may need another size: the window is laid out again and keeps its corner of the screen.
void FrmMessage::applyContent() {
    const BubbleContent& content = m_process.content();
    m_title->setText(content.title);
    m_message->setText(content.text);
    // The layout is built again from the current sizes, since the texts set just above change the
    // labels' heights.
    const BubbleLayout layout(fit());
    setFixedSize(layout.windowSize());
    // Controls the layout names that the window lacks are skipped; whether each one shows depends
    // on the style.
    for (const BubbleControl& c : layout.controls(content.style)) {
        if (QWidget* w = findChild<QWidget*>(c.name)) {
            w->setGeometry(c.place);
            w->setVisible(c.visible);
        }
    }
    // With no primary screen the window keeps its place; otherwise it moves to the place
    // BubbleLayout gives within the screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(BubbleLayout::windowPosition(screen->availableGeometry(), size()));
}

void FrmMessage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    roundCorners();
}

// The mask cuts away the corners, so they are neither drawn nor clickable; being a polygon of the
// rounded path, its edge is stepped, and the outline drawn in paintEvent covers it.
void FrmMessage::roundCorners() {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerDiameter / 2.0, kCornerDiameter / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void FrmMessage::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    // The rectangle is shrunk by one pixel on each side so the 2-pixel pen lies inside the mask,
    // and the radius is one less than the mask's 14 (28 / 2) so both curves stay concentric.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerDiameter / 2.0 - 1,
                            kCornerDiameter / 2.0 - 1);
}

} // namespace brv
