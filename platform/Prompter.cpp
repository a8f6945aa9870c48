#include "Prompter.h"

#include <cstdio>

namespace brv {

namespace {

Prompter*& installed() {
    static Prompter* prompter = nullptr;
    return prompter;
}

// Where nobody can answer (a server without windows, or a program run with BRV_UNATTENDED set, as the
// end-to-end tests do) a box prints what it would show and takes its default answer.
class UnattendedPrompter : public Prompter {
public:
    using Prompter::message;
    Answer message(const QString& text, Buttons buttons, Icon, const QString& title) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return defaultAnswer(buttons);
    }
    QString input(const QString&, const QString&, const QString& defaultText) override { return defaultText; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

Prompter& Prompter::current() {
    if (installed())
        return *installed();
    static UnattendedPrompter unattended;
    return unattended;
}

void Prompter::setCurrent(Prompter* prompter) {
    installed() = prompter;
}

Prompter::Answer Prompter::defaultAnswer(Buttons buttons) {
    switch (buttons) {
    case AbortRetryIgnore:
        return Abort;
    case YesNoCancel:
    case YesNo:
        return Yes;
    case RetryCancel:
        return Retry;
    case OkOnly:
    case OkCancel:
        break;
    }
    return Ok;
}

} // namespace brv
