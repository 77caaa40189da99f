// ReadLayerData's scaled mode through the test host: the channel's bounds
// come back resampled into the proxy rectangle at 8 bits, rows of the proxy's
// width, and a read that cannot be described for the proxy is refused whole.
#include "filter/layer_data.h"

#include "tests/filter/hosted_globals.h"
#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/test_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using filter_host::FilterHost;
using filter_host::HostSetup;
using filter_host::TestDocument;

// The split falls at column 8, halfway across the 16 columns.
constexpr int documentWidth = 16;
constexpr int documentHeight = 8;

// Plane 0: columns 0..7 at `dark`, 8..15 at `light` (raw samples).
TestDocument splitDocument(int depth, double dark, double light)
{
    // Only plane 0 is overwritten; the other planes keep the pattern.
    TestDocument document = filter_host::patternedDocument(documentWidth, documentHeight, depth,
                                                           filter_host::ColourMode::rgb);
    for (int y = 0; y < documentHeight; ++y)
        for (int x = 0; x < documentWidth; ++x)
            document.colour[0].setSample(x, y, x < documentWidth / 2 ? dark : light);
    return document;
}

// What a box-averaging scaled read of `bounds` into `width` columns gives in
// column x, the dark and light levels being 8-bit ones.
unsigned char expectedLevel(const Rect32& bounds, int width, int x, double dark, double light)
{
    // Each proxy column averages source columns x0 to x1. For example, 16 columns into 5 at x = 2
    // give x0 = 6 and x1 = 9, so two dark columns and one light one: (2 * 80 + 200) / 3 = 120.
    // When the proxy is enlarged, x1 is at least x0 + 1, so a single source column is repeated.
    const int64_t span = int64_t(bounds.right) - bounds.left;
    const int x0 = int(bounds.left + x * span / width);
    const int x1 = std::max(x0 + 1, int(bounds.left + (x + 1) * span / width));
    double sum = 0.0;
    for (int sx = x0; sx < x1; ++sx)
        sum += sx < documentWidth / 2 ? dark : light;
    // lround rounds halves away from zero, so the mid-grey case's 127.5 becomes 128.
    return static_cast<unsigned char>(std::lround(sum / (x1 - x0)));
}

