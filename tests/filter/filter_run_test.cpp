// The filter run through the project's test host: the plug-in in a bundle of
// its own whose retouch network changes nothing (round trips must be exact)
// or lightens every pixel (so written pixels show), pixels moved through the
// ChannelPorts suite or the advance-state protocol.
#include "tests/filter/host_checks.h"
#include "tests/filter/plugin_bundle.h"
#include "tests/support/test_support.h"
#include "tools/filter_host/document_files.h"
#include "tools/filter_host/filter_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using filter_host::ColourMode;
using filter_host::FilterHost;
using filter_host::Flow;
using filter_host::FlowRun;
using filter_host::HostSetup;
using filter_host::PixelPath;
using filter_host::TestDocument;

// Every test whose outcome could depend on how pixels reach the plug-in loops over both of these
// paths, so each check is made once through ChannelPorts and once through advance state.
const PixelPath bothPaths[] = {PixelPath::channelPorts, PixelPath::advanceState};

// Gives the path's name for SCOPED_TRACE messages; any value other than channelPorts is named
// "advance state".
std::string pathName(PixelPath path)
{
    return path == PixelPath::channelPorts ? "ChannelPorts" : "advance state";
}

// Holds one bundle per retouch model, the host of the latest run or play, and `before`, the
// document as it was before a run. Both run and play replace `host`, so after either call `host`
// belongs to that call. expectUntouched compares against `before`, which run sets but play does
// not: tests that use play and then compare pixels copy the document into `before` themselves.
class FilterRun : public ::testing::Test {
protected:
    // One start of the repeat flow; the layer's pixels before it are kept.
    FlowRun run(TestDocument& document, HostSetup setup, const std::string& retouch = "identity")
    {
        // Copied before the host is made, because the host writes its results into `document`.
        // Without this copy the later comparisons would have nothing to compare against.
        before = document;
        PluginEntryProc entry = entryFor(retouch);
        // With no entry, an empty FlowRun comes back and `host` is left as it was. entryFor has
        // already failed the test with the bundle's error.
        if (!entry)
            return {};
        host = std::make_unique<FilterHost>(entry, document, setup);
        return host->runFlow(Flow::repeat);
    }

    PluginEntryProc entryFor(const std::string& retouch)
    {
        // Any name other than "identity" picks the lightening bundle, so the oversized bundle is
        // never reached through here.
        filter_test::PluginBundle& bundle = retouch == "identity" ? identity : lightening;
        std::string error;
        PluginEntryProc entry = bundle.entry(error);
        // EXPECT rather than ASSERT, because an ASSERT cannot stand in a function that returns a
        // value. Callers check for null themselves.
        EXPECT_NE(entry, nullptr) << error;
        return entry;
    }

    // Needs `host` and `before` from an earlier run. It passes only when the pixels match the
    // saved copy and the host counted no write to any colour, transparency or layer-mask channel.
    void expectUntouched(const TestDocument& document)
    {
        std::string where;
        EXPECT_TRUE(filter_test::samePixels(document, before, where)) << where;
        for (const char* channel : {"0", "1", "2", "transparency", "layer-mask"})
            EXPECT_EQ(host->channelWrites(channel), 0) << channel;
    }

    // The play flow with the descriptor `recorded` handed in; its result.
    int16_t play(TestDocument& document, HostSetup setup, const std::string& recorded)
    {
        // Play always uses the lightening bundle, so any sample it writes differs from the sample
        // before.
        PluginEntryProc entry = entryFor("lightening");
        if (!entry)
            return resultUnexpected;
        host = std::make_unique<FilterHost>(entry, document, setup);
        // The comma-separated key=value text becomes the descriptor the host hands in as if the
        // action had recorded it.
        host->recordedDescriptor = filter_test::descriptor(recorded);
        return host->runFlow(Flow::play).result;
    }

    // The planes a run with the layer option writes: the colours and the
    // transparency.
    static std::vector<const filter_host::Plane*> writtenPlanes(const TestDocument& document)
    {
        // Dereferences the transparency, so the document must have one. Every caller builds its
        // layer with a transparency plane first.
        return {&document.colour[0], &document.colour[1], &document.colour[2], &*document.transparency};
    }

