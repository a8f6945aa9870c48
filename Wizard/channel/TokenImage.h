#pragma once

#include <QImage>
#include <QString>

namespace brv {

// The file to show and send for a chosen representative item or file: an image file as it is (a bare file
// name is taken from the channel folder); any other file is replaced by its type icon, made afresh as
// "token.png" in the misc folder.
QString PrepareTokenImage(const QString& name, const QString& folderPath, const QString& miscPath);

// The file is a picture that can be read, of the format its name says (IsReadablePicture).
bool IsLoadableImage(const QString& path);

// The picture of a representative image file on this computer, read by its content. Only a regular file
// named by its absolute path is read; anything else (a FIFO, a device, a relative name) gives a null image
// without being opened.
QImage ReadTokenPicture(const QString& path);

// A typed address as the representative image's URL: "http://" put in front when it has no scheme;
// empty for an empty text.
QString TokenUrlFromTyped(const QString& typed);

} // namespace brv
