/*
 * Keeps a password per account in the desktop keyring through QtKeychain while a keyring service
 * owns its bus name. Otherwise, or when a keyring job fails, it uses a fallback file in the
 * settings folder; BRV_CREDENTIALS set to "file" forces the file. Each change rereads the whole
 * file and writes it back whole. Reads and removals also look at the file, so a password that once
 * fell back there is still found.
 */
#include "CredentialStore.h"

#include "DurableFile.h"
#include "SettingsStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <map>
#include <qt6keychain/keychain.h>

namespace brv {

namespace {

const QString kService = QStringLiteral("Brisvane Transmitter");

using Entries = std::map<QString, QString>;

// One line an account: the account percent-encoded, "=", the password in base64.
Entries readFile() {
    // A missing or unreadable file reads as no accounts.
    Entries entries;
    QFile f(CredentialStore::fallbackFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Lines without "=", or starting with it (an empty account), are skipped, as is the empty
        // piece after the last "\n"; for a repeated account the later line wins.
        if (eq <= 0)
            continue;
        entries[QUrl::fromPercentEncoding(line.left(eq))] =
            QString::fromUtf8(QByteArray::fromBase64(line.mid(eq + 1)));
    }
    return entries;
}

// Written beside the target with mode 0600 from the start and renamed over it, so the file is never
// readable by others, not even for a moment.
bool writeFile(const Entries& entries) {
    const QString path = CredentialStore::fallbackFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QByteArray data;
    for (const auto& [account, password] : entries)
        data += QUrl::toPercentEncoding(account) + '=' + password.toUtf8().toBase64() + '\n';
    QString error;
    return WriteDurably(path, data, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

// Runs a keychain job to its end, letting the program's events run meanwhile.
bool runJob(QKeychain::Job& job) {
    // The job lives on the caller's stack, so it must not delete itself once it has finished.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

} // namespace

QString CredentialStore::fallbackFilePath() {
    return SettingsStore::userFolder() + QStringLiteral("/credentials");
}

bool CredentialStore::keyringAvailable() {
    if (qEnvironmentVariable("BRV_CREDENTIALS") == QLatin1String("file"))
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value() ||
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.kwalletd6")).value() ||
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.kwalletd5")).value();
}

bool CredentialStore::writePassword(const QString& account, const QString& password) {
    // A failed keyring write falls through to the file instead of giving up.
    if (keyringAvailable()) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(account);
        job.setTextData(password);
        if (runJob(job))
            return true;
    }
    Entries entries = readFile();
    entries[account] = password;
    return writeFile(entries);
}

std::optional<QString> CredentialStore::readPassword(const QString& account) {
    if (keyringAvailable()) {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(account);
        // A failed read, which includes an account the keyring does not hold, falls back to the
        // file.
        if (runJob(job))
            return job.textData();
    }
    const Entries entries = readFile();
    const auto it = entries.find(account);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

bool CredentialStore::removePassword(const QString& account) {
    // Both stores are tried. The result is the keyring's outcome unless the file held the account;
    // then the file rewrite decides, so a failed rewrite gives false even after a keyring success.
    bool removed = false;
    if (keyringAvailable()) {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(account);
        removed = runJob(job);
    }
    Entries entries = readFile();
    if (entries.erase(account) > 0)
        removed = writeFile(entries);
    return removed;
}

} // namespace brv
