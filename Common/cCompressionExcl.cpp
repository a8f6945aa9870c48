/*
 * Load collects trimmed, upper-cased extension entries, and IsExcl compares a file name's
 * upper-cased extension against them.
 */
#include "cCompressionExcl.h"

#include "Standard_Functions.h"

namespace brv {

void cCompressionExcl::Load(const QString& cTypes) {
    if (cTypes.isEmpty())
        return;
    for (const QString& piece : cTypes.split(QLatin1Char(',')))
        Types.append(piece.trimmed().toUpper());
}

bool cCompressionExcl::IsExcl(const QString& cfilename) const {
    // For "dir/Photo.JpG " the type is "JPG"; ".hidden" gives no type.
    const QString type = GetExtension(GetFileName(cfilename.trimmed())).trimmed().toUpper();
    return !type.isEmpty() && Types.contains(type);
}

} // namespace brv
