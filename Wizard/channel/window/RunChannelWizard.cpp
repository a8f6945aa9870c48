/*
 * Runs one channel-wizard session from start to finish. In given-folder mode it first prepares the
 * folder, then shows the wizard window modally, copies the window's final state into the outcome,
 * and either sends the channel or undoes a cancelled run.
 */
#include "RunChannelWizard.h"

#include "ChannelSend.h"
#include "FrmWizard.h"
#include "Registry.h"
#include "cConnect.h"
#include "store/ProgramContext.h"

namespace brv {

ChannelWizardOutcome RunChannelWizard(ChannelWizardMode mode, const QString& path,
                                      const ChannelWizardRun& run) {
    ChannelWizardOutcome outcome;
    ChannelSend send(run.Context, run.Connect, run.ThumbSize);
    send.setDeadline(run.SendDeadline);
    if (mode == ChannelWizardMode::ModeGivenFolder) {
        outcome.FolderPath = path;
        // A missing PrepareFolder callback counts as key 0, which ends the run below.
        outcome.FolderKey = run.PrepareFolder ? run.PrepareFolder(path, outcome.FolderIsNew) : 0;
        // Cancelled is still true from its default, and nothing was prepared that needs undoing.
        if (outcome.FolderKey < 1)
            return outcome;
        // Without a session the run counts as cancelled, so the preparation is undone.
        if (run.Connect.SessionKey == 0) {
            send.UndoCancelledRun(outcome.FolderKey);
            return outcome;
        }
    }
    ChannelWizardSettings settings;
    settings.Conn = run.Context.Conn.get();
    settings.Connect = &run.Connect;
    settings.MiscPath = run.Context.WorkFolder.MiscPath();
    settings.DebugMode = run.Context.DebugMode;
    settings.SiteBase = run.Context.SiteBase;
    settings.SenderAddress = run.SenderAddress;
    settings.ShowWelcome = !TextFlag(ReadSetting(RegRoot::CurrentUser, QStringLiteral("HideWizWelcome")));
    settings.PrepareFolder = run.PrepareFolder;
    FrmWizard window(settings);
    // In select-folder mode these are still empty and false.
    window.wizard().state().FolderPath = outcome.FolderPath;
    window.wizard().state().FolderIsNew = outcome.FolderIsNew;
    window.Start(outcome.FolderKey, mode);
    window.exec();

    const ChannelState& state = window.wizard().state();
    outcome.Cancelled = window.wizard().Cancelled();
    // Taken from the window rather than from the preparation, since the window's state can differ
    // from what went into it.
    outcome.FolderKey = state.FolderKey;
    outcome.FolderPath = state.FolderPath;
    outcome.FolderIsNew = state.FolderIsNew;
    outcome.Values = state.Values;
    if (outcome.Cancelled)
        send.UndoCancelledRun(outcome.FolderKey);
    else if (outcome.FolderKey > 0)
        outcome.Sent = send.SendChannelInfo(outcome.FolderKey, outcome.FolderPath, outcome.Values);
    return outcome;
}

} // namespace brv
