#pragma once

#include <QString>

namespace brv {

// One rule that keeps files out of netcasting: a file name, an extension pattern (a name holding "*"), or,
// for nType 2, a size limit in bytes written as decimal text. Names are held trimmed and upper-cased.
class cExclusion {
public:
    enum Type : qint32 { NameRule = 0, SizeRule = 2 };

    // True when the rule keeps the file at the path out. A size limit that is not a number cannot be
    // tested and keeps every file out; a rule of any other type keeps nothing out.
    bool IsExcluded(const QString& path) const;
    // The same for a file whose name (as ExclusionFileName gives it) and size are known already, as a
    // listing has them: nothing is read from the disk.
    bool IsExcludedKnown(QStringView fileName, qint64 size) const;

    qint32 Key = 0;
    QString Name;
    bool Alert = false;
    qint32 nType = NameRule;
    qint32 FolderKey = 0;
    bool Custom = false;
};

// The file name part of a path as the rules see it: trimmed, upper-cased, after the last "/".
QString ExclusionFileName(const QString& path);
// The part of the path that ExclusionFileName upper-cases.
QStringView ExclusionNamePart(QStringView path);
// Whether the text holds ASCII characters alone, which upper-case one for one without Qt's tables.
bool IsAscii(QStringView text);

} // namespace brv
