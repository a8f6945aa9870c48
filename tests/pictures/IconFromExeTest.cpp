/*
 * Checks that cFileIcon::LoadIconFromEXE reads an icon group out of a small generated executable
 * and gives back the icon file the group was built from. SetUp draws three icon files with
 * cFileIcon and turns them into icon and group resources. Each test then writes those resources
 * into an executable with TinyExecutable before loading it. The loaded helper turns every load
 * into a string, so success, a plain failure and each raised error compare the same way. The
 * damage test changes single fields of a good executable and expects each case to end in its given
 * outcome with no images loaded.
 */
#include "TestEnvironment.h"
#include "TinyExecutable.h"
#include "pictures/cFileIcon.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

using namespace brv;
using test::TinyExecutable;
using test::TinyResource;

namespace {

// A resource directory entry whose offset has this high bit set points to a further directory
// instead of to data. The damage cases OR it with offsets to send the walk elsewhere, and on its
// own it points back to offset 0, the root.
constexpr quint32 kSubdirectory = 0x80000000;
// The expected errors, in the form loaded() gives them: the number in lower-case hex with no
// padding, a space, then the description.
constexpr const char* kNoLibrary = "8004041e Can't load library.";
constexpr const char* kNotFound = "8004041f Can't find resource.";
constexpr const char* kNotLoaded = "80040420 Can't load resource.";
constexpr const char* kUnread = "80040421 Failed to read bitmap bits from resource.";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The directory entry of image i (from 0) of an icon file as "width height colours reserved planes bits
// bytes offset".
std::string entryOf(const QByteArray& file, int i) {
    // An icon file starts with a 6-byte header, then one 16-byte entry per image, so image 1's
    // entry starts at byte 22. The last two fields are the image's byte count and its offset. In
    // the test below the first image is 296 bytes at 38, just past the header and two entries, and
    // the second follows at 38 + 296 = 334.
    const char* at = file.constData() + 6 + 16 * i;
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(quint8(at[0]))
        .arg(quint8(at[1]))
        .arg(quint8(at[2]))
        .arg(quint8(at[3]))
        .arg(qFromLittleEndian<quint16>(at + 4))
        .arg(qFromLittleEndian<quint16>(at + 6))
        .arg(qFromLittleEndian<quint32>(at + 8))
        .arg(qFromLittleEndian<quint32>(at + 12))
        .toStdString();
}

// What a load gives: "true", "false", or the error raised as "number message".
std::string loaded(cFileIcon& icon, const QString& path, qint32 id, const QString& name) {
    try {
        return icon.LoadIconFromEXE(path, id, name) ? "true" : "false";
    } catch (const cFileIcon::Error& e) {
        return QStringLiteral("%1 %2").arg(quint32(e.number()), 0, 16).arg(e.description()).toStdString();
    }
}

struct ImageSize {
    int Width, Height, Bits;
};

class IconFromExeTest : public ::testing::Test {
protected:
    // The icon files are drawn first because the resources are made from their bytes. The two #9
    // groups keep only the last resource of each list they are given.
    void SetUp() override {
        twoImages = iconFile({{16, 16, 4}, {32, 32, 8}});
        mainIcon = iconFile({{24, 24, 24}});
        largeOnly = iconFile({{32, 32, 8}});
        resources = TinyExecutable::iconResources(twoImages, "#7", 1);
        resources += TinyExecutable::iconResources(mainIcon, "MAINICON", 3);
        // Group 9 in German, listing the 24-bit image, and language-neutral, listing the large image.
        resources += TinyExecutable::iconResources(mainIcon, "#9", 3, 0x407).last();
        resources += TinyExecutable::iconResources(largeOnly, "#9", 2, 0).last();
    }

