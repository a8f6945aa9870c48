#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>

namespace brv {

// What picture a media file gets in the content index (its ICONTYPE).
enum class PictureKind : qint32 { None = 0, TypeIcon = 2, Jpeg = 3 };

// Which way CropToSquare cuts: across the width or down the height.
enum class CropDirection { None = 0, Horizontal = 1, Vertical = 2 };

// The extension of the path's file name is JPG, BMP, PNG, GIF, ICO or TIF (any case, blanks trimmed).
bool IsImageFile(const QString& path);

// The picture of a media file. An image file gets a JPEG thumbnail, made in memory, scaled to size on its
// shorter side and cut to a square around the centre (a picture smaller than size on a side is not
// scaled, only cut to size on its longer side); its bytes are returned and kind becomes Jpeg. Any other
// file, and an image file of which no thumbnail can be made (refused, unreadable, or not the format its name
// says), gets its type icon, left in iconFolder as "stamp_2_" + EXT + ".png" for the content index, with no
// bytes returned and kind TypeIcon. A missing file leaves kind untouched; an ICO file gives kind None.
QByteArray MakeThumbnail(const QString& iconFolder, const QString& path, int size, PictureKind& kind);

// The JPEG thumbnail MakeThumbnail gives an image file, made in memory; empty when the file is no picture
// that can be read (an ICO file included), its content is not the format its name says, its header gives
// more than kMaxPicturePixels, or the JPEG cannot be written. It draws no type icon and writes
// no file, so thumbnails of separate files can be made on several threads at once.
QByteArray MakeJpegThumbnail(const QString& path, int size);

// The file's type icon left in iconFolder as MakeThumbnail leaves it: TypeIcon, or None when the icon of
// that extension is being made under its work name.
PictureKind LeaveTypeIcon(const QString& iconFolder, const QString& path);

// The file holds a picture of the format its name gives (BMP, ICO, JPEG, PNG, TIFF or GIF), of no more
// than kMaxPicturePixels, that decodes.
bool IsReadablePicture(const QString& path);

// Cuts the JPEG file in place to size across the direction, around its centre; a file that cannot be read
// is left as it is.
void CropToSquare(const QString& file, CropDirection direction, int size);

// The icon of the file's type as the desktop shows it, found by the name's extension alone (the file need
// not exist): the icon theme's icon of the type, else of its generic type, else the icon shipped with the
// system. Needs a GUI application.
QIcon FileTypeIcon(const QString& source);

// Writes the 32 x 32 icon of the source's file type, drawn on black, as a PNG file (the source need not
// exist). Always TypeIcon, even when the PNG could not be written.
PictureKind MakeTypeIconPng(const QString& source, const QString& png);

// An image wider than maxWidth is scaled to that width, its height in proportion, and written to target in
// its own format (JPG, JPEG, BMP, GIF or PNG); target is returned, also when it could not be written (then
// no file is left there). Any other file, an image not wider, and one refused unread (its content not the
// format its name says, or more than kMaxPicturePixels) returns path.
QString ShrinkImageFile(const QString& path, int maxWidth, const QString& target);

} // namespace brv
