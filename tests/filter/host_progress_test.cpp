// progress_callback: done of total, truncated, to the host's progress
// procedure; nothing when it cannot be reported.
#include "filter/host_progress.h"

#include "filter/Globals.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Global because the progress procedure is a plain function pointer with no context; each test
// clears it before calling.
std::vector<std::pair<int32_t, int32_t>> reports;

void recordProgress(int32_t done, int32_t total)
{
    reports.push_back({done, total});
}

TEST(HostProgress, ReportsDoneOfTotalTruncated)
{
    struct Case {
        double total;
        double done;
        bool reported;
        int32_t expectedDone;
        int32_t expectedTotal;
    };
    // Fractions truncate toward zero (3.99 gives 3), values past 32 bits saturate (1e12 gives
    // INT32_MAX, -1e12 gives INT32_MIN), and NaN in either value suppresses the report.
    const Case cases[] = {
        {100.0, 25.0, true, 25, 100},
        {10.9, 3.99, true, 3, 10},
        {0.0, 0.0, true, 0, 0},
        {100.0, -2.7, true, -2, 100}, // towards zero
        {1e12, 5e11, true, INT32_MAX, INT32_MAX},
        {-1e12, 0.0, true, 0, INT32_MIN},
        {std::nan(""), 1.0, false, 0, 0},
        {100.0, std::nan(""), false, 0, 0},
    };
    FilterRecord record = {};
    record.progressProc = &recordProgress;
    Globals globals;
    globals.filterRecord = &record;
    for (const Case& c : cases) {
        reports.clear();
        progress_callback(&globals, 7, 9, c.total, c.done);
        if (!c.reported) {
            EXPECT_TRUE(reports.empty()) << c.done << " of " << c.total;
            continue;
        }
        // Exactly one report per call; ASSERT stops before reports[0] is read when there is none.
        ASSERT_EQ(reports.size(), 1u) << c.done << " of " << c.total;
        EXPECT_EQ(reports[0].first, c.expectedDone) << c.done << " of " << c.total;
        EXPECT_EQ(reports[0].second, c.expectedTotal) << c.done << " of " << c.total;
    }
}

TEST(HostProgress, NothingWithoutAPlaceToReport)
{
    FilterRecord noProcedure = {};
    Globals withoutProcedure;
    withoutProcedure.filterRecord = &noProcedure;
    Globals withoutRecord;
    reports.clear();
    // Each missing link in turn: no globals, globals without a record, and a record without a
    // progress procedure; none may report.
    progress_callback(nullptr, 0, 0, 100.0, 50.0);
    progress_callback(&withoutRecord, 0, 0, 100.0, 50.0);
    progress_callback(&withoutProcedure, 0, 0, 100.0, 50.0);
    EXPECT_TRUE(reports.empty());
}

} // namespace
