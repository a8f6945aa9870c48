/*
 * Exclusion rules match a file either by its upper-cased name or by its size.
 */
#include "cExclusion.h"

#include "Standard_Functions.h"

#include <QLocale>
#include <cmath>

namespace brv {

QString ExclusionFileName(const QString& path) {
    return GetFileName(path.trimmed().toUpper());
}

bool cExclusion::IsExcluded(const QString& path) const {
    // The size is read from disk only for a size rule.
    return IsExcludedKnown(ExclusionFileName(path), nType == SizeRule ? GetFileSize(path) : 0);
}

bool cExclusion::IsExcludedKnown(const QString& fileName, qint64 size) const {
    switch (nType) {
    case NameRule:
        // Any '*' turns the rule into an extension test, so "*.tmp" matches "A.TMP".
        if (Name.contains(QLatin1Char('*')))
            return GetExtension(Name.trimmed()).compare(GetExtension(fileName), Qt::CaseInsensitive) == 0;
        return fileName.compare(Name, Qt::CaseInsensitive) == 0;
    case SizeRule: {
        bool ok = false;
        const double limit = QLocale::c().toDouble(Name.trimmed(), &ok);
        // A limit that is not a finite number excludes every file.
        if (!ok || !std::isfinite(limit))
            return true;
        // Strictly greater, so a file exactly at the limit is kept.
        return double(size) > limit;
    }
    default:
        return false;
    }
}

} // namespace brv
