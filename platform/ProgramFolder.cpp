/*
 * Gives the program folder. A path set by setPath wins when it is not empty; otherwise it is Qt's
 * application folder, or, before any application object exists, the folder of the executable that
 * /proc/self/exe links to.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace brv {

namespace {

QString& overridePath() {
    static QString path;
    return path;
}

} // namespace

QString ProgramFolder::path() {
    if (!overridePath().isEmpty())
        return overridePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

void ProgramFolder::setPath(const QString& folder) {
    overridePath() = folder;
}

} // namespace brv
