#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace brv::test {

// The picture formats the system reads, by the extension a file of each takes.
extern const char* const kPictureExtensions[5]; // bmp, jpg, png, tif, gif

// A small real picture of the format of the extension: the thumbnail scene at width x height.
QByteArray RealPicture(const QString& extension, int width = 300, int height = 200);

// A picture bomb of the format of the extension: a header giving billions of pixels over a few kilobytes
// of data, which a decoder that trusts the header allocates in full.
QByteArray PictureBomb(const QString& extension);

// A legal picture that is costly to decode: a progressive JPEG of a few kilobytes whose frame header says
// width x height (under the pixel limit), so a decoder needs its whole coefficient buffer and takes seconds.
QByteArray CostlyPicture(int width, int height);

// A file of the test set: its name and its bytes.
struct PictureCase {
    QString Name;
    QByteArray Bytes;
};

// Pictures no thumbnail is made of: a bomb of each format, content of another format than the name says
// (and of a format the system never reads), and for each format a copy cut short before its picture data
// and one whose header was overwritten.
QVector<PictureCase> PicturesWithoutThumbnail();

} // namespace brv::test
