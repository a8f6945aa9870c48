#include "Prompter.h"

#include "WidgetPrompter.h"

namespace brv {

namespace {

Prompter*& installed() {
    static Prompter* prompter = nullptr;
    return prompter;
}

} // namespace

Prompter& Prompter::current() {
    static WidgetPrompter widgets;
    return installed() ? *installed() : widgets;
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
