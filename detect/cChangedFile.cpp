#include "cChangedFile.h"

namespace brv {

bool cChangedFile::differs(const cChangedFile& other) const {
    const bool createdDiffers = Created >= 0 && other.Created >= 0 && Created != other.Created;
    return Size != other.Size || LastModified != other.LastModified || Attr != other.Attr || createdDiffers;
}

} // namespace brv
