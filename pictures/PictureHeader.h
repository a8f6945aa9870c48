#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace brv {

// The picture formats the system reads; no other is ever decoded.
enum class PictureFormat { Unknown, Bmp, Ico, Jpeg, Png, Tiff, Gif };

// The most pixels a picture may have to be decoded: more than the largest photographs of today's cameras
// and scanners, while the decoded picture still fits a few hundred megabytes.
constexpr qint64 kMaxPicturePixels = 150'000'000;

// The format a file's name gives by its extension (any case, blanks trimmed): BMP, ICO, JPG or JPEG, PNG,
// TIF or TIFF, GIF; Unknown for any other.
PictureFormat FormatOfName(const QString& path);

// The format the first bytes of a file show by their signature; Unknown for any other.
PictureFormat FormatOfContent(const QByteArray& head);

// The width and height in the picture's header, read without decoding a pixel, when the file holds a picture
// of the format its name gives and that size is no more than kMaxPicturePixels; nothing otherwise.
std::optional<QSize> AcceptedPictureSize(const QString& path);

} // namespace brv
