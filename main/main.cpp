/*
 * Starts the tray program and returns its result as the exit status.
 */
#include "TrayMain.h"

int main(int argc, char** argv) {
    return brv::RunTray(argc, argv);
}
