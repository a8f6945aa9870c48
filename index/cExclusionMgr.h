#pragma once

#include "cExclusion.h"

#include <QList>
#include <QString>

namespace brv {

class DbConnection;

// The exclusion rules of one program, loaded from table Exclusions. Besides the rules, a missing file, a
// hidden file (its name starts with ".") and a file whose name starts with "~" are always kept out.
class cExclusionMgr {
public:
    // Adds an in-memory name rule for a bare file name unless a rule of that name (any case) exists.
    void Add(const QString& fileName);
    // True when the file is kept out; AlertLast then tells whether the deciding rule asks for an alert.
    bool IsExcluded(const QString& path);
    // The same by the name and the size alone, as a listing or a change record has them: the disk is not
    // asked, so a file that has gone since is still judged.
    bool IsExcludedListed(const QString& path, qint64 size);
    // Replaces the rules with the rows of Exclusions, in key order. False, with the rules read so far kept,
    // when the table cannot be read or a row has no name.
    bool Load(DbConnection& conn);

    QList<cExclusion> Exclusions;
    bool AlertLast = false;
};

} // namespace brv
