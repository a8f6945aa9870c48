#pragma once

#include "PictureHeader.h"

#include <FreeImage.h>
#include <memory>

namespace brv {

// FreeImage's number of a format the system reads; FIF_UNKNOWN for Unknown.
FREE_IMAGE_FORMAT FreeImageFormat(PictureFormat format);

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// A picture as read for its thumbnail, with the size it has in its file: it may have been decoded or
// averaged down to fewer pixels on the way.
struct SourcePicture {
    Bitmap Pixels;
    int Width = 0;
    int Height = 0;
};

} // namespace brv
