/*
 * Opens an absolute path through a process-wide handler when one is set, and otherwise through the
 * desktop's file association; relative paths are refused.
 */
#include "FileOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace brv {

namespace {

FileOpener::Handler& handler() {
    static FileOpener::Handler h;
    return h;
}

} // namespace

bool FileOpener::OpenWithShell(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return false;
    return handler() ? handler()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void FileOpener::setHandler(Handler h) {
    handler() = std::move(h);
}

} // namespace brv
