// GaussianBlurEffect through the test host's ChannelPorts suite: the area goes
// to the host and comes back blurred, in place in the filter's plane, and
// nothing else of the plane moves; the host's blur itself on planes whose
// blur is known.
#include "filter/blur_effects.h"

#include "tests/filter/hosted_globals.h"
#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/host_operations.h"
#include "tools/filter_host/test_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using filter_host::FilterHost;
using filter_host::HostSetup;
using filter_host::Plane;

// A plane in the filter's memory: `source`'s samples placed at `bounds`, rows
// `padding` bytes longer than the samples (filled with 0xAB).
struct FilterPlane {
    // Rows are copied one at a time because the filter's rows are padding bytes longer than the
    // source rows; the padding keeps 0xAB, so any write into it shows up as changed bytes.
    FilterPlane(const Plane& source, const Rect32& planeBounds, size_t padding)
        : bounds(planeBounds), rowBytes(source.rowBytes() + padding), bytes(rowBytes * size_t(source.height), 0xAB)
    {
        for (int y = 0; y < source.height; ++y)
            std::memcpy(&bytes[size_t(y) * rowBytes], &source.bytes[size_t(y) * source.rowBytes()], source.rowBytes());
        // Row stride in bits, samples packed depth bits apart, no bit offset and depth bits per
        // sample; the refusal cases below change these fields one at a time.
        memory = {bytes.data(), int32_t(rowBytes * 8), source.depth, 0, source.depth};
    }

    // The area's samples, as the host sees them.
    Plane area(const Rect32& area, int depth) const
    {
        // Copies the area's rows out of the padded plane into a tight plane: the unblurred input
        // that the host's blur should receive.
        Plane plane(area.right - area.left, area.bottom - area.top, depth);
        for (int y = 0; y < plane.height; ++y)
            std::memcpy(&plane.bytes[size_t(y) * plane.rowBytes()], at(area.left, area.top + y), plane.rowBytes());
        return plane;
    }
    const unsigned char* at(int32_t x, int32_t y) const
    {
        // Turns document coordinates into an offset in bytes: on the plane whose bounds start at
        // top 100, left 200, the sample at x 210, y 105 lies 5 rows and 10 samples, 40 bytes at 32
        // bits, into the data.
        return &bytes[size_t(y - bounds.top) * rowBytes + size_t(x - bounds.left) * size_t(memory.depth / 8)];
    }

    // The document rectangle that the first byte of bytes stands for.
    Rect32 bounds;
    size_t rowBytes;
    // memory.data points into this vector, so it must not be resized while memory is in use.
    std::vector<unsigned char> bytes;
    PixelMemoryDesc memory;
};

// The four host setups the cases choose from; the loop turns each one into HostSetup flags.
enum class Host { blurs, noBlur, failsBlur, noChannelPorts };