TEST(ScaledRead, ReadsTheChannelIntoTheProxyAtEightBits)
{
    struct Case {
        const char* name;
        int depth;
        double dark, light;           // raw samples
        double darkLevel, lightLevel; // as 8-bit levels
        Rect32 bounds;                // the channel's, set before the read
        Rect16 proxy;
    };
    // The expected levels map 16-bit 32768 to 255 and 32-bit 1.0 to 255, and clamp 32-bit values
    // outside 0 to 1.
    const Case cases[] = {
        {"8-bit halved", 8, 40, 200, 40, 200, {0, 0, 8, 16}, {0, 0, 4, 8}},
        {"16-bit halved", 16, 0, 32768, 0, 255, {0, 0, 8, 16}, {0, 0, 4, 8}},
        {"16-bit mid-grey", 16, 16384, 8192, 127.5, 63.75, {0, 0, 8, 16}, {0, 0, 4, 8}},
        {"32-bit halved", 32, 0.25, 1.0, 63.75, 255, {0, 0, 8, 16}, {0, 0, 4, 8}},
        {"32-bit beyond 1", 32, -0.5, 1.5, 0, 255, {0, 0, 8, 16}, {0, 0, 4, 8}},
        {"proxy away from the origin", 8, 40, 200, 40, 200, {0, 0, 8, 16}, {3, 5, 5, 9}},
        {"same size", 8, 40, 200, 40, 200, {0, 0, 8, 16}, {0, 0, 8, 16}},
        {"enlarged", 16, 0, 32768, 0, 255, {0, 0, 8, 16}, {0, 0, 16, 32}},
        {"uneven columns", 8, 80, 200, 80, 200, {0, 0, 8, 16}, {0, 0, 3, 5}},
        {"part of the channel", 8, 40, 200, 40, 200, {2, 6, 6, 12}, {0, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        TestDocument document = splitDocument(c.depth, c.dark, c.light);
        FilterHost host(nullptr, document, HostSetup());
        const int width = c.proxy.right - c.proxy.left;
        const int height = c.proxy.bottom - c.proxy.top;
        // Five extra 0xEE bytes past the proxy's width x height catch any write beyond the proxy.
        std::vector<unsigned char> buffer(size_t(width * height) + 5, 0xEE);
        filter_test::withHostedGlobals(host, [&](Globals& globals) {
            ReadChannelDesc* channel = globals.documentInfo->targetCompositeChannels;
            // The channel's bounds choose the source area, and proxyRect sets the size of the
            // output.
            channel->bounds = c.bounds;
            globals.proxyRect = c.proxy;
            EXPECT_TRUE(ReadLayerData(&globals, channel, buffer.data(), buffer.size(), true)) << c.name;
            EXPECT_EQ(currentResult(&globals), 0) << c.name;
        });
        // The document varies only by column, so every row is checked against the same per-column
        // levels.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(buffer[size_t(y * width + x)], expectedLevel(c.bounds, width, x, c.darkLevel, c.lightLevel))
                    << c.name << " at " << x << ", " << y;
        for (size_t i = size_t(width * height); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0xEE) << c.name << ": written past the proxy";
    }
}

TEST(ScaledRead, ReadsThatCannotBeDoneLeaveTheBuffer)
{
    enum class Fault { none, shortBuffer, emptyProxy, invertedProxy, failedRead, noChannelPorts, noBuffer, noChannel };
    struct Case {
        const char* name;
        Fault fault;
        int16_t result;
    };
    // The first four refusals record resultHostInsufficient; the last three fail while leaving the
    // result at 0.
    const Case cases[] = {
        {"a buffer one byte short", Fault::shortBuffer, resultHostInsufficient},
        {"an empty proxy", Fault::emptyProxy, resultHostInsufficient},
        {"an inverted proxy", Fault::invertedProxy, resultHostInsufficient},
        {"a failing read", Fault::failedRead, resultHostInsufficient},
        {"a host without ChannelPorts", Fault::noChannelPorts, 0},
        {"no buffer", Fault::noBuffer, 0},
        {"no channel", Fault::noChannel, 0},
    };
    for (const Case& c : cases) {
        TestDocument document = splitDocument(8, 40, 200);
        HostSetup setup;
        if (c.fault == Fault::failedRead)
            setup.failReads = {"0"};
        // A host with another signature and no ChannelPorts suite.
        if (c.fault == Fault::noChannelPorts) {
            setup.signature = hostSignatureAffP;
            setup.noChannelPortsSuite = true;
        }
        FilterHost host(nullptr, document, setup);
        std::vector<unsigned char> buffer(32, 0xEE);
        filter_test::withHostedGlobals(host, [&](Globals& globals) {
            ReadChannelDesc* channel = globals.documentInfo->targetCompositeChannels;
            // The channel is changed only when the host described one.
            if (channel)
                channel->bounds = {0, 0, 8, 16};
            // The normal proxy is 4 x 8, exactly the 32-byte buffer; the empty proxy has no rows,
            // and the inverted one has bottom and right before top and left.
            globals.proxyRect = c.fault == Fault::emptyProxy      ? Rect16{0, 0, 0, 8}
                                : c.fault == Fault::invertedProxy ? Rect16{4, 8, 0, 0}
                                                                  : Rect16{0, 0, 4, 8};
            // 31 bytes is one short of the 4 x 8 proxy.
            const size_t capacity = c.fault == Fault::shortBuffer ? 31 : 32;
            EXPECT_FALSE(ReadLayerData(&globals, c.fault == Fault::noChannel ? nullptr : channel,
                                       c.fault == Fault::noBuffer ? nullptr : buffer.data(), capacity, true))
                << c.name;
            EXPECT_EQ(currentResult(&globals), c.result) << c.name;
        });
        // Each refused read must leave every byte of the buffer untouched.
        EXPECT_EQ(buffer, std::vector<unsigned char>(32, 0xEE)) << c.name;
    }
}

} // namespace
