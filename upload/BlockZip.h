#pragma once

#include <QByteArray>
#include <optional>

namespace brv {

// The name of the one entry of a compressed block's archive.
inline constexpr char kBlockEntryName[] = "content.bin";

// A standard ZIP archive, made in memory, whose only entry "content.bin" holds the block deflated; nothing
// when the archive cannot be made.
std::optional<QByteArray> ZipBlock(const QByteArray& block);

} // namespace brv
