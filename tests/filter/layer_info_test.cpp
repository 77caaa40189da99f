// Counts of the document's channels and layers, from descriptions made here
// and from the test host's.
#include "filter/layer_info.h"

#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/test_document.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using filter_host::ColourMode;
using filter_host::FilterHost;
using filter_host::HostSetup;
using filter_host::PixelPath;

// `count` entries linked in order.
template <typename Entry>
Entry* linked(std::vector<Entry>& entries, size_t count)
{
    // Every entry but the last points to its successor; for a count of zero the list head is null
    // rather than a pointer into an empty vector.
    entries.assign(count, Entry());
    for (size_t i = 0; i + 1 < count; ++i)
        entries[i].next = &entries[i + 1];
    return count ? entries.data() : nullptr;
}

TEST(LayerInfo, CountsTheDescribedLists)
{
    struct Case {
        size_t composite;
        size_t alpha;
        size_t layers;
        int16_t channels;
        int16_t layerCount;
    };
    // Channels count the composite list when it has entries, else the alpha list. At 40000 entries
    // the count exceeds int16_t and saturates at INT16_MAX.
    const Case cases[] = {
        {3, 0, 1, 3, 1},
        {3, 2, 4, 3, 4},  // the composite channels when there are some
        {0, 2, 0, 2, 0},  // else the alpha channels
        {0, 0, 0, 0, 0},
        {1, 0, 1, 1, 1},
        {40000, 0, 40000, INT16_MAX, INT16_MAX}, // beyond 16 bits: the largest count, never negative
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that the pointers linked into them stay valid while both
        // counts are taken.
        std::vector<ReadChannelDesc> composite, alpha;
        std::vector<LayerDescription> layers;
        DocumentDescription document = {};
        document.targetCompositeChannels = linked(composite, c.composite);
        document.alphaChannels = linked(alpha, c.alpha);
        document.layers = linked(layers, c.layers);
        Globals globals;
        globals.documentInfo = &document;
        EXPECT_EQ(NumberOfChannels(&globals), c.channels) << c.composite << " composite, " << c.alpha << " alpha";
        EXPECT_EQ(NumberOfLayers(&globals), c.layerCount) << c.layers << " layers";
    }

    // With no document description in Globals, both counts are zero.
    Globals noDocument;
    EXPECT_EQ(NumberOfChannels(&noDocument), 0);
    EXPECT_EQ(NumberOfLayers(&noDocument), 0);
}

TEST(LayerInfo, CountsWhatTheTestHostDescribes)
{
    struct Case {
        ColourMode mode;
        PixelPath path;
        int layers;
        int16_t channels;
    };
    // With the channel-ports path the count follows the mode (rgb 3, cmyk 4, grey 1); the
    // advance-state path describes no channels, so even rgb counts 0.
    const Case cases[] = {
        {ColourMode::rgb, PixelPath::channelPorts, 1, 3},
        {ColourMode::cmyk, PixelPath::channelPorts, 2, 4},
        {ColourMode::grey, PixelPath::channelPorts, 3, 1},
        {ColourMode::rgb, PixelPath::advanceState, 0, 0}, // no channels described, no alpha channels
    };
    for (const Case& c : cases) {
        filter_host::TestDocument document = filter_host::patternedDocument(6, 4, 8, c.mode);
        HostSetup setup;
        setup.path = c.path;
        setup.layers = c.layers;
        // No plug-in entry is passed: only insideCall is used, to reach the record the host
        // builds.
        FilterHost host(nullptr, document, setup);
        host.insideCall([&](FilterRecord& record) {
            Globals globals;
            globals.filterRecord = &record;
            // The counts read only documentInfo, taken from the record the way the filter gets it.
            globals.documentInfo = record.documentInfo;
            EXPECT_EQ(NumberOfChannels(&globals), c.channels) << int(c.mode);
            EXPECT_EQ(NumberOfLayers(&globals), c.layers) << int(c.mode);
        });
    }
}

} // namespace
