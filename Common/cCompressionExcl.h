#pragma once

#include <QString>
#include <QStringList>

namespace brv {

// The file types whose upload blocks are never compressed, from the Compression setting "Exclusions":
// extensions separated by "," ("ZIP, jpg,MP3"), compared without regard to case or blanks. An entry is plain
// text, no pattern; an empty entry matches nothing a path yields, since every file compared has a type.
class cCompressionExcl {
public:
    // Appends the entries of the setting, each trimmed and upper-cased; empty and repeated ones included.
    void Load(const QString& cTypes);
    // True when the extension of the file's name is one of the entries. A name without an extension is
    // never exempt.
    bool IsExcl(const QString& cfilename) const;

    QStringList Types;
};

} // namespace brv
