#include "DialogLook.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brv {

namespace {

constexpr int kTwipsPerPixel = 15;

QString linkHtml(const QString& text, const char* colour) {
    return QStringLiteral("<a href=\"#\" style=\"color:%1;\">%2</a>")
        .arg(QLatin1String(colour), text.toHtmlEscaped());
}

} // namespace

void ApplyDialogLook(QDialog& dialog, const QString& caption, int widthTwips, int heightTwips) {
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.setFixedSize(widthTwips / kTwipsPerPixel, heightTwips / kTwipsPerPixel);
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, QColor(226, 226, 226));
    dialog.setPalette(palette);
    dialog.setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    dialog.setFont(font);
}

QLabel* MakeLinkLabel(const QString& objectName, const QString& text, QWidget* parent) {
    auto* link = new QLabel(linkHtml(text, "blue"), parent);
    link->setObjectName(objectName);
    link->setProperty("linkText", text);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

void MarkLinkVisited(QLabel& link) {
    link.setText(linkHtml(link.property("linkText").toString(), "#C000C0"));
}

QPushButton* MakeButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

NoticeParts BuildNotice(QDialog& dialog, const QString& text, const QString& before, const QString& linkText,
                        const QString& after, const QString& buttonText, const QString& buttonName) {
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(before, &dialog));
    QLabel* link = MakeLinkLabel(QStringLiteral("label3"), linkText, &dialog);
    line->addWidget(link);
    if (!after.isEmpty())
        line->addWidget(new QLabel(after, &dialog));
    line->addStretch();
    layout->addLayout(line);
    QPushButton* button = MakeButton(buttonText, buttonName, &dialog);
    button->setDefault(true);
    layout->addWidget(button, 0, Qt::AlignRight);
    return {link, button};
}

} // namespace brv