    // A selection at 8 bits, and at the document's depth, as editors hand it.
    static std::vector<int> selectionDepthsFor(int depth)
    {
        // Depth 16 gives {8, 16} and depth 32 gives {8, 32}. At 8 bits only one entry is returned,
        // so the same selection is not tried twice.
        return depth == 8 ? std::vector<int>{8} : std::vector<int>{8, depth};
    }

    // Walks a's size, so both planes must be the same size. Each differing sample adds the bool
    // (1) to the count. A column of -1 counts every sample; 0 or 1 counts only the even or the odd
    // columns.
    static int changedSamples(const filter_host::Plane& a, const filter_host::Plane& b, int column = -1)
    {
        int changed = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                changed += (column < 0 || x % 2 == column) && a.sample(x, y) != b.sample(x, y);
        return changed;
    }

    filter_test::PluginBundle identity{filter_test::identityRetouchModel()};
    filter_test::PluginBundle lightening{filter_test::lighteningRetouchModel()};
    // Only AFailedPredictionIsNeverWritten uses this bundle, and only for its plug-in path.
    filter_test::PluginBundle oversized{filter_test::oversizedRetouchModel()};
    std::unique_ptr<FilterHost> host;
    TestDocument before;
};

// The identity network must give back every sample exactly at each depth, yet each colour channel
// is still written once. Each run must also report progress from 0 up to 100.
TEST_F(FilterRun, EveryDepthRoundTripsExactlyThroughBothPixelPaths)
{
    for (int depth : {8, 16, 32}) {
        for (PixelPath path : bothPaths) {
            SCOPED_TRACE(std::to_string(depth) + "-bit through " + pathName(path));
            TestDocument document =
                filter_host::patternedDocument(filter_test::documentWidth, filter_test::documentHeight, depth,
                                               ColourMode::rgb);
            HostSetup setup;
            setup.path = path;
            ASSERT_EQ(run(document, setup).result, resultNoError);
            std::string where;
            EXPECT_TRUE(filter_test::samePixels(document, before, where)) << where;
            for (const char* channel : {"0", "1", "2"})
                EXPECT_EQ(host->channelWrites(channel), 1) << channel;
            // front() and back() need at least one progress report. A successful run is expected
            // to make them.
            EXPECT_EQ(host->progressReports().front(), 0);
            EXPECT_EQ(host->progressReports().back(), 100);
            filter_test::expectNothingHeld(*host);
        }
    }
}

// The checks below need the pattern's even columns left alone and its odd columns all written. In
// other words, a selection level of 128 lets the run write and 127 does not, at either selection
// depth.
TEST_F(FilterRun, SelectionLevel128IsWrittenAnd127IsNot)
{
    for (int depth : {8, 16, 32}) {
        for (int selectionDepth : selectionDepthsFor(depth)) {
            for (PixelPath path : bothPaths) {
                SCOPED_TRACE(std::to_string(depth) + "-bit document, " + std::to_string(selectionDepth) +
                             "-bit selection, " + pathName(path));
                // A flat layer at 0.4 of the depth's full sample value, so that any lightening
                // shows as a change in every written sample.
                TestDocument document = filter_test::flatDocument(depth, filter_host::fullSample(depth) * 0.4);
                document.selection = filter_host::selectionAtDepth(
                    *filter_host::selectionPattern("127-128", document.width, document.height), selectionDepth);
                HostSetup setup;
                setup.path = path;
                ASSERT_EQ(run(document, setup, "lightening").result, resultNoError);
                // The count of odd columns times the height. Integer division makes this exact for
                // odd widths too: a width of 41 has 20 odd columns, and 41 / 2 is 20.
                const int half = document.width / 2 * document.height;
                for (size_t p = 0; p < 3; ++p) {
                    // Column 0 holds the 127 samples, which must stay unchanged. The message names
                    // the fault seen if any were written.
                    EXPECT_EQ(changedSamples(document.colour[p], before.colour[p], 0), 0)
                        << "127 written, plane " << p;
                    EXPECT_EQ(changedSamples(document.colour[p], before.colour[p], 1), half)
                        << "128 kept, plane " << p;
                }
                filter_test::expectNothingHeld(*host);
            }
        }
    }
}

