/*
 * Checks that centering a form larger than the screen moves its corner to negative coordinates.
 */
#include "CenterForm.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace brv;

TEST(CenterForm, AFormLargerThanTheScreenStartsAboveAndLeftOfIt) {
    QWidget form;
    form.resize(5000, 4000);
    CenterForm(form);
    EXPECT_LT(form.x(), 0);
    EXPECT_LT(form.y(), 0);
}
