#pragma once

#include <QString>

namespace brv {

// What a program tells the service about the installation it runs on.
struct ClientIdentity {
    QString ClientGUID;
    QString ClientMachineName;
};

// Reads the installation's ID (warning the user when it is missing) and the computer's name.
ClientIdentity LoadClientIdentity();
// The ID with every "-", "}" and "{" removed.
QString ClientGuidOf(const QString& id);

} // namespace brv
