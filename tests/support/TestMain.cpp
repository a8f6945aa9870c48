#include "ChildProcess.h"
#include "TestBus.h"
#include "pages/PageTrialChild.h"
#include "pictures/ThumbnailChild.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    brv::test::TestBus::enter(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int code = brv::test::runChildIfAsked(argc, argv); code >= 0)
        return code;
    // The tests run from their own folder; the thumbnail and page helpers lie with the programs.
    brv::ThumbnailChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Thumb"));
    brv::PageTrialChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Page"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