TEST(BlurEffects, BlursTheAreaInPlaceThroughTheHost)
{
    struct Case {
        const char* name;
        int depth;
        Rect32 planeBounds; // 24 x 16 samples
        Rect32 area;
        double radius;
        size_t padding;
        Host host;
        bool blurred;
        // What currentResult must report afterwards; only the failing blur leaves a nonzero
        // result.
        int16_t result;
    };
    const Case cases[] = {
        {"8-bit, inner area", 8, {0, 0, 16, 24}, {3, 4, 13, 20}, 2.0, 0, Host::blurs, true, 0},
        {"16-bit, padded rows", 16, {0, 0, 16, 24}, {0, 0, 16, 24}, 1.5, 6, Host::blurs, true, 0},
        {"32-bit, plane away from the origin", 32, {100, 200, 116, 224}, {105, 210, 111, 222}, 1.0, 4,
         Host::blurs, true, 0},
        {"8-bit, default radius", 8, {0, 0, 16, 24}, {0, 0, 16, 24}, defaultGaussianBlurRadius, 3, Host::blurs, true,
         0},
        {"one pixel", 8, {0, 0, 16, 24}, {5, 5, 6, 6}, 2.0, 0, Host::blurs, true, 0},
        {"host without the blur", 8, {0, 0, 16, 24}, {3, 4, 13, 20}, 2.0, 0, Host::noBlur, false, 0},
        {"host failing the blur", 16, {0, 0, 16, 24}, {3, 4, 13, 20}, 2.0, 0, Host::failsBlur, false,
         resultHostInsufficient},
        {"host without ChannelPorts", 8, {0, 0, 16, 24}, {3, 4, 13, 20}, 2.0, 0, Host::noChannelPorts, false, 0},
        {"area beyond the plane", 8, {0, 0, 16, 24}, {3, 4, 17, 20}, 2.0, 0, Host::blurs, false, 0},
        {"area left of the plane", 8, {10, 10, 26, 34}, {10, 9, 20, 20}, 2.0, 0, Host::blurs, false, 0},
        {"empty area", 8, {0, 0, 16, 24}, {3, 4, 3, 20}, 2.0, 0, Host::blurs, false, 0},
    };
    for (const Case& c : cases) {
        filter_host::TestDocument document = filter_host::patternedDocument(24, 16, c.depth, filter_host::ColourMode::rgb);
        FilterPlane plane(document.colour[1], c.planeBounds, c.padding);
        const std::vector<unsigned char> before = plane.bytes;
        // False only for the refused geometry (the host blurs, yet nothing is blurred), where
        // copying the area would read outside the plane.
        const bool areaInside = c.blurred || c.host != Host::blurs;
        const Plane original = areaInside ? plane.area(c.area, c.depth) : Plane();

        HostSetup setup;
        // A host without ChannelPorts is also given the hostSignatureAffP signature.
        if (c.host == Host::noChannelPorts) {
            setup.signature = hostSignatureAffP;
            setup.noChannelPortsSuite = true;
        }
        setup.noBlurOperation = c.host == Host::noBlur;
        setup.failBlurOperation = c.host == Host::failsBlur;
        FilterHost host(nullptr, document, setup);
        filter_test::withHostedGlobals(host, [&](Globals& globals) {
            EXPECT_EQ(GaussianBlurEffect(&globals, c.planeBounds, c.area, plane.memory, c.radius), c.blurred)
                << c.name;
            EXPECT_EQ(currentResult(&globals), c.result) << c.name;
        });
        // Every memory port opened for the blur is released, on failure as well.
        EXPECT_EQ(host.liveMemoryPorts(), 0u) << c.name;
        // The host's blur runs exactly once in each blurred case and never in the others.
        EXPECT_EQ(host.blursApplied(), c.blurred ? 1 : 0) << c.name;

        if (!c.blurred) {
            EXPECT_EQ(plane.bytes, before) << c.name;
            continue;
        }
        // Running the host's own blur on the original area means the check is byte-exact: the area
        // travels to the host and back unchanged apart from the blur.
        Plane expected(original.width, original.height, c.depth);
        filter_host::gaussianBlur(original, expected, c.radius);
        // Area rows in this copy are put back from before, so equality with before proves that
        // nothing outside the area, padding included, changed.
        std::vector<unsigned char> outside = plane.bytes;
        for (int y = 0; y < expected.height; ++y) {
            const unsigned char* row = plane.at(c.area.left, c.area.top + y);
            EXPECT_EQ(std::memcmp(row, &expected.bytes[size_t(y) * expected.rowBytes()], expected.rowBytes()), 0)
                << c.name << ", row " << y;
            const size_t offset = size_t(row - plane.bytes.data());
            std::memcpy(&outside[offset], &before[offset], expected.rowBytes());
        }
        EXPECT_EQ(outside, before) << c.name << ": samples outside the area changed";
        // A pattern that is not already smooth changes under a blur.
        if (expected.width * expected.height > 1) {
            EXPECT_NE(expected.bytes, original.bytes) << c.name;
        }
    }
}

TEST(BlurEffects, TheFormOfOneRectangleBlursTheWholePlane)
{
    filter_host::TestDocument document = filter_host::patternedDocument(12, 10, 8, filter_host::ColourMode::rgb);
    // Top 40, left 30, bottom 50, right 42: 12 by 10 samples, exactly the document, so the plane
    // is the area.
    const Rect32 area = {40, 30, 50, 42};
    FilterPlane plane(document.colour[0], area, 0);
    FilterPlane twoRectangles(document.colour[0], area, 0);
    FilterHost host(nullptr, document, HostSetup());
    filter_test::withHostedGlobals(host, [&](Globals& globals) {
        EXPECT_TRUE(GaussianBlurEffect(&globals, area, plane.memory, 1.0));
        EXPECT_TRUE(GaussianBlurEffect(&globals, area, area, twoRectangles.memory, 1.0));
    });
    // Passing one rectangle gives the same bytes as passing it as both the bounds and the area.
    EXPECT_EQ(plane.bytes, twoRectangles.bytes);
    EXPECT_NE(plane.bytes, document.colour[0].bytes);
}

