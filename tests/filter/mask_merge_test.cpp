// The proxy's mask merged with its selection, and the mask hook that does
// nothing.
#include "filter/mask_merge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MaskMerge, ClearsTheMaskWhereNothingIsSelected)
{
    struct Case {
        const char* name;
        Rect16 proxy;
        bool mask;
        bool selection;
        // Width times height of the proxy, e.g. 12 for 3 x 4 and 10 for 2 x 5; zero when the proxy
        // is empty or inverted, or when either buffer is missing.
        size_t touched; // leading bytes of the mask the merge may change
    };
    const Case cases[] = {
        {"3 x 4", {0, 0, 3, 4}, true, true, 12},
        {"offset 2 x 5", {10, 20, 12, 25}, true, true, 10},
        {"empty", {5, 5, 5, 9}, true, true, 0},
        {"inverted on one side", {0, 4, 3, 0}, true, true, 0},
        {"inverted on both", {3, 4, 0, 0}, true, true, 0}, // a positive product and no pixels
        {"no mask", {0, 0, 3, 4}, false, true, 0},
        {"no selection", {0, 0, 3, 4}, true, false, 0},
    };
    constexpr size_t bytes = 32;
    for (const Case& c : cases) {
        std::vector<unsigned char> mask(bytes), selection(bytes);
        for (size_t i = 0; i < bytes; ++i) {
            // Mask bytes 100 + i are all distinct, so any cleared or shifted byte shows.
            mask[i] = static_cast<unsigned char>(100 + i);
            // The selection cycles 0, 1, 255, so every third byte is unselected.
            selection[i] = i % 3 == 0 ? 0 : static_cast<unsigned char>(i % 3 == 1 ? 1 : 255);
        }
        Globals globals;
        globals.proxyRect = c.proxy;
        globals.proxyBuffers[0] = nullptr;
        globals.proxyBuffers[1] = c.mask ? mask.data() : nullptr;
        globals.proxyBuffers[2] = c.selection ? selection.data() : nullptr;
        const std::vector<unsigned char> selectionBefore = selection;

        MergeSelectionAndMaskIntoMask(&globals);

        for (size_t i = 0; i < bytes; ++i) {
            const bool cleared = i < c.touched && selection[i] == 0;
            // Only a zero selection clears a mask byte; a selection of 1 keeps it, and bytes at or
            // past touched are never written.
            EXPECT_EQ(mask[i], cleared ? 0 : 100 + i) << c.name << ", byte " << i;
        }
        // The merge may read the selection but must leave it unchanged.
        EXPECT_EQ(selection, selectionBefore) << c.name;
    }
}

TEST(MaskMerge, HelloWorldMaskDataChangesNothing)
{
    // Data and result must stay unchanged both with a buffer and with null.
    for (bool withData : {false, true}) {
        std::vector<unsigned char> data(16, 7);
        int16_t result = 0;
        Globals globals;
        globals.result = &result;
        HelloWorldMaskData(&globals, withData ? data.data() : nullptr);
        EXPECT_EQ(data, std::vector<unsigned char>(16, 7));
        EXPECT_EQ(result, 0);
    }
}

} // namespace
