#pragma once

#include "index/BRV_ContentIndex.h"

#include <QString>

namespace brv {

// The start modes of the channel wizard.
enum class ChannelWizardMode : qint32 { ModeGivenFolder = 0, ModeSelectFolder = 1 };

// The channel the wizard edits: its own texts, what the service sent for its invitation, and what the
// wizard leaves for the content index (web items and representative image).
struct ChannelState {
    qint32 FolderKey = 0;
    QString FolderPath;
    bool FolderIsNew = false;

    QString Title;
    QString Description;
    bool Turbo = true;
    QString DefaultTitle;

    QString Broadcaster;
    // The invitation body as the service sent it, and the body as the user edits it (plain text).
    QString BodyTemplate;
    QString Body;
    // The subject template with the broadcaster's name filled in, and the subject being edited.
    QString SubjectTemplate;
    QString Subject;

    ChannelWizardValues Values;
};

} // namespace brv
