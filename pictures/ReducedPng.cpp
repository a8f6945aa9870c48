#include "ReducedPng.h"

#include "BoxReduction.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <png.h>
#include <vector>

namespace brv {

namespace {

// The bicubic filter makes at least this last factor of the reduction.
constexpr int kBicubicShare = 6;

// As in FreeImage's loader: errors end the reading, warnings are ignored.
[[noreturn]] void stopReading(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

// The open file and libpng's reading of it, released together.
struct PngFile {
    FILE* File = nullptr;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    ~PngFile() {
        if (Png)
            png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
        if (File)
            std::fclose(File);
    }
};

// What reduce finds and makes. It lives in the caller's frame, which libpng never jumps over.
struct Reading {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    std::vector<quint8> Row;
    std::optional<BoxReduction> Reduction;
};

// Sets the transformations FreeImage's loader sets for the kinds taken here; false for the others.
bool transformLikeFreeImage(png_structp png, png_infop info) {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (depth != 8 || interlace != PNG_INTERLACE_NONE)
        return false;
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            return false;
        break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
#if FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR
        png_set_bgr(png);
#endif
        break;
    default:
        return false;
    }
    double gamma = 0;
    if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.2, gamma);
    return true;
}

// Decodes the PNG into reading; false when libpng met an error or the PNG is left to FreeImage. Nothing in
// this frame needs destroying when libpng jumps back to it.
bool reduce(png_structp png, png_infop info, int d, Reading& reading) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (!transformLikeFreeImage(png, info))
        return false;
    png_read_update_info(png, info);
    reading.Width = int(png_get_image_width(png, info));
    reading.Height = int(png_get_image_height(png, info));
    reading.Channels = png_get_channels(png, info);
    const int factor = std::min(reading.Width, reading.Height) / (kBicubicShare * d);
    if (factor < 2)
        return false;
    reading.Row.resize(png_get_rowbytes(png, info));
    reading.Reduction.emplace(reading.Width, reading.Height, reading.Channels, reading.Width / factor,
                              reading.Height / factor);
    // FreeImage's loader lets minor faults pass while it reads the rows.
    png_set_benign_errors(png, 1);
    for (int y = 0; y < reading.Height; ++y) {
        png_read_row(png, reading.Row.data(), nullptr);
        reading.Reduction->AddRow(reading.Row.data());
    }
    png_read_end(png, info);
    return true;
}

// The resolution and the texts FreeImage's loader keeps with the picture, which its JPEG writer carries on.
void keepMetadata(png_structp png, png_infop info, FIBITMAP* bitmap) {
    png_uint_32 xDensity = 0;
    png_uint_32 yDensity = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &xDensity, &yDensity, &unit) && unit == PNG_RESOLUTION_METER) {
        FreeImage_SetDotsPerMeterX(bitmap, xDensity);
        FreeImage_SetDotsPerMeterY(bitmap, yDensity);
    }
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        FITAG* tag = FreeImage_CreateTag();
        if (!tag)
            return;
        const DWORD length = DWORD(std::max(texts[i].text_length, texts[i].itxt_length));
        FreeImage_SetTagLength(tag, length);
        FreeImage_SetTagCount(tag, length);
        FreeImage_SetTagType(tag, FIDT_ASCII);
        FreeImage_SetTagValue(tag, texts[i].text);
        const bool xmp = std::strcmp(texts[i].key, "XML:com.adobe.xmp") == 0;
        FreeImage_SetTagKey(tag, xmp ? "XMLPacket" : texts[i].key);
        FreeImage_SetMetadata(xmp ? FIMD_XMP : FIMD_COMMENTS, bitmap, FreeImage_GetTagKey(tag), tag);
        FreeImage_DeleteTag(tag);
    }
}

} // namespace

SourcePicture LoadReducedPng(const QString& path, int d) {
    if (d <= 0)
        return {};
    PngFile file;
    file.File = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file.File)
        return {};
    file.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopReading, ignoreWarning);
    file.Info = file.Png ? png_create_info_struct(file.Png) : nullptr;
    if (!file.Info)
        return {};
    png_init_io(file.Png, file.File);
    Reading reading;
    if (!reduce(file.Png, file.Info, d, reading))
        return {};

    const BoxReduction& reduced = *reading.Reduction;
    const int channels = reading.Channels;
    SourcePicture picture;
    picture.Pixels.reset(FreeImage_Allocate(reduced.Width(), reduced.Height(), 8 * channels, FI_RGBA_RED_MASK,
                                            FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!picture.Pixels)
        return {};
    FIBITMAP* bitmap = picture.Pixels.get();
    for (int y = 0; y < reduced.Height(); ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, reduced.Height() - 1 - y), reduced.Row(y),
                    size_t(reduced.Width()) * size_t(channels));
    keepMetadata(file.Png, file.Info, bitmap);
    picture.Width = reading.Width;
    picture.Height = reading.Height;
    return picture;
}

} // namespace brv
