#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace brv {

class FittedPicture;

// The preview of a media item: a picture for the picture kinds, otherwise a button that opens the file
// (or a web item's page) in its own program.
class ItemPreview : public QWidget {
    Q_OBJECT
public:
    using FileOpener = std::function<bool(const QString& path)>;

    ItemPreview(const QString& pictureName, const QString& buttonName, QWidget* parent = nullptr);

    // Shows the file; a missing or empty file shows nothing.
    void showFile(const QString& path);
    // A web item has only its page to open.
    void showWebItem(const QString& pageAddress);
    void clear();
    bool pictureShown() const;
    bool buttonShown() const;

    // Tests record the opened files instead of starting programs; an empty opener restores the desktop's.
    static void setFileOpener(FileOpener opener);

private:
    void open();

    FittedPicture* m_picture;
    QPushButton* m_open;
    QString m_path;
    QString m_page;
};

} // namespace brv