    // An icon file of images drawn on black (transparent): a red band above a green one.
    QByteArray iconFile(const QVector<ImageSize>& sizes) {
        cFileIcon icon;
        for (const ImageSize& s : sizes) {
            QImage surface(s.Width, s.Height, QImage::Format_RGB32);
            surface.fill(Qt::black);
            // A black border 2 pixels wide stays around the bands. For 32 x 32 the red band covers
            // rows 2 to 15 and the green one rows 16 to 29, in columns 2 to 29, which is where
            // LoadedImagesShowAsIcons samples (5, 5) and (5, 25).
            for (int y = 2; y < s.Height / 2; ++y)
                for (int x = 2; x < s.Width - 2; ++x)
                    surface.setPixel(x, y, qRgb(255, 0, 0));
            for (int y = s.Height / 2; y < s.Height - 2; ++y)
                for (int x = 2; x < s.Width - 2; ++x)
                    surface.setPixel(x, y, qRgb(0, 255, 0));
            const int image = icon.AddImage(s.Width, s.Height, s.Bits);
            // Black is given as the transparent colour, so the border comes out transparent when
            // shown.
            icon.SetIconFromBitmap(surface, image, 0, 0, qRgb(0, 0, 0));
        }
        const QString path = env.path(QStringLiteral("made.ico"));
        EXPECT_TRUE(icon.SaveIcon(path));
        return readAll(path);
    }

    QString write(const QByteArray& bytes) {
        const QString path = env.path(QStringLiteral("tiny.exe"));
        test::TestEnvironment::writeFile(path, bytes);
        return path;
    }

    test::TestEnvironment env;
    QByteArray twoImages, mainIcon, largeOnly;
    QVector<TinyResource> resources;
};

} // namespace

TEST_F(IconFromExeTest, GroupIconsComeOutAsTheIconFilesTheyWereMadeOf) {
    // resourceId is what ResourceID() should report: a number when the group was asked for by
    // number, otherwise the name exactly as it was asked for.
    struct Case {
        qint32 id;
        const char* name;
        const QByteArray& iconFile;
        QVariant resourceId;
    };
    // A nonzero id wins over the name, as the second case shows. MAINICON is found when asked for
    // as MainIcon, and "#7" finds group 7 but is reported as the string given.
    const Case cases[] = {
        {7, "", twoImages, 7},
        {7, "MAINICON", twoImages, 7},
        {0, "MAINICON", mainIcon, QStringLiteral("MAINICON")},
        {0, "MainIcon", mainIcon, QStringLiteral("MainIcon")},
        {0, "#7", twoImages, QStringLiteral("#7")},
        {9, "", largeOnly, 9}, // the neutral language before any other
    };
    // PE32 and PE32+ layouts must give the same results from the same resources.
    for (const bool pe32Plus : {false, true}) {
        const QString path = write(TinyExecutable(resources, pe32Plus).Bytes);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(pe32Plus).arg(c.id).arg(c.name).toStdString());
            cFileIcon icon;
            ASSERT_EQ(loaded(icon, path, c.id, c.name), "true");
            EXPECT_EQ(icon.fileName(), path);
            EXPECT_EQ(icon.ResourceID(), c.resourceId);
            ASSERT_TRUE(icon.SaveIcon(env.path("out.ico")));
            EXPECT_EQ(readAll(env.path("out.ico")), c.iconFile);
        }
    }

    // The directory as an icon file has it, whatever the order of the resources in the executable.
    cFileIcon icon;
    ASSERT_EQ(loaded(icon, write(TinyExecutable(resources).Bytes), 7, {}), "true");
    // Images are numbered from 1: image 1 is the 16 x 16 4-bit one, and image 2 is the 32 x 32
    // 8-bit one of 2216 bytes.
    ASSERT_EQ(icon.ImageCount(), 2);
    EXPECT_EQ(icon.ImageBitCount(1), 4);
    EXPECT_EQ(icon.ImageSize(2), 2216);
    ASSERT_TRUE(icon.SaveIcon(env.path("out.ico")));
    const QByteArray out = readAll(env.path("out.ico"));
    EXPECT_EQ(entryOf(out, 0), "16 16 16 0 1 4 296 38");
    EXPECT_EQ(entryOf(out, 1), "32 32 0 0 1 8 2216 334");
    // The header, two entries and both images lie back to back: 38 + 296 + 2216 = 2550 bytes.
    EXPECT_EQ(out.size(), 38 + 296 + 2216);

    // An icon file leaves no resource identifier.
    ASSERT_TRUE(icon.LoadIcon(env.path("out.ico")));
    EXPECT_FALSE(icon.ResourceID().isValid());
}

