#include "Prompter.h"

#include "WidgetPrompter.h"

#include <cstdio>

namespace brv {

namespace {

Prompter*& installed() {
    static Prompter* prompter = nullptr;
    return prompter;
}

// A program run unattended (BRV_UNATTENDED set, as the end-to-end tests do) prints what it would show and
// takes the default answers, so it never waits for a person.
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
    if (qEnvironmentVariableIsSet("BRV_UNATTENDED")) {
        static UnattendedPrompter unattended;
        return unattended;
    }
    static WidgetPrompter widgets;
    return widgets;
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
