#include "WidgetPrompter.h"
#include "WizardMain.h"

#include <QApplication>
#include <cstring>

namespace {

// An empty command line ends the program before it even connects to the display.
bool blankCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strspn(argv[i], " \t") != std::strlen(argv[i]))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (blankCommandLine(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BRV_Tx_Wizard"));
    QApplication::setQuitOnLastWindowClosed(false);
    brv::WidgetPrompter::install();
    return brv::WizardMain(QApplication::arguments().mid(1));
}
