#pragma once

#include "PageRebuilder.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace brv {

class PageTrialChild;
class WebFiles;
namespace PageExchange {
struct Picture;
}

// The pictures of the page a view shows. Each comes from the web (WebFiles) and is read by the view's page
// helper at the size of its place in the page, or at its own where that is smaller, never on the window's
// thread, and then only painted into its place: its place had its size before. A picture the page gave no
// size is first asked for its own size, which the helper reads from its header, so its place can be made
// before the page is laid out. Only the pictures of the page shown are kept, and together they hold at most
// WebDocument::MaxPicturePixels: where they would hold more at their places, each is kept smaller in the same
// proportion and painted larger into its place; the own sizes of their files are read first then. A
// picture whose file did not come shows as its empty place. A file is needed only until its picture, or its
// own size, has been read: the web files are told so, and may let it go. The program's own picture is handed
// over as a picture. Used on one thread.
class PagePictures : public QObject {
    Q_OBJECT
public:
    // Own sizes learned within this time of each other are told together.
    static constexpr int kLearnedTogetherMs = 100;

    // Without web files the page shows only the program's own picture.
    PagePictures(WebFiles* web, PageTrialChild& helper, QObject* parent = nullptr);
    ~PagePictures() override;
    // Tests on a busy machine, where the helper may read one header long after another, widen the time.
    void setLearnedTogether(int ms) { m_learnedTogether.setInterval(ms); }

    // The pictures' own sizes known so far, for the page's trial.
    const PageRebuilder::PictureSizes& sizes() const { return m_sizes; }
    // Shows the program's own picture under an address made afresh for it, in place of the one given before:
    // the address names no file, and only the program can put it into a page. A null picture gives no
    // address.
    QUrl setOwnPicture(const QImage& picture);
    // Learns the own sizes of those pictures whose place waits for one; learned() tells when some came.
    void learn(const QList<PageRebuilder::Picture>& pictures);
    // Whether the own sizes of all those pictures are known, or will not be.
    bool knows(const QList<PageRebuilder::Picture>& pictures) const;
    // The pictures of the page now shown, in its order: those of any other page are let go, and each is read
    // at the size of its place once its file has come.
    void show(const QList<PageRebuilder::Picture>& pictures);
    // What shows at the address: the picture at the size of its place, or nothing yet.
    QPixmap picture(const QUrl& address) const;

signals:
    void learned();
    // A picture was read: what shows it is to be painted again.
    void arrived();

private:
    struct Asked {
        QString address;
        QSize size;
    };
    // A picture shown, and the place it is painted into; a stand-in, read for another place, shows until
    // the picture is read for this one, outside the allowance.
    struct Held {
        QPixmap picture;
        QSize place;
        bool standIn = false;
    };

    void fileArrived(const QUrl& url);
    void fileFailed(const QUrl& url);
    void pictureRead(const std::optional<PageExchange::Picture>& picture);
    void know(const QString& address, QSize own);
    // Takes the picture's pixels from the page's allowance; false when it has not that many left.
    bool keep(const QPixmap& picture);
    void next();
    bool askNextSize();
    bool askNextPicture();
    QSize placeOf(const QString& address) const;
    // The pixels the picture would hold at its place, as far as its own size is known.
    qint64 held(const QString& address) const;
    // The size the picture is read at: its place or its own where smaller, or less where the pictures still
    // to read would hold more than is left (their own sizes known then), each in the same proportion.
    QSize share(const QString& address) const;
    // Tells the web files which files the page still needs.
    void tellWanted();

    // The window may let its web files go first.
    QPointer<WebFiles> m_web;
    PageTrialChild& m_helper;
    PageRebuilder::PictureSizes m_sizes;
    QSet<QString> m_learning;
    QList<QString> m_sizesToAsk;
    QList<PageRebuilder::Picture> m_page;
    QList<QString> m_toRead;
    QHash<QString, Held> m_shown;
    qint64 m_allowance = 0;
    QSet<QUrl> m_wanted;
    std::optional<Asked> m_asked;
    QTimer m_learnedTogether;
    QString m_ownAddress;
    QImage m_ownPicture;
};

} // namespace brv
