#include "ChannelLauncher.h"

#include "FrmMessage.h"
#include "FrmPrepMessage.h"
#include "RunChannelWizard.h"
#include "WizardProgram.h"

namespace brv {

namespace {

// The folder preparation under its progress window, for a folder the user picks on the window.
qint32 prepareUnderWindow(WizardProgram& program, const QString& path, bool& isNew) {
    QString folder = path;
    return ShowPrepMessage(program, folder, isNew);
}

void runWindow(WizardProgram& program, ChannelWizardMode mode, const QString& path,
               std::function<qint32(const QString&, bool&)> prepare) {
    ChannelWizardRun run{program.context(), *program.Connect(), std::move(prepare)};
    run.ThumbSize = program.ThumbSize;
    const ChannelWizardOutcome outcome = RunChannelWizard(mode, path, run);
    if (!outcome.Cancelled)
        program.Channel = outcome.Values;
}

} // namespace

void ChannelLauncher::RunNewChannelWizard(WizardProgram& program) {
    if (program.ConnectWizardSession() != 0)
        return;
    runWindow(
        program, ChannelWizardMode::ModeSelectFolder, QString(),
        [&program](const QString& path, bool& isNew) { return prepareUnderWindow(program, path, isNew); });
}

void ChannelLauncher::RunFolderChannelWizard(WizardProgram& program, const QString& path) {
    // The folder is prepared before the session opens, so a declined folder never connects.
    QString folder = path;
    bool isNew = false;
    const qint32 folderKey = ShowPrepMessage(program, folder, isNew);
    if (folderKey < 1)
        return;
    // A failed connection leaves the session without a key: the run then undoes the preparation.
    program.ConnectWizardSession();
    CloseMessageForms();
    bool handedOver = false;
    runWindow(program, ChannelWizardMode::ModeGivenFolder, folder,
              [&, folderKey, isNew](const QString& given, bool& givenIsNew) {
                  if (!handedOver) {
                      handedOver = true;
                      givenIsNew = isNew;
                      return folderKey;
                  }
                  return prepareUnderWindow(program, given, givenIsNew);
              });
}

} // namespace brv
