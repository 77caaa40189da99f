// What a filter run works on, and the documents it refuses before it starts:
// the area, the depth, the image mode and the limits of each pixel path.
#include "filter/run_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {

// SetUp gives every test an 8-bit RGB document of 30 rows by 40 columns, a target channel covering
// all of it, and a 16-bit selection of 20 x 20 pixels at row 5, column 6. The globals point at all
// of these, so a test changes one field and plans again.
class RunLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        record.imageMode = imageModeRGB;
        document.depth = 8;
        document.bounds = {0, 0, 30, 40};
        target = {nullptr, nullptr, {0, 0, 30, 40}, 8, nullptr};
        selection = {nullptr, nullptr, {5, 6, 25, 26}, 16, nullptr};
        globals.result = &result;
        globals.filterRecord = &record;
        globals.documentInfo = &document;
        globals.channelPortsSuite = &suite;
    }

    // The document's composite channels are set to the targets handed in, so in most plans the
    // write path matches the read path; the last area check clears them to split the two.
    int16_t plan(const ReadChannelDesc* targets, const ReadChannelDesc* selected)
    {
        document.targetCompositeChannels = const_cast<ReadChannelDesc*>(targets);
        return planRun(&globals, targets, selected, layout);
    }

    int16_t result = 0;
    FilterRecord record = {};
    DocumentDescription document = {};
    ReadChannelDesc target = {};
    ReadChannelDesc selection = {};
    ChannelPortsSuite3 suite = {};
    Globals globals;
    RunLayout layout;
};

TEST_F(RunLayoutTest, AreaIsTheSelectionsElseTheTargetsElseTheDocuments)
{
    // The selection wins: its rows 5 to 25 and columns 6 to 26 give a width of 20 and 400 pixels
    // at the selection's depth of 16.
    ASSERT_EQ(plan(&target, &selection), resultNoError);
    EXPECT_EQ(layout.area.top, 5);
    EXPECT_EQ(layout.width, 20);
    EXPECT_EQ(layout.pixelCount, 400u);
    EXPECT_EQ(layout.selectionDepth, 16);
    EXPECT_TRUE(layout.readsThroughPorts && layout.writesThroughPorts);

    // Without a selection, the target's 10 x 10 bounds are used and the selection depth falls back
    // to the target's 8.
    target.bounds = {1, 2, 11, 12};
    ASSERT_EQ(plan(&target, nullptr), resultNoError);
    EXPECT_EQ(layout.area.left, 2);
    EXPECT_EQ(layout.selectionDepth, 8);

    // With no channel descriptors, the document's 30 x 40 bounds give 1200 pixels at the
    // document's depth, and neither direction goes through the ports.
    document.depth = 16;
    ASSERT_EQ(plan(nullptr, nullptr), resultNoError);
    EXPECT_EQ(layout.pixelCount, 1200u);
    EXPECT_EQ(layout.depth, 16);
    EXPECT_FALSE(layout.readsThroughPorts || layout.writesThroughPorts);

    // Without the ChannelPorts suite, even a described target is read and written without the
    // ports.
    globals.channelPortsSuite = nullptr;
    ASSERT_EQ(plan(&target, nullptr), resultNoError);
    EXPECT_FALSE(layout.readsThroughPorts || layout.writesThroughPorts);
}

TEST_F(RunLayoutTest, UnusableAreasAreRefusedWholeNeverCut)
{
    struct Case {
        Rect32 bounds;
        bool throughPorts;
        int16_t expected;
    };
    const Case cases[] = {
        {{10, 10, 10, 20}, true, resultBadArea},                // no rows
        {{10, 20, 20, 10}, true, resultBadArea},                // inverted
        {{INT_MIN, 0, INT_MAX, 10}, true, resultBadArea},       // taller than 32 bits
        {{0, 0, 10, 40000}, true, resultNoError},               // ports take 32-bit areas
        {{0, 0, 10, 40000}, false, resultBadArea},              // advance state cannot
        {{-40000, 0, -39990, 10}, false, resultBadArea},
        {{0, 0, 10, 32767}, false, resultNoError},
    };
    // Target and document get the same bounds, so either path sees the same area.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bounds.top) + "," + std::to_string(c.bounds.left) + "," +
                     std::to_string(c.bounds.bottom) + "," + std::to_string(c.bounds.right));
        target.bounds = c.bounds;
        document.bounds = c.bounds;
        // Passing no target plans through advance state, which only takes areas that fit in 16
        // bits.
        EXPECT_EQ(plan(c.throughPorts ? &target : nullptr, nullptr), c.expected);
    }
    // Read through the ports but written through advance state (only alpha
    // channels described): the 16-bit limit holds.
    target.bounds = {0, 0, 10, 40000};
    document.targetCompositeChannels = nullptr;
    EXPECT_EQ(planRun(&globals, &target, nullptr, layout), resultBadArea);
}

TEST_F(RunLayoutTest, GreyIsRefusedAndModesOtherThanGreyAndRgbAndOddDepthsAreUnsupported)
{
    struct Case {
        int16_t mode;
        int16_t expected;
    };
    // Grey modes are refused with resultProcessingFailed rather than an exception.
    for (const Case& c : {Case{imageModeGrey, resultProcessingFailed}, Case{imageModeGrey16, resultProcessingFailed},
                          Case{imageModeRGB, resultNoError}, Case{imageModeRGB48, resultNoError}}) {
        record.imageMode = c.mode;
        EXPECT_EQ(plan(&target, nullptr), c.expected) << c.mode;
    }
    // The planes count left by the last plan, RGB48, is 3.
    EXPECT_EQ(layout.planes, 3);
    record.imageMode = imageModeCMYK;
    EXPECT_THROW(plan(&target, nullptr), std::runtime_error);
    try {
        // The plan is run again to check the exception's message.
        plan(&target, nullptr);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unsupported image mode.");
    }
    record.imageMode = imageModeRGB;
    // A depth of 12 and a selection depth of 1 both throw.
    target.depth = 12;
    EXPECT_THROW(plan(&target, nullptr), std::runtime_error);
    target.depth = 8;
    selection.depth = 1;
    EXPECT_THROW(plan(&target, &selection), std::runtime_error);

    // Without document information, planRun reports resultHostInsufficient instead of throwing.
    globals.documentInfo = nullptr;
    EXPECT_EQ(planRun(&globals, nullptr, nullptr, layout), resultHostInsufficient);
}

} // namespace
