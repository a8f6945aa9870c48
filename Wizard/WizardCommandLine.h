#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace brv {

// The modes of the wizard program, one per process, chosen by the command line.
enum class WizardMode {
    None,          // an empty or blank command line: the program ends at once
    Invalid,       // a switch whose keys are not whole numbers: refused, nothing changed
    NewMedia,      // "/F" and file keys joined by ","
    RemoveChannel, // "/DEL" and one folder key
    NewChannel,    // "/B" (the console sends "/BR")
    FolderChange,  // "/FC" and folder keys joined by ","
    FolderChannel, // anything else: a path to netcast
};

// What the command line asks for. A switch is recognised only as the whole first argument (or as the first
// word of it, followed by a blank and its keys); a path that merely contains "/b" or "/f" selects the path
// mode, as every path on this system contains "/".
struct WizardRequest {
    WizardMode Mode = WizardMode::None;
    // The keys of "/F", "/FC" and "/DEL", in the order given.
    QList<qint32> Keys;
    // The path mode's command line as received: the arguments joined by one blank, quotes kept.
    QString Path;
    // Why the line was refused (Invalid only).
    QString Error;
};

// The arguments after the program path.
WizardRequest ParseWizardCommandLine(const QStringList& arguments);

// The application title of a mode: also the title by which other programs find the running wizard.
QString WizardTitle(WizardMode mode);

} // namespace brv
