#pragma once

#include <FreeImage.h>
#include <memory>

namespace brv {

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