TEST_F(IconFromExeTest, LoadedImagesShowAsIcons) {
    cFileIcon icon;
    ASSERT_EQ(loaded(icon, write(TinyExecutable(resources).Bytes), 7, {}), "true");
    // IconHandle takes the 1-based image number, so 0 and 3, checked at the end, give a null icon.
    const QIcon handle = icon.IconHandle(2);
    ASSERT_FALSE(handle.isNull());
    // Converted to ARGB32 so pixels compare as qRgba values. The corner is in the black border and
    // must be fully transparent.
    const QImage shown = handle.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(shown.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(shown.pixel(5, 5), qRgba(255, 0, 0, 255));
    EXPECT_EQ(shown.pixel(5, 25), qRgba(0, 255, 0, 255));
    EXPECT_EQ(shown, icon.IconPicture(2));
    for (const int image : {0, 3})
        EXPECT_TRUE(icon.IconHandle(image).isNull()) << image;
}

TEST_F(IconFromExeTest, DamagedExecutablesGiveTheirErrors) {
    const TinyExecutable x(resources);
    const auto damaged = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray bytes = x.Bytes;
        change(bytes);
        return bytes;
    };
    const auto put16 = [&](qsizetype at, quint16 value) {
        return damaged([=](QByteArray& b) { qToLittleEndian<quint16>(value, b.data() + at); });
    };
    const auto put32 = [&](qsizetype at, quint32 value) {
        return damaged([=](QByteArray& b) { qToLittleEndian<quint32>(value, b.data() + at); });
    };
    // Keys name a resource as type/name/language, with type 14 for icon groups and 3 for icons.
    // DataAt is where the resource's bytes lie in the file. DataEntryAt is where its data entry
    // lies: the first field is the data's address and the second its size.
    const qsizetype group = x.DataAt["14/#7/1033"];
    const qsizetype groupEntry = x.DataEntryAt["14/#7/1033"];
    // A group is a 6-byte header and one 14-byte entry per image, so the second entry begins 20
    // bytes in. Its bytes 8 to 11 are the image's size and 12 to 13 its icon number.
    const qsizetype secondEntry = group + 6 + 14;

    // A group that names its large image three times: longer than the whole file.
    QByteArray repeated = twoImages.left(6);
    // The header gets a count of 3. Each entry is the first 12 bytes of twoImages' second
    // directory entry with icon number 2, and three times 2216 bytes exceeds the whole executable.
    qToLittleEndian<quint16>(3, repeated.data() + 4);
    for (int i = 0; i < 3; ++i)
        repeated += twoImages.mid(6 + 16, 12) + QByteArray("\x02\x00", 2);
    QVector<TinyResource> repeating = TinyExecutable::iconResources(twoImages, "#8", 1);
    repeating += TinyResource{14, "#7", 1033, repeated};

    struct Case {
        const char* name;
        QByteArray bytes;
        qint32 id;
        const char* group;
        const char* outcome;
    };
    // File and header faults give kNoLibrary, faults on the way through the directories kNotFound,
    // faults in the group's data kNotLoaded and faults in its icons kUnread. A group of no images
    // gives false. 65543 is 65536 + 7, so a number cut to 16 bits would find group 7.
    const Case cases[] = {
        {"empty file", {}, 7, "", kNoLibrary},
        {"an icon file", twoImages, 7, "", kNoLibrary},
        {"cut inside the DOS header", x.Bytes.left(40), 7, "", kNoLibrary},
        {"no MZ", damaged([](QByteArray& b) { b[0] = 'X'; }), 7, "", kNoLibrary},
        {"PE header past the end", put32(TinyExecutable::kPeHeaderField, 0xfffffff0), 7, "", kNoLibrary},
        {"no PE signature", damaged([](QByteArray& b) { b[TinyExecutable::kPeHeaderAt] = 'N'; }), 7, "",
         kNoLibrary},
        {"cut inside the PE header", x.Bytes.left(TinyExecutable::kPeHeaderAt + 12), 7, "", kNoLibrary},
        {"optional header of no known kind", put16(TinyExecutable::kOptionalHeaderAt, 0x107), 7, "",
         kNoLibrary},
        {"optional header too short for its kind", put16(TinyExecutable::kPeHeaderAt + 20, 1), 7, "",
         kNoLibrary},
        {"section table past the end", put16(TinyExecutable::kPeHeaderAt + 6, 0xffff), 7, "", kNoLibrary},
        {"cut inside the section table", x.Bytes.left(x.SectionAt + 20), 7, "", kNoLibrary},
        {"no resource directory", put32(x.ResourceTableAt, 0), 7, "", kNotFound},
        {"resource directory outside every section", put32(x.ResourceTableAt, 0x90000), 7, "", kNotFound},
        {"section data past the end", put32(x.SectionAt + 20, 0x7fffff00), 7, "", kNotFound},
        {"cut inside the resource directory", x.Bytes.left(TinyExecutable::kSectionDataAt + 40), 7, "",
         kNotFound},
        {"type directory past the end", put32(x.EntryAt["14"] + 4, kSubdirectory | 0x7ffffff0), 7, "",
         kNotFound},
        {"more names than the section holds", put16(x.DirectoryAt["14"] + 14, 0xffff), 7, "", kNotFound},
        {"a type that leads back to the root", put32(x.EntryAt["14"] + 4, kSubdirectory), 7, "", kNotFound},
        {"a name that leads back to the root", put32(x.EntryAt["14/#7"] + 4, kSubdirectory), 7, "",
         kNotFound},
        {"a language that leads back to itself",
         put32(x.EntryAt["14/#7/1033"] + 4,
               kSubdirectory | quint32(x.DirectoryAt["14/#7"] - TinyExecutable::kSectionDataAt)),
         7, "", kNotFound},
        {"name past the end", put32(x.EntryAt["14/MAINICON"], kSubdirectory | 0x7ffffff0), 0, "MAINICON",
         kNotFound},
        {"no group of that number", x.Bytes, 8, "", kNotFound},
        {"a number too large for a resource", x.Bytes, 65543, "", kNotFound},
        {"no group of that name", x.Bytes, 0, "OTHER", kNotFound},
        {"group data outside the file", put32(groupEntry, 0x7fffff00), 7, "", kNotLoaded},
        {"group data past its section", put32(groupEntry + 4, 0x100000), 7, "", kNotLoaded},
        {"cut inside the resource data", x.Bytes.left(x.DataAt["3/#2/1033"] + 10), 7, "", kNotLoaded},
        {"group shorter than its header", put32(groupEntry + 4, 4), 7, "", kNotLoaded},
        {"group shorter than its entries", put32(groupEntry + 4, 6 + 14), 7, "", kNotLoaded},
        {"group of no images", put16(group + 4, 0), 7, "", "false"},
        {"icon number not there", put16(secondEntry + 12, 9), 7, "", kUnread},
        {"icon of another size", put32(secondEntry + 8, 2217), 7, "", kUnread},
        {"icon data outside the file", put32(x.DataEntryAt["3/#2/1033"], 0x7fffff00), 7, "", kUnread},
        {"one image named over and over", TinyExecutable(repeating).Bytes, 7, "", kUnread},
    };
    // Every failure, error or false, must still record the file name and leave no images.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.bytes);
        cFileIcon icon;
        EXPECT_EQ(loaded(icon, path, c.id, c.group), c.outcome);
        EXPECT_EQ(icon.fileName(), path);
        EXPECT_EQ(icon.ImageCount(), 0);
    }
    cFileIcon icon;
    EXPECT_EQ(loaded(icon, env.path("missing.exe"), 7, {}), kNoLibrary);
}
