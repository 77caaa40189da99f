/*
 * Checks the process-wide oclErrorLog. A pending header is written once, before the first message
 * after it changes, and each message ends with a newline. OpenCL status codes turn into named
 * error blocks, and a cleanup callback receives the reported code. Appends from several threads
 * are all kept. The fixture empties both the header and the log before each test because all tests
 * share the one global log.
 */
#include "NNInference/nn_error_log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class ErrorLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty message after an empty header uses up any header left by an earlier test, and
        // clear then drops what that report wrote.
        oclErrorLog.setPendingHeader("");
        oclErrorLog.report("");
        oclErrorLog.clear();
    }
};

} // namespace

TEST_F(ErrorLog, HeaderIsWrittenOnceBeforeTheFirstMessageAfterAChange)
{
    oclErrorLog.setPendingHeader("GPU ");
    NNreportError("first");
    NNreportError("second");
    EXPECT_EQ(oclErrorLog.text(), "GPU \nfirst\nsecond\n");
    oclErrorLog.setPendingHeader("model device");
    NNreportError("third");
    EXPECT_EQ(oclErrorLog.take(), "GPU \nfirst\nsecond\nmodel device\nthird\n");
    EXPECT_TRUE(oclErrorLog.empty());
    // The same header again is not repeated.
    oclErrorLog.setPendingHeader("model device");
    NNreportError("fourth");
    EXPECT_EQ(oclErrorLog.take(), "fourth\n");
}

TEST_F(ErrorLog, OpenCLStatusTexts)
{
    struct Case {
        int status;
        int expected;
        std::string text;
    };
    // A status equal to its expected value writes nothing, as the check after the loop shows.
    // Status 0 with expected 3 is printed as -9999. Codes without a name, such as -64 and -1001,
    // print Unspecified Error, and -20 prints empty parentheses.
    const Case cases[] = {
        {-5, 0, "!!! Error # -5 (CL_OUT_OF_RESOURCES) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-1001, 0, "!!! Error # -1001 (Unspecified Error) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {0, 3, "!!! Error # -9999 (Unspecified Error) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-20, 0, "!!! Error # -20 () at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-1, 0, "!!! Error # -1 (CL_DEVICE_NOT_FOUND) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-12, 0, "!!! Error # -12 (CL_MAP_FAILURE) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-30, 0, "!!! Error # -30 (CL_INVALID_VALUE) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-54, 0, "!!! Error # -54 (CL_INVALID_WORK_GROUP_SIZE) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-63, 0, "!!! Error # -63 (CL_INVALID_GLOBAL_WORK_SIZE) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
        {-64, 0, "!!! Error # -64 (Unspecified Error) at line 12 , in file NNLayer !!!\n\nextra\n\n"},
    };
    for (const Case& c : cases) {
        oclErrorLog.clear();
        __oclCheckErrorEX(c.status, c.expected, nullptr, "NNLayer", 12, "extra");
        EXPECT_EQ(oclErrorLog.take(), c.text) << c.status;
    }
    __oclCheckErrorEX(-5, -5, nullptr, "NNLayer", 12, "extra");
    EXPECT_TRUE(oclErrorLog.empty());
}

TEST_F(ErrorLog, OpenCLTextStartsAnEmptyLogWithThePendingHeaderAndCallsCleanup)
{
    static int cleanedWith = 0;
    oclErrorLog.setPendingHeader("GPU ");
    // A captureless lambda converts to the function-pointer cleanup parameter, so the code reaches
    // the test through a static.
    __oclCheckErrorEX(0, 1, [](int code) { cleanedWith = code; }, "NNModel", 7, "");
    // The cleanup gets -9999, the code that replaced the status of 0.
    EXPECT_EQ(cleanedWith, -9999);
    const std::string text = oclErrorLog.text();
    // The pending header is placed directly before the error block, with no newline between them,
    // unlike before a plain message.
    EXPECT_EQ(text.rfind("GPU !!! Error # -9999", 0), 0u) << text;
    // The header counts as written: the next message has none.
    NNreportError("after");
    EXPECT_EQ(oclErrorLog.take().substr(text.size()), "after\n");
}

TEST_F(ErrorLog, ReportsFromManyThreadsAreAllKept)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                NNreportError("x");
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each "x" report adds "x\n", so 4 threads × 200 reports × 2 bytes give 1600 when no append is
    // lost or torn.
    EXPECT_EQ(oclErrorLog.take().size(), 4u * 200u * 2u);
}
