#pragma once

#include <QImage>
#include <QLabel>

namespace brv {

// A picture shown whole in the room the layout gives it: a larger one is scaled down in its proportions,
// a smaller one keeps its own size. The picture never asks the layout for room of its own.
class FittedPicture : public QLabel {
    Q_OBJECT
public:
    FittedPicture(const QString& name, const QSize& minimum, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void clearImage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QImage m_image;
};

} // namespace brv
