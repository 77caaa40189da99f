// The back-ends' collected messages: joining rules and hand-over between
// threads.
#include "AILayers/ModelLogicOpenCL.h"

#include "NNInference/nn_error_log.h"

#include <gtest/gtest.h>

#include <thread>

// A message that ends in a line feed gets a second line feed when collected, and messages without
// one are joined directly. For example, "first\n" then "second\n" collect as
// "first\n\nsecond\n\n", and an empty message adds nothing.
TEST(CollectedMessages, MessagesThatEndALineStandApart)
{
    struct Case {
        std::vector<std::string> messages;
        std::string collected;
    };
    const Case cases[] = {
        {{"first\n", "second\n"}, "first\n\nsecond\n\n"},
        {{"first", "second"}, "firstsecond"},
        {{"first", "second\n"}, "firstsecond\n\n"},
        {{"", "\n", "x"}, "\n\nx"},
    };
    for (const Case& c : cases) {
        // take() empties the collection, so each case starts from nothing.
        modelLogicErrorMessage.take();
        for (const std::string& message : c.messages)
            collectErrorMessage(message);
        EXPECT_EQ(modelLogicErrorMessage.take(), c.collected);
    }
}

TEST(CollectedMessages, NothingIsLostWhileAnotherThreadTakes)
{
    modelLogicErrorMessage.take();
    constexpr int kMessages = 2000;
    std::thread reporter([] {
        for (int i = 0; i < kMessages; ++i) {
            collectErrorMessage("m");
            NNreportError("r");
        }
    });
    std::string collected, logged;
    // Taking 200 times while the reporter runs, and once more after join, shows that each of the
    // 2000 messages arrives exactly once across all the takes.
    for (int i = 0; i < 200; ++i) {
        collected += modelLogicErrorMessage.take();
        logged += oclErrorLog.take();
    }
    reporter.join();
    collected += modelLogicErrorMessage.take();
    logged += oclErrorLog.take();
    EXPECT_EQ(collected, std::string(kMessages, 'm'));
    size_t reports = 0;
    // Only occurrences of "r\n" are counted, so any other text the log holds around a report does
    // not affect the count.
    for (size_t at = logged.find("r\n"); at != std::string::npos; at = logged.find("r\n", at + 2))
        ++reports;
    EXPECT_EQ(reports, size_t(kMessages));
}