// The reference run `whole` has no selection. The selected run must match it sample for sample
// inside the checks and match the untouched layer outside them. This holds for each of the four
// written planes and for both selection depths.
TEST_F(FilterRun, UnderASelectionEveryPlaneKeepsItsOwnUnselectedSamples)
{
    // Planes of unlike values (the transparency too, which the layer option
    // writes), squares selected at 8 bits and at the document's depth: each
    // selected sample is what the run without a selection writes there, each
    // unselected one keeps its own plane's value.
    for (int depth : {8, 16, 32}) {
        for (PixelPath path : bothPaths) {
            SCOPED_TRACE(std::to_string(depth) + "-bit document, " + pathName(path));
            TestDocument layer = filter_host::patternedDocument(filter_test::documentWidth,
                                                                filter_test::documentHeight, depth, ColourMode::rgb);
            // A fourth plane of values of its own, and a layer mask that no
            // run writes.
            layer.transparency = filter_host::patternedDocument(layer.width, layer.height, depth, ColourMode::cmyk)
                                     .colour[3];
            layer.layerMask = layer.transparency;
            HostSetup setup;
            setup.path = path;
            TestDocument whole = layer;
            // SenF=200 is twice the default strength in the playback scale of SenF / 100. IsMB=1
            // turns on the layer option, which also writes the transparency.
            ASSERT_EQ(play(whole, setup, "IsMB=1,SenF=200"), resultNoError);
            const std::vector<const filter_host::Plane*> kept = writtenPlanes(layer);
            const std::vector<const filter_host::Plane*> wholePlanes = writtenPlanes(whole);
            for (size_t p = 0; p < wholePlanes.size(); ++p)
                ASSERT_GT(changedSamples(*wholePlanes[p], *kept[p]), 0) << "the run changes plane " << p;

            for (int selectionDepth : selectionDepthsFor(depth)) {
                SCOPED_TRACE(std::to_string(selectionDepth) + "-bit selection");
                // Each selection depth starts from a fresh copy of the untouched layer, so one
                // run's writes cannot leak into the next.
                TestDocument document = layer;
                const filter_host::Plane checks =
                    *filter_host::selectionPattern("checks", document.width, document.height);
                document.selection = filter_host::selectionAtDepth(checks, selectionDepth);
                ASSERT_EQ(play(document, setup, "IsMB=1,SenF=200"), resultNoError);
                const std::vector<const filter_host::Plane*> planes = writtenPlanes(document);
                for (size_t p = 0; p < planes.size(); ++p) {
                    int wrong = 0;
                    std::string first;
                    for (int y = 0; y < document.height; ++y)
                        for (int x = 0; x < document.width; ++x) {
                            // The 8-bit checks pattern decides where a sample counts as selected,
                            // using the same 128 threshold as the SelectionLevel test, even when
                            // the selection handed in is at the document's depth.
                            const bool selected = checks.sample(x, y) >= 128;
                            const double expected = (selected ? wholePlanes[p] : kept[p])->sample(x, y);
                            // The post-increment is tested against 0, so only the first mismatch
                            // is described; the rest are only counted.
                            if (planes[p]->sample(x, y) != expected && wrong++ == 0)
                                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                                        (selected ? "selected" : "unselected") + ": " +
                                        std::to_string(planes[p]->sample(x, y)) + " for " +
                                        std::to_string(expected);
                        }
                    EXPECT_EQ(wrong, 0) << "plane " << p << ", first at " << first;
                }
                EXPECT_EQ(document.layerMask->bytes, layer.layerMask->bytes);
                filter_test::expectNothingHeld(*host);
            }
        }
    }
}

TEST_F(FilterRun, TheLayerOptionAloneWritesTheAlphaIntoTheTransparency)
{
    for (PixelPath path : bothPaths) {
        for (bool layerOption : {false, true}) {
            SCOPED_TRACE(pathName(path) + (layerOption ? ", layer option on" : ", layer option off"));
            TestDocument document = filter_test::flatDocument(8, 100);
            // A new 8-bit plane, whose zeros are the "transparency keeps its zeros" case below. A
            // layer mask is added as well, to check that neither setting writes it.
            document.transparency = filter_host::Plane(document.width, document.height, 8);
            document.layerMask = filter_host::Plane(document.width, document.height, 8);
            // Set here because play does not save the document itself.
            before = document;
            HostSetup setup;
            setup.path = path;
            ASSERT_EQ(play(document, setup, layerOption ? "IsMB=1" : "IsMB=0"), resultNoError);
            EXPECT_EQ(host->channelWrites("transparency"), layerOption ? 1 : 0);
            EXPECT_EQ(host->channelWrites("layer-mask"), 0);
            // The soft-light layer is opaque; without the option the
            // transparency keeps its zeros.
            EXPECT_EQ(changedSamples(*document.transparency, *before.transparency),
                      layerOption ? document.width * document.height : 0);
            EXPECT_EQ(document.layerMask->bytes, before.layerMask->bytes);
            filter_test::expectNothingHeld(*host);
        }
    }
}

