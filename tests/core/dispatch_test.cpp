#include <gtest/gtest.h>

#include "host/core/translated.h"

TEST(Dispatch, LookupOutsideTheTitleRangeIsNull) {
    EXPECT_EQ(dispatch_lookup_rows(0x10FFF), nullptr);
    EXPECT_EQ(dispatch_lookup_rows(0x230E26), nullptr);
}
