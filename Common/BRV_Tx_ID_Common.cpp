/*
 * Builds the identity a program reports: the installation ID from the local-machine settings with
 * its dashes and braces removed, and the host name cut to 127 characters and then trimmed.
 */
#include "BRV_Tx_ID_Common.h"

#include "Prompter.h"
#include "Registry.h"

#include <QSysInfo>

namespace brv {

namespace {

constexpr int kMachineNameChars = 127;

} // namespace

QString ClientGuidOf(const QString& id) {
    QString guid = id;
    guid.remove(QLatin1Char('-')).remove(QLatin1Char('}')).remove(QLatin1Char('{'));
    return guid;
}

ClientIdentity LoadClientIdentity() {
    const QString id = ReadSetting(RegRoot::LocalMachine, QStringLiteral("ID"), QString()).toString();
    // A missing ID only warns the user; the identity is still returned, with an empty GUID.
    if (id.isEmpty()) {
        Prompter::current().message(
            QStringLiteral("This transmitter is not properly installed. Please re-run setup "
                           "to properly install this software."),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("Software Not Installed"));
    }
    return {ClientGuidOf(id), QSysInfo::machineHostName().left(kMachineNameChars).trimmed()};
}

} // namespace brv
