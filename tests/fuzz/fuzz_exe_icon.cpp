#include "pictures/cFileIcon.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

bool isLoaderError(brv::cFileIcon::ErrorNumber number) {
    using enum brv::cFileIcon::ErrorNumber;
    return number == LibraryNotLoaded || number == ResourceNotFound || number == ResourceNotLoaded ||
           number == BitsNotRead;
}

} // namespace

// Any file read as an executable must give an icon, false or one of the loader's errors. An icon it gives
// is no longer than the file, renders without reading outside its images, and saves as an icon file that
// loads back image for image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("input.exe"));
    QFile input(exe);
    if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        input.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        __builtin_trap();
    input.close();

    const std::pair<qint32, QString> groups[] = {{7, {}}, {0, QStringLiteral("MAINICON")}};
    for (const auto& [id, name] : groups) {
        brv::cFileIcon icon;
        bool loaded = false;
        try {
            loaded = icon.LoadIconFromEXE(exe, id, name);
        } catch (const brv::cFileIcon::Error& e) {
            if (!isLoaderError(e.number()))
                __builtin_trap();
            continue;
        }
        if (!loaded) {
            if (icon.ImageCount() != 0)
                __builtin_trap();
            continue;
        }
        qint64 total = 0;
        for (int i = 1; i <= icon.ImageCount(); ++i) {
            total += icon.ImageSize(i);
            icon.IconPicture(i);
        }
        if (icon.ImageCount() == 0 || total > qint64(size))
            __builtin_trap();

        const QString saved = dir.filePath(QStringLiteral("output.ico"));
        icon.SaveIcon(saved);
        brv::cFileIcon back;
        // A group may call itself a cursor, which an icon file of it keeps and the icon loader refuses.
        if (!back.LoadIcon(saved))
            continue;
        if (back.ImageCount() != icon.ImageCount())
            __builtin_trap();
        for (int i = 1; i <= icon.ImageCount(); ++i) {
            if (back.ImageSize(i) != icon.ImageSize(i) || back.IconPicture(i) != icon.IconPicture(i))
                __builtin_trap();
        }
    }
    return 0;
}
