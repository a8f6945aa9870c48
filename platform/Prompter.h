#pragma once

#include <QString>

namespace brv {

// Every message box, input box and file or folder dialog of the programs goes through the current
// prompter, so tests can script the answers and no test ever waits on a dialog.
class Prompter {
public:
    // Button sets, icons and answers keep the numbers of the message boxes the programs were written for.
    enum Buttons {
        OkOnly = 0,
        OkCancel = 1,
        AbortRetryIgnore = 2,
        YesNoCancel = 3,
        YesNo = 4,
        RetryCancel = 5
    };
    enum Icon { NoIcon = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
    enum Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

    virtual ~Prompter() = default;

    // An empty title shows the program's name.
    virtual Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) = 0;
    // The text typed; the empty text when cancelled.
    virtual QString input(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // The chosen path; the empty text when cancelled.
    virtual QString chooseFolder(const QString& title, const QString& startFolder) = 0;
    virtual QString chooseFile(const QString& title, const QString& startFolder, const QString& filter) = 0;

    Answer message(const QString& text, const QString& title = {}) {
        return message(text, OkOnly, NoIcon, title);
    }

    // The process's prompter: the one set last, else one that prints each box and takes its default answer.
    // Programs with windows install the widget prompter at their start.
    static Prompter& current();
    // Not owned; nullptr restores the printing one.
    static void setCurrent(Prompter* prompter);

    // The answer a box gives when nobody can answer it (no window system): its first button.
    static Answer defaultAnswer(Buttons buttons);
};

} // namespace brv