TEST(BlurEffects, PlanesThePortsCannotCarryAreRefused)
{
    filter_host::TestDocument document = filter_host::patternedDocument(8, 8, 16, filter_host::ColourMode::rgb);
    const Rect32 bounds = {0, 0, 8, 8};
    struct Case {
        const char* name;
        PixelMemoryDesc memory; // data filled in below
    };
    // Each case changes one field of the layout an 8-wide 16-bit plane would need: 8 * 16 row
    // bits, 16 column bits, no offset, 16 bits deep.
    const Case cases[] = {
        {"no data", {nullptr, 8 * 16, 16, 0, 16}},
        {"12 bits", {nullptr, 8 * 12, 12, 0, 12}},
        {"samples apart", {nullptr, 8 * 32, 32, 0, 16}},
        {"bit offset", {nullptr, 8 * 16, 16, 4, 16}},
        {"rows shorter than the plane", {nullptr, 7 * 16, 16, 0, 16}},
        {"rows not whole bytes", {nullptr, 8 * 16 + 4, 16, 0, 16}},
    };
    FilterHost host(nullptr, document, HostSetup());
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = document.colour[0].bytes;
        // Doubled with zeros, so a layout with longer strides still stays inside the buffer, and a
        // write anywhere in it would be caught.
        bytes.resize(bytes.size() * 2, 0);
        const std::vector<unsigned char> before = bytes;
        PixelMemoryDesc memory = c.memory;
        // Only the "no data" case keeps a null data pointer.
        if (std::strcmp(c.name, "no data") != 0)
            memory.data = bytes.data();
        filter_test::withHostedGlobals(host, [&](Globals& globals) {
            EXPECT_FALSE(GaussianBlurEffect(&globals, bounds, memory)) << c.name;
            // A refused layout sets no error result.
            EXPECT_EQ(currentResult(&globals), 0) << c.name;
        });
        EXPECT_EQ(bytes, before) << c.name;
    }
    EXPECT_EQ(host.blursApplied(), 0);
}

// The host's blur on planes whose blur is known.
TEST(BlurEffects, HostBlurKeepsFlatPlanesAndSpreadsAPointEvenly)
{
    for (int depth : {8, 16, 32}) {
        // The largest sample value at this depth; flat planes use half of it, the point uses all
        // of it.
        const double full = filter_host::fullSample(depth);
        Plane flat(9, 7, depth), flatBlurred(9, 7, depth);
        Plane point(9, 9, depth), pointBlurred(9, 9, depth);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                flat.setSample(x, y, full / 2);
        point.setSample(4, 4, full);
        filter_host::gaussianBlur(flat, flatBlurred, 1.5);
        filter_host::gaussianBlur(point, pointBlurred, 1.0);

        // Integer depths must come back exact; 32-bit samples may differ by rounding.
        const double tolerance = depth == 32 ? 1e-6 : 0.0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_NEAR(flatBlurred.sample(x, y), flat.sample(x, y), tolerance) << depth << " bits";
        // The centre keeps 1 / (2 pi) of a unit-variance Gaussian, spread
        // symmetrically, and the total stays (up to rounding).
        EXPECT_NEAR(pointBlurred.sample(4, 4), full * 0.1592, full * 0.004) << depth << " bits";
        double total = 0.0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                total += pointBlurred.sample(x, y);
                // Mirrored left to right and across the diagonal: the spread does not favour any
                // direction.
                EXPECT_EQ(pointBlurred.sample(x, y), pointBlurred.sample(8 - x, y)) << depth << " bits";
                EXPECT_EQ(pointBlurred.sample(x, y), pointBlurred.sample(y, x)) << depth << " bits";
            }
        // At integer depths each of the 81 samples may be off by up to half a step, so the total
        // may be off by up to 81 * 0.5.
        EXPECT_NEAR(total, full, depth == 32 ? 1e-4 : 81 * 0.5) << depth << " bits";
        // The value falls away from the centre: two rows up is less than one row up.
        EXPECT_LT(pointBlurred.sample(4, 2), pointBlurred.sample(4, 3)) << depth << " bits";

        Plane copied(9, 9, depth);
        // Radius 0 copies the plane unchanged.
        filter_host::gaussianBlur(point, copied, 0.0);
        EXPECT_EQ(copied.bytes, point.bytes) << depth << " bits";
    }
}

} // namespace
