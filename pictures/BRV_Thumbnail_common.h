#pragma once

#include <QString>
#include <QTemporaryDir>

namespace brv {

// Deletes every file in the icon work folder, one by one; false at the first one that cannot be deleted.
bool ClearIconFolder(const QString& iconFolder);

// The icon work folder of one content-index build: a folder of its own under IconPath, so that builds
// running at the same time in several programs never touch each other's files. Removed with the object.
class IconBuildFolder {
public:
    explicit IconBuildFolder(const QString& iconPath);
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace brv
