#pragma once

#include <QString>

namespace brv {

// The folder of the running executable, where the programs and their data files lie side by side.
class ProgramFolder {
public:
    static QString path();
    // Tests point the program folder elsewhere; an empty text restores the real one.
    static void setPath(const QString& folder);
};

} // namespace brv