TEST_F(FilterRun, TheLayerOptionOnALayerWithoutTransparencyWritesTheColourAndSucceedsOnBothPaths)
{
    // The documents from both paths are kept, so the two results can be compared with each other
    // after the loop.
    std::vector<TestDocument> results;
    for (PixelPath path : bothPaths) {
        SCOPED_TRACE(pathName(path));
        TestDocument document = filter_test::flatDocument(8, 100);
        // The precondition the test is named for: a flat document comes without a transparency
        // plane.
        ASSERT_FALSE(document.transparency.has_value());
        before = document;
        HostSetup setup;
        setup.path = path;
        // With the layer option on, the run must still succeed, write the three colour channels,
        // and write no transparency channel.
        EXPECT_EQ(play(document, setup, "IsMB=1,IsHB=0,SenF=100,SSdF=0"), resultNoError);
        for (const char* channel : {"0", "1", "2"})
            EXPECT_EQ(host->channelWrites(channel), 1) << channel;
        EXPECT_EQ(host->channelWrites("transparency"), 0);
        EXPECT_GT(changedSamples(document.colour[0], before.colour[0]), 0) << "the result was written";
        filter_test::expectNothingHeld(*host);
        results.push_back(document);
    }
    ASSERT_EQ(results.size(), 2u);
    std::string where;
    // Both pixel paths must give identical pixels for the same layer and settings.
    EXPECT_TRUE(filter_test::samePixels(results[0], results[1], where)) << "the two paths differ: " << where;
}

// The host shows only the code: the reason goes to its console.
TEST_F(FilterRun, GreyAndCmykDocumentsAreRefusedUntouchedWithTheirReason)
{
    struct Case {
        ColourMode mode;
        int depth;
        int16_t expected;
        std::string reason;
    };
    // The message is compared in full, trailing newline included, so any change in wording fails
    // the test. Grey is refused as a processing failure at both depths. CMYK is refused as
    // unexpected.
    const Case cases[] = {
        {ColourMode::grey, 8, resultProcessingFailed,
         "Error loading the image from the layer: a grey document cannot be retouched; convert it to RGB first\n"},
        {ColourMode::grey, 16, resultProcessingFailed,
         "Error loading the image from the layer: a grey document cannot be retouched; convert it to RGB first\n"},
        {ColourMode::cmyk, 8, resultUnexpected, "Unsupported image mode.\n"},
    };
    for (const Case& c : cases) {
        for (PixelPath path : bothPaths) {
            SCOPED_TRACE(std::to_string(c.depth) + "-bit mode " + std::to_string(int(c.mode)) + " through " +
                         pathName(path));
            TestDocument document = filter_test::flatDocument(c.depth, 100, c.mode);
            HostSetup setup;
            setup.path = path;
            ::testing::internal::CaptureStderr();
            const int16_t result = run(document, setup, "lightening").result;
            const std::string printed = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(printed, c.reason);
            // Refused before the engine was made: no progress was reported.
            EXPECT_TRUE(host->progressReports().empty());
            expectUntouched(document);
            filter_test::expectNothingHeld(*host);
        }
    }
}

