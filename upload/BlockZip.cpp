/*
 * Deflates a block into a one-entry ZIP archive held in memory with libzip. ZipBlock builds the
 * archive over a growable buffer source and closes it, which makes libzip write the bytes into
 * that source. readAll then reads the finished archive back out of the source.
 */
#include "BlockZip.h"

#include <memory>
#include <zip.h>

namespace brv {

namespace {

struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceDeleter>;

// The bytes an archive left in its memory source.
std::optional<QByteArray> readAll(zip_source_t* source) {
    // The source must be opened for reading again after the archive wrote it; its stat gives the
    // archive's size.
    if (zip_source_open(source) < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Without a known size, or after a short read, the result is empty.
    if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        if (zip_source_read(source, data.data(), stat.size) == zip_int64_t(stat.size))
            bytes = std::move(data);
    }
    zip_source_close(source);
    return bytes;
}

} // namespace

std::optional<QByteArray> ZipBlock(const QByteArray& block) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer that the archive writes into.
    Source target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target)
        return std::nullopt;
    // The archive releases its source when it closes; the bytes are still to be read after that.
    zip_source_keep(target.get());
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(target.get()); // the reference taken for the archive
        return std::nullopt;
    }
    zip_source_t* entry = zip_source_buffer(archive, block.constData(), zip_uint64_t(block.size()), 0);
    // ZIP_FL_OVERWRITE replaces any entry of that name; a missing entry source gives -1 and takes
    // the failure path.
    const zip_int64_t index = entry ? zip_file_add(archive, kBlockEntryName, entry, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
        // After a failed add the entry source is still owned here and freed; the archive is then
        // discarded without being written.
        zip_source_free(entry);
        zip_discard(archive);
        return std::nullopt;
    }
    // Flags 0 ask for libzip's default deflate level.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    if (zip_close(archive) < 0) {
        // libzip leaves the archive open when closing fails, so it is discarded.
        zip_discard(archive);
        return std::nullopt;
    }
    // target's unique_ptr drops the reference kept above once the function returns.
    return readAll(target.get());
}

} // namespace brv
