#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>
#include <stdexcept>

namespace brv {

// An icon in memory, image for image as an icon (.ico) file stores it: a header, one directory entry per
// image, then each image as a device-independent bitmap (header of 40 bytes whose height is twice the image
// height, colour table, colour bits, mask bits). Images are numbered from 1.
class cFileIcon {
public:
    enum class ErrorNumber : quint32 {
        IconExists = 0x80040419,
        LoadFailed = 0x8004041A,
        NoFileName = 0x8004041B,
        SaveFailed = 0x8004041C,
        WriteFailed = 0x8004041D,
        LibraryNotLoaded = 0x8004041E,
        ResourceNotFound = 0x8004041F,
        ResourceNotLoaded = 0x80040420,
        BitsNotRead = 0x80040421,
    };

    // A raised error: its number, the source (the program's name followed by ".cFileIcon") and its text.
    class Error : public std::runtime_error {
    public:
        Error(ErrorNumber number, const QString& description);
        ErrorNumber number() const { return m_number; }
        const QString& source() const { return m_source; }
        const QString& description() const { return m_description; }

    private:
        ErrorNumber m_number;
        QString m_source;
        QString m_description;
    };

    enum class Part { Colour = 0, Mask = 1 };

    // The file has a complete icon header (reserved 0, type 1, 1 to 256 images) and every directory entry,
    // each naming bytes that lie inside the file.
    static bool IsAnIconFile(const QString& path);

    void CloneTo(cFileIcon& other) const { other = *this; }
    // The file last loaded or saved.
    const QString& fileName() const { return m_fileName; }
    // The group icon last loaded from an executable: its number, or its name when it was loaded by name;
    // empty after anything else.
    const QVariant& ResourceID() const { return m_resourceId; }

    // The image with its mask applied as transparency; a null image when it cannot be rendered.
    QImage IconPicture(int image) const;
    // The image as an icon the desktop can show; a null icon when it cannot be rendered or no GUI runs.
    QIcon IconHandle(int image) const;
    int ImageCount() const { return int(m_entries.size()); }
    // Width and height as the directory entry holds them (256 reads as 0).
    int ImageWidth(int image) const;
    int ImageHeight(int image) const;
    // The bit count of the image's own header.
    int ImageBitCount(int image) const;
    qint64 ImageSize(int image) const;
    // Copy the colour or mask bits of the image from the given bytes; false when too few are given.
    bool SetImageBits(int image, const QByteArray& bits) { return copyIntoPart(image, Part::Colour, bits); }
    bool SetMaskBits(int image, const QByteArray& bits) { return copyIntoPart(image, Part::Mask, bits); }
    // With fewer than two images the model is emptied, whatever the number.
    void RemoveImage(int image);
    // The first image of that directory width, height and bit count; 0 when there is none.
    int IconIndex(int width, int height, int bitCount) const;
    // Appends a blank image with the standard colour table of its depth and returns its number; 0 for a
    // size outside 1 to 256 or a depth other than 1, 4, 8, 16, 24 or 32 bits. Throws IconExists for a
    // duplicate.
    int AddImage(int width, int height, int bitCount);
    // Loads a group icon of a Windows executable or library, read as data and never run: the group numbered
    // id when id is not 0, else the one named name ("#" and digits naming a number). False when the group
    // holds no images. Throws LibraryNotLoaded for a file that is no such executable, ResourceNotFound,
    // ResourceNotLoaded for a group whose bytes are not all in the file, BitsNotRead when an image is
    // missing, has another size than the group gives or is not all in the file, or when the images together
    // are longer than the file.
    bool LoadIconFromEXE(const QString& path, qint32 id, const QString& name = {});
    // False for a file that cannot be opened or has no icon header; throws LoadFailed for a file that ends
    // inside its directory or images.
    bool LoadIcon(const QString& path);
    // The colour table, 2^bits entries of blue, green, red, 0; empty above 8 bits.
    QByteArray GetPalette(int image) const;
    void SetPalette(int image, const QByteArray& palette);
    // Writes the icon file to the path, or to fileName() when the path is empty. Throws NoFileName,
    // SaveFailed or WriteFailed.
    bool SaveIcon(const QString& path = {});
    // Draws the colour or mask part at (x, y): at its own size when width and height are both 0, else
    // stretched, a 0 one replaced by the image's own width or height.
    void DrawIconImage(QPainter& painter, int image, Part part, int x, int y, int width = 0, int height = 0,
                       QPainter::CompositionMode mode = QPainter::CompositionMode_Source) const;
    // Fills the image from the surface's pixels at (x, y). Pixels of the transparent colour (without one:
    // the colour of the pixel at (x, y)) become black and transparent; a mask, when given, decides instead:
    // its white pixels are opaque, all others transparent. Colours map to the nearest table colour.
    void SetIconFromBitmap(const QImage& surface, int image, int x, int y,
                           std::optional<QRgb> transparent = std::nullopt, const QImage* mask = nullptr);

private:
    static constexpr qsizetype kHeaderBytes = 6;
    static constexpr qsizetype kEntryBytes = 16;
    static constexpr quint16 kIconType = 1;
    static constexpr int kMaxIconSide = 256;

    struct DirEntry {
        quint8 width = 0;
        quint8 height = 0;
        quint8 colorCount = 0;
        quint8 reserved = 0;
        quint16 planes = 0;
        quint16 bitCount = 0;
        quint32 bytesInRes = 0;
        quint32 imageOffset = 0;
    };
    // Where the parts of one image lie inside its bytes.
    struct Layout {
        int width = 0;
        int height = 0;
        int bits = 0;
        int tableEntries = 0;
        qsizetype colourOffset = 0;
        qsizetype colourRowBytes = 0;
        qsizetype maskOffset = 0;
        qsizetype maskRowBytes = 0;
    };

    // A directory entry from the first 12 bytes at the position, which an icon file's entry and a group
    // resource's entry share; the offset stays 0.
    static DirEntry entryAt(const QByteArray& bytes, qsizetype at);
    bool valid(int image) const { return image >= 1 && image <= ImageCount(); }
    std::optional<Layout> layoutOf(int image) const;
    QImage renderPart(int image, Part part) const;
    bool copyIntoPart(int image, Part part, const QByteArray& bits);
    void clear();

    QString m_fileName;
    QVariant m_resourceId;
    quint16 m_reserved = 0;
    quint16 m_type = 0;
    QVector<DirEntry> m_entries;
    QVector<QByteArray> m_images;
};

} // namespace brv