// The networks are loaded at every start: when they cannot be, the run ends
// before reading the layer, and the host's console says why.
TEST_F(FilterRun, NetworksThatFailToLoadEndTheRunWithTheirReason)
{
    // Cut inside its first layer's weights, well before its last record.
    const std::string cutShort = filter_test::oversizedRetouchModel().substr(0, 2000);
    struct Case {
        std::string name;
        // An empty model string means the bundle is made with an empty model, and then the file is
        // deleted below.
        std::string model; // the bundle's segmentationMirevo.cnn; none when empty
        std::string reason;
    };
    const Case cases[] = {
        {"cut short", cutShort, "Failed to parse model segmentationMirevo"},
        {"random bytes", std::string(4000, 'x'), "Failed to parse model segmentationMirevo"},
        {"missing", "", "Failed to load model segmentationMirevo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter_test::PluginBundle bundle(c.model);
        // The file is removed from Resources beside the directory two levels above the plug-in
        // binary. This path gives the "Failed to load" reason instead of "Failed to parse".
        if (c.model.empty())
            std::filesystem::remove(std::filesystem::path(bundle.pluginPath()).parent_path().parent_path() /
                                    "Resources" / "segmentationMirevo.cnn");
        std::string error;
        PluginEntryProc entry = bundle.entry(error);
        ASSERT_NE(entry, nullptr) << error;
        for (PixelPath path : bothPaths) {
            SCOPED_TRACE(pathName(path));
            TestDocument document = filter_test::flatDocument(8, 100);
            before = document;
            HostSetup setup;
            setup.path = path;
            host = std::make_unique<FilterHost>(entry, document, setup);
            ::testing::internal::CaptureStderr();
            const int16_t result = host->runFlow(Flow::repeat).result;
            const std::string printed = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(result, resultProcessingFailed);
            // rfind with position 0 can only match at the start, so a result of 0 means the output
            // begins with this prefix.
            EXPECT_EQ(printed.rfind("The plug-in's networks could not be loaded: ", 0), 0u) << printed;
            EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
            // Exactly one newline: the reason is reported on a single console line.
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
            expectUntouched(document);
            filter_test::expectNothingHeld(*host);
        }
    }
}

// A layer the memory left cannot hold ended the run with -23 and no word
// (and the interactive flow opened the dialog on the standalone start
// screen): it is refused as out of memory, with the amounts on the console.
TEST_F(FilterRun, ALayerTheMemoryLeftCannotHoldIsRefusedWithItsReason)
{
    // The test needs a hard address-space limit, so it is skipped where the sanitizers take up
    // that space.
    if (!testing_support::addressSpaceLimitsTestable())
        GTEST_SKIP() << "the sanitizers' shadow memory fills the address space";
    // The lambda's return value is the status checked at the end. It is 0 when all checks pass,
    // otherwise bit flags 1, 2 and 4, and 10 or 11 when setup failed.
    const int status = testing_support::runInChild([&] {
        // A first run starts OpenCL and builds its programs, outside the limit.
        TestDocument small = filter_test::flatDocument(8, 100);
        // A first run on a small layer, without any limit, so whatever it sets up does not count
        // against the limit applied after it.
        if (run(small, HostSetup()).result != resultNoError)
            return 10;
        // 3000 × 2000 8-bit RGB pixels: 6,000,000 per plane and 18,000,000 bytes for the three
        // colour planes.
        TestDocument large = filter_host::patternedDocument(3000, 2000, 8, filter_host::ColourMode::rgb);
        // Room for the layer's copies (about 90 MB) and the engine, not for
        // the photo's work (about 600 MB).
        if (!testing_support::limitAddressSpace(400ull << 20))
            return 11;
        ::testing::internal::CaptureStderr();
        const int16_t result = run(large, HostSetup()).result;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        int failures = 0;
        // The flags combine. For example, a run refused with the right code and reason that still
        // changed the layer returns 4.
        if (result != resultOutOfMemory)
            failures |= 1;
        if (printed.find("Error loading the image from the layer: the photo (3000 x 2000 pixels) needs about") ==
            std::string::npos)
            failures |= 2;
        std::string where;
        // `before` holds the large layer here, because run set it just before this run started.
        if (!filter_test::samePixels(large, before, where))
            failures |= 4;
        return failures;
    });
    EXPECT_EQ(status, 0) << "1: not refused as out of memory, 2: no reason, 4: the layer changed";
}

TEST_F(FilterRun, AnAbortedRunWritesNothing)
{
    for (PixelPath path : bothPaths) {
        SCOPED_TRACE(pathName(path));
        TestDocument document = filter_test::flatDocument(8, 100);
        HostSetup setup;
        setup.path = path;
        // The host aborts after the first progress report. The run must then cancel and write
        // nothing, yet its last progress report must still reach 100.
        setup.abortAfterProgress = 1;
        EXPECT_EQ(run(document, setup, "lightening").result, resultUserCancelled);
        expectUntouched(document);
        EXPECT_EQ(host->progressReports().back(), 100);
        filter_test::expectNothingHeld(*host);
    }
}

TEST_F(FilterRun, AFailedWriteLeavesTheOtherChannelsWritten)
{
    TestDocument document = filter_test::flatDocument(8, 100);
    HostSetup setup;
    // Only the write of channel "1" fails. Channels 0 and 2 must still be written in full, and the
    // run's result is host-insufficient.
    setup.failWrites = {"1"};
    EXPECT_EQ(run(document, setup, "lightening").result, resultHostInsufficient);
    const int all = document.width * document.height;
    EXPECT_EQ(changedSamples(document.colour[0], before.colour[0]), all);
    EXPECT_EQ(changedSamples(document.colour[1], before.colour[1]), 0);
    EXPECT_EQ(changedSamples(document.colour[2], before.colour[2]), all);
    filter_test::expectNothingHeld(*host);
}

TEST_F(FilterRun, FailedReadsAndRefusedAreasLeaveTheLayerUntouched)
{
    struct Case {
        std::string name;
        std::function<void(TestDocument&, HostSetup&)> prepare;
        int16_t expected;
    };
    // The read and buffer cases for the selection only happen when the document has one, so those
    // cases add a left-half selection first.
    auto withSelection = [](TestDocument& document) {
        document.selection = filter_host::selectionPattern("left-half", document.width, document.height);
    };
    const Case cases[] = {
        {"colour read fails", [](TestDocument&, HostSetup& s) { s.failReads = {"1"}; }, resultProcessingFailed},
        {"selection read fails",
         [&](TestDocument& d, HostSetup& s) {
             withSelection(d);
             s.failReads = {"selection"};
         },
         resultProcessingFailed},
        {"no buffer", [](TestDocument&, HostSetup& s) { s.nullBuffersFrom = 0; }, resultOutOfMemory},
        {"no selection buffer",
         [&](TestDocument& d, HostSetup& s) {
             withSelection(d);
             // With nullBuffersFrom at 1, the first buffer is granted and the next request fails.
             // The case name treats that request as the selection's buffer.
             s.nullBuffersFrom = 1;
         },
         resultOutOfMemory},
        {"empty area", [](TestDocument& d, HostSetup&) { d.reportedBounds = Rect32{5, 0, 5, 40}; }, resultBadArea},
        {"inverted area (advance state)",
         [](TestDocument& d, HostSetup& s) {
             // Left 40 and right 0 give a width of -40, which the advance-state path must refuse
             // as well.
             d.reportedBounds = Rect32{0, 40, 30, 0};
             s.path = PixelPath::advanceState;
         },
         resultBadArea},
        {"wider than advance state's rectangles",
         [](TestDocument& d, HostSetup& s) {
             // A rectangle 40000 columns wide and 30 rows high, which the advance-state path
             // refuses as too large.
             d.reportedBounds = Rect32{0, 0, 30, 40000};
             s.path = PixelPath::advanceState;
         },
         resultBadArea},
        {"null advance-state data",
         [](TestDocument&, HostSetup& s) {
             s.path = PixelPath::advanceState;
             s.nullAdvanceData = true;
         },
         resultUnexpected},
        {"advance-state rows too short",
         [](TestDocument&, HostSetup& s) {
             s.path = PixelPath::advanceState;
             s.shortRowBytes = true;
         },
         resultUnexpected},
        {"advance state fails",
         [](TestDocument&, HostSetup& s) {
             s.path = PixelPath::advanceState;
             s.failAdvanceState = true;
         },
         resultUnexpected},
    };
    // Each case starts from a fresh document and setup, then lets its lambda change either one.
    // Every failure must leave the layer untouched and nothing held.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument document = filter_test::flatDocument(8, 100);
        HostSetup setup;
        c.prepare(document, setup);
        EXPECT_EQ(run(document, setup, "lightening").result, c.expected);
        expectUntouched(document);
        filter_test::expectNothingHeld(*host);
    }
}

