/*
 * Compares two file entries by size, times and attributes, and turns a time in seconds into the
 * database's time, or a null string-typed value when the time is unknown.
 */
#include "cChangedFile.h"

#include "store/DbConnection.h"

#include <QDateTime>

namespace brv {

bool cChangedFile::differs(const cChangedFile& other) const {
    const bool createdDiffers = Created >= 0 && other.Created >= 0 && Created != other.Created;
    return Size != other.Size || LastModified != other.LastModified || Attr != other.Attr || createdDiffers;
}

QVariant DbFileTime(qint64 seconds) {
    if (seconds < 0)
        return QVariant(QMetaType(QMetaType::QString));
    return DbConnection::toDbTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

} // namespace brv
