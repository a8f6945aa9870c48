#pragma once

#include <QString>

namespace brv {

// The work folders of the signed-in user, built once when the object is made. The private folders are
// created when missing; a folder that cannot be created throws std::runtime_error.
class cWorkFolder {
public:
    cWorkFolder();

    const QString& IconPath() const { return m_iconPath; }
    const QString& MiscPath() const { return m_miscPath; }
    const QString& PrivatePath() const { return m_privatePath; }
    const QString& SemaphorePath() const { return m_semaphorePath; }
    const QString& PublicPath() const { return m_publicPath; }

private:
    QString m_iconPath;
    QString m_miscPath;
    QString m_privatePath;
    QString m_semaphorePath;
    QString m_publicPath;
};

} // namespace brv