TEST_F(FilterRun, AnEmptyOrOversizedAreaIsRefusedWithItsReason)
{
    struct Case {
        Rect32 bounds;
        PixelPath path;
        const char* reason;
    };
    // The reasons print width × height, computed as right − left and bottom − top. {0, 40, 30, 0}
    // gives -40 × 30, and {0, 0, 30, 40000} gives 40000 × 30.
    const Case cases[] = {
        {Rect32{5, 0, 5, 40}, PixelPath::channelPorts, "the area to retouch is empty: 40 x 0 pixels"},
        {Rect32{0, 40, 30, 0}, PixelPath::advanceState, "the area to retouch is empty: -40 x 30 pixels"},
        {Rect32{0, 0, 30, 40000}, PixelPath::advanceState,
         "the area to retouch is too large for this host: 40000 x 30 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TestDocument document = filter_test::flatDocument(8, 100);
        document.reportedBounds = c.bounds;
        HostSetup setup;
        setup.path = c.path;
        ::testing::internal::CaptureStderr();
        const int16_t result = run(document, setup).result;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, resultBadArea);
        // The console gets exactly one line: the layer-loading prefix, the reason, and a newline.
        EXPECT_EQ(printed, std::string("Error loading the image from the layer: ") + c.reason + "\n");
        expectUntouched(document);
        filter_test::expectNothingHeld(*host);
    }
}

