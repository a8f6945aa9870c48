#pragma once

#include "FreeImagePicture.h"

#include <QString>

namespace brv {

// A large PNG read for a thumbnail of size d: its rows decoded one at a time and averaged down on the way
// (BoxReduction) by a whole factor that keeps the shorter side at least six times d, so the bicubic
// filter still makes the last steps. The picture never lies in memory whole. The pixels are those FreeImage
// would load (the same samples, gamma and colour order, the same resolution and text for the JPEG), only
// fewer. No pixels when the PNG is too small to gain from it, of a kind left to FreeImage (other than 8 bits
// a sample, interlaced, a colour table, grey with transparency) or cannot be read.
SourcePicture LoadReducedPng(const QString& path, int d);

} // namespace brv
