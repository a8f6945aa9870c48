#pragma once

#include "ChannelState.h"

#include <QString>
#include <chrono>
#include <functional>

namespace brv {

class cConnect;
class ProgramContext;

// What the wizard program hands the channel modes.
struct ChannelWizardRun {
    ProgramContext& Context;
    // The program's open session.
    cConnect& Connect;
    // Prepares a folder for netcasting (with its own window): its Folders key, not above 0 when that failed,
    // was declined or cancelled; isNew tells whether the row was made now.
    std::function<qint32(const QString& path, bool& isNew)> PrepareFolder;
    // The address the service sends invitations from.
    QString SenderAddress = QStringLiteral("invitations@brisvane.com");
    // How long a failing send is tried again.
    std::chrono::milliseconds SendDeadline{300'000};
    // The side of the index's thumbnails in pixels (the ThumbSize setting).
    int ThumbSize = 75;
};

// How a channel mode ended.
struct ChannelWizardOutcome {
    bool Cancelled = true;
    qint32 FolderKey = 0;
    QString FolderPath;
    bool FolderIsNew = false;
    // The service took the channel's content index.
    bool Sent = false;
    ChannelWizardValues Values;
};

// The "/B" mode (ModeSelectFolder, path unused) and the path mode (ModeGivenFolder): runs the channel
// wizard window, then sends the finished channel, or undoes the preparation of a cancelled one.
ChannelWizardOutcome RunChannelWizard(ChannelWizardMode mode, const QString& path,
                                      const ChannelWizardRun& run);

} // namespace brv