TEST_F(FilterRun, ALayerOfAtMost4By4PixelsIsRefusedBeforeTheEngineWithItsReason)
{
    struct Case {
        int width;
        int height;
        bool refused;
    };
    // A layer is refused only when both sides are 4 pixels or fewer. 5 × 4 and 4 × 5 have one side
    // longer than 4 and must run.
    for (const Case& c : {Case{4, 4, true}, Case{1, 1, true}, Case{4, 1, true}, Case{5, 4, false},
                          Case{4, 5, false}}) {
        for (PixelPath path : bothPaths) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " through " + pathName(path));
            TestDocument document = filter_host::patternedDocument(c.width, c.height, 8, ColourMode::rgb);
            HostSetup setup;
            setup.path = path;
            ::testing::internal::CaptureStderr();
            const int16_t result = run(document, setup).result;
            const std::string printed = ::testing::internal::GetCapturedStderr();
            if (c.refused) {
                EXPECT_EQ(result, resultBadArea);
                EXPECT_EQ(printed, "Error loading the image from the layer: the area to retouch is too small: " +
                                       std::to_string(c.width) + " x " + std::to_string(c.height) +
                                       " pixels; it needs more than 4 pixels on at least one side\n");
                expectUntouched(document);
                // The empty progress list shows the refusal came before any engine was made.
                EXPECT_TRUE(host->progressReports().empty()) << "no engine was made";
            } else {
                EXPECT_EQ(result, resultNoError);
                // Accepted sizes must not print the too-small reason at all, and they must write
                // each colour channel once.
                EXPECT_EQ(printed.find("too small"), std::string::npos) << printed;
                for (const char* channel : {"0", "1", "2"})
                    EXPECT_EQ(host->channelWrites(channel), 1) << channel;
            }
            filter_test::expectNothingHeld(*host);
        }
    }
}

TEST_F(FilterRun, AHostWithoutTheBufferSuiteIsServedFromOurOwnMemory)
{
    // 'AffP' gets through the entry without suites; its target channels are
    // described, but without ChannelPorts the pixels go through advance state.
    TestDocument document = filter_test::flatDocument(8, 100);
    HostSetup setup;
    setup.signature = hostSignatureAffP;
    setup.noBufferSuite = true;
    setup.noChannelPortsSuite = true;
    setup.continueAfterError = true;
    // continueAfterError lets the flow go on past the reported failure, so all three calls are
    // made.
    const FlowRun flow = run(document, setup, "lightening");
    ASSERT_EQ(flow.calls.size(), 3u);
    // The first call reports the missing suite. The second must then succeed, and every sample of
    // channel 0 must change.
    EXPECT_EQ(flow.calls[0].result, resultHostInsufficient); // the acquisition, reported once
    EXPECT_EQ(flow.calls[1].result, resultNoError);
    EXPECT_EQ(changedSamples(document.colour[0], before.colour[0]), document.width * document.height);
    // Without ChannelPorts, the pixels can only have moved through advance state, so the host must
    // have counted some of its calls.
    EXPECT_GT(host->advanceStateCalls(), 0);
    filter_test::expectNothingHeld(*host);
}

