/*
 * Drops a command file into the semaphore folder for the folder-change detector, refusing any
 * argument that is not a whole number before the file name is built.
 */
#include "Semaphore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace brv {

bool WriteSemaphore(const QString& semaphorePath, const QString& command, const QString& argument) {
    // One to ten digits and nothing else after trimming, so " 42" passes and "-1", "4.2" or an
    // empty argument are refused.
    static const QRegularExpression kWholeNumber(QStringLiteral("^[0-9]{1,10}$"));
    const QString key = argument.trimmed();
    if (!kWholeNumber.match(key).hasMatch())
        return false;
    if (!QDir(semaphorePath).exists() && !QDir().mkdir(semaphorePath))
        return false;
    // For command "ADDFOLDER" and argument "42" this names semaphorePath + "/~~ADDFOLDER#42.BRV".
    QFile file(semaphorePath + QStringLiteral("/~~") + command.trimmed() + QLatin1Char('#') + key +
               QStringLiteral(".BRV"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = key.toLatin1();
    const bool written = file.write(text) == text.size();
    file.close();
    // The error is read after close, so a failed final flush also reports false.
    return written && file.error() == QFileDevice::NoError;
}

} // namespace brv
