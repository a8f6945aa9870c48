#include "cExclusion.h"

#include "Standard_Functions.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace brv {

namespace {

// What GetExtension gives, as a view.
QStringView extensionOf(QStringView name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 1 ? QStringView() : name.sliced(dot + 1);
}

// The size limit a rule's name states, as QLocale::c().toDouble reads it; plain digits, the usual form, are
// read without it.
double sizeLimit(const QString& name, bool* ok) {
    const QString text = name.trimmed();
    constexpr qsizetype kExactDigits = 15;
    if (text.isEmpty() || text.size() > kExactDigits ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return QLocale::c().toDouble(text, ok);
    qint64 limit = 0;
    for (const QChar c : text)
        limit = limit * 10 + (c.unicode() - u'0');
    *ok = true;
    return double(limit);
}

} // namespace

QStringView ExclusionNamePart(QStringView path) {
    const QStringView trimmed = path.trimmed();
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1);
}

bool IsAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QString ExclusionFileName(const QString& path) {
    // Upper-casing never makes nor takes a "/", so the name alone is upper-cased.
    return ExclusionNamePart(path).toString().toUpper();
}

bool cExclusion::IsExcluded(const QString& path) const {
    return IsExcludedKnown(ExclusionFileName(path), nType == SizeRule ? GetFileSize(path) : 0);
}

bool cExclusion::IsExcludedKnown(QStringView fileName, qint64 size) const {
    switch (nType) {
    case NameRule:
        if (Name.contains(QLatin1Char('*')))
            return extensionOf(QStringView(Name).trimmed())
                       .compare(extensionOf(fileName), Qt::CaseInsensitive) == 0;
        // Case is folded a character for a character, so names of different lengths never match.
        return fileName.size() == Name.size() && fileName.compare(Name, Qt::CaseInsensitive) == 0;
    case SizeRule: {
        bool ok = false;
        const double limit = sizeLimit(Name, &ok);
        if (!ok || !std::isfinite(limit))
            return true;
        return double(size) > limit;
    }
    default:
        return false;
    }
}

} // namespace brv
