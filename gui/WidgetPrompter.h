#pragma once

#include "Prompter.h"

namespace brv {

// Real dialogs. Without a widget application (a server started from the command line) the text goes to
// the standard error stream and the box gives its default answer.
class WidgetPrompter : public Prompter {
public:
    using Prompter::message;
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    QString input(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    QString chooseFile(const QString& title, const QString& startFolder, const QString& filter) override;

    // Makes real dialogs the process's prompter, unless the program runs unattended (BRV_UNATTENDED set).
    static void install();
};

} // namespace brv
