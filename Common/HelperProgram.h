#pragma once

#include <QMutex>
#include <QString>

namespace brv {

// A helper program the programs start beside themselves: found in the program folder, or where the tests
// point it. Safe to use from any thread.
class HelperProgram {
public:
    explicit HelperProgram(QString name) : m_name(std::move(name)) {}

    QString path() const;
    // An empty text restores the one in the program folder.
    void setPath(const QString& path);

private:
    const QString m_name;
    mutable QMutex m_lock;
    QString m_override;
};

} // namespace brv