// A float document keeps its range: highlights above 1 and values below 0
// come back as they were wherever the retouch leaves them alone (grey pixels,
// off the skin, at full strength), and bit for bit. The reddish patches are
// retouched, and their highlights stay above 1.
TEST_F(FilterRun, AFloatDocumentKeepsItsRangeWhereTheRetouchLeavesIt)
{
    const struct Patch {
        const char* name;
        float red, green, blue;
        bool retouched;
    } patches[] = {
        {"below black", -0.5f, -0.5f, -0.5f, false},
        {"black", 0.0f, 0.0f, 0.0f, false},
        {"grey", 0.5f, 0.5f, 0.5f, false},
        {"highlight", 1.5f, 1.5f, 1.5f, false},
        {"bright highlight", 3.0f, 3.0f, 3.0f, false},
        {"skin", 0.8f, 0.5f, 0.4f, true},
        {"skin in a highlight", 1.9f, 1.5f, 1.3f, true},
    };
    // The seven patches repeat across the columns, so column x shows patch x % 7.
    constexpr int kPatches = int(std::size(patches));
    filter_test::PluginBundle reddish{filter_test::reddishRetouchModel()};
    std::string error;
    const PluginEntryProc entry = reddish.entry(error);
    ASSERT_NE(entry, nullptr) << error;

    for (PixelPath path : bothPaths) {
        SCOPED_TRACE(pathName(path));
        // The patches side by side in columns, over the whole layer.
        TestDocument document = filter_test::flatDocument(32, 0.0);
        for (int y = 0; y < document.height; ++y)
            for (int x = 0; x < document.width; ++x) {
                const Patch& patch = patches[x % kPatches];
                document.colour[0].setSample(x, y, patch.red);
                document.colour[1].setSample(x, y, patch.green);
                document.colour[2].setSample(x, y, patch.blue);
            }
        before = document;
        HostSetup setup;
        setup.path = path;
        host = std::make_unique<FilterHost>(entry, document, setup);
        // The playback scale in the entry tests is SenF / 100 for strength and SSdF / 200 for
        // warmth. This descriptor therefore sets strength 1 and warmth 0, with the layer option
        // and IsHB both 0.
        host->recordedDescriptor = filter_test::descriptor("IsMB=0,IsHB=0,SenF=100,SSdF=0");
        ASSERT_EQ(host->runFlow(Flow::play).result, resultNoError);

        for (int y = 0; y < document.height; ++y)
            for (int x = 0; x < document.width; ++x) {
                const Patch& patch = patches[x % kPatches];
                for (int p = 0; p < 3; ++p) {
                    const double was = before.colour[size_t(p)].sample(x, y);
                    const double is = document.colour[size_t(p)].sample(x, y);
                    const std::string where = std::string(patch.name) + " at " + std::to_string(x) + "," +
                                              std::to_string(y) + ", plane " + std::to_string(p);
                    // ASSERT_EQ on doubles is an exact comparison, so a patch the retouch leaves
                    // alone must come back bit for bit. A retouched patch must differ in every
                    // plane.
                    if (patch.retouched)
                        ASSERT_NE(is, was) << where;
                    else
                        ASSERT_EQ(is, was) << where;
                    // For every patch, a sample above 1 must stay above 1 and one at or below 1
                    // must stay there. This is why the retouched skin highlights must keep their
                    // range.
                    ASSERT_EQ(is > 1.0, was > 1.0) << where << ": " << was << " became " << is;
                }
            }
        filter_test::expectNothingHeld(*host);
    }
}

TEST_F(FilterRun, AFailedPredictionIsNeverWritten)
{
    // The networks load, but under PoCL's memory limit no device can run the
    // oversized one. PoCL reads the limit at the first OpenCL call, so the
    // run is the test host program in a process of its own.
    testing_support::TempDir dir;
    TestDocument document = filter_test::flatDocument(8, 100);
    std::string error;
    ASSERT_TRUE(filter_host::saveDocument(document, dir.file("layer.png"), error)) << error;
    // env sets POCL_MEMORY_LIMIT=1 for the child program only. The limit therefore applies from
    // that program's first OpenCL call and leaves this test process alone.
    const testing_support::ProgramRun result = testing_support::runProgram(
        {"/usr/bin/env", "POCL_MEMORY_LIMIT=1", CORVALLE_FILTER_HOST_PATH, "--plugin", oversized.pluginPath(),
         dir.file("layer.png"), "-o", dir.file("result.png")});
    EXPECT_EQ(result.status, 1) << result.output;
    // The host program's log must show the prepare returning 0 and the start returning -23 in the
    // repeat flow.
    EXPECT_NE(result.output.find("repeat: prepare 0, start -23\n"), std::string::npos) << result.output;
    // The result file must hold the same bytes as the input layer, so no pixels from the failed
    // prediction reached it.
    EXPECT_EQ(testing_support::readFile(dir.file("result.png")), testing_support::readFile(dir.file("layer.png")));
}

} // namespace
