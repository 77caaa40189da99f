// The utility kit's version-warning hook answers 0 and shows nothing, whatever
// the versions it is told.
#include "filter/filter_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionAlert, AnswersZeroAndShowsNothing)
{
    struct Case {
        const char* needed;
        const char* host;
    };
    const Case cases[] = {{"3", "2"}, {"2", "3"}, {"", ""}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowVersionAlert(c.needed, c.host), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
