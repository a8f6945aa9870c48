#pragma once

#include <QtGlobal>

namespace brv {

// Whether a file's facts differ from those recorded of it: its size, modification time or attributes, or its
// creation time where both sides know one. Times are whole seconds since the epoch, negative where there is
// none.
inline bool FileFactsDiffer(qint64 size, qint64 modified, qint64 created, qint32 attr, qint64 otherSize,
                            qint64 otherModified, qint64 otherCreated, qint32 otherAttr) {
    const bool createdDiffers = created >= 0 && otherCreated >= 0 && created != otherCreated;
    return size != otherSize || modified != otherModified || attr != otherAttr || createdDiffers;
}

} // namespace brv
