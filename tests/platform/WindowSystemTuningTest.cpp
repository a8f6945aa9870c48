#include "WindowSystemTuning.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

using namespace brv;

namespace {

constexpr char kVariable[] = "QT_XCB_NO_MITSHM";

} // namespace

// The choice holds while the application object is made, is not handed on to the programs started later, and
// a choice the user made is left as it is.
TEST(WindowSystemTuning, HoldsForTheApplicationAloneAndKeepsTheUsersChoice) {
    qunsetenv(kVariable);
    {
        WindowSystemTuning tuning;
        EXPECT_EQ(qgetenv(kVariable), "1");
        tuning.release();
        EXPECT_FALSE(qEnvironmentVariableIsSet(kVariable)) << "programs started later would inherit it";
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(kVariable));

    qputenv(kVariable, QByteArrayLiteral("0"));
    {
        WindowSystemTuning tuning;
        EXPECT_EQ(qgetenv(kVariable), "0");
        tuning.release();
        EXPECT_EQ(qgetenv(kVariable), "0");
    }
    qunsetenv(kVariable);
}
