// The filter entry as a host drives it: suites per host signature, Globals and
// the parameters handle, the show-dialog byte, and the recorded action
// parameters. Runs that only the settings matter to are given a document the
// run refuses at once (an empty area), so the networks are never run: the
// start reads and records the settings whatever the run's outcome.
#include "filter/parameters_handle.h"
#include "tests/filter/host_checks.h"
#include "tests/filter/plugin_bundle.h"
#include "tests/support/test_support.h"
#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/host_descriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using filter_host::FilterHost;
using filter_host::Flow;
using filter_host::HostSetup;
using filter_host::TestDocument;
using filter_test::descriptor;
using filter_test::parameters;

class FilterEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        entry = bundle.entry(error);
        ASSERT_NE(entry, nullptr) << error;
    }

    // A document whose run ends at once with resultBadArea.
    static TestDocument refusedDocument()
    {
        TestDocument document = filter_test::flatDocument(8, 100);
        document.reportedBounds = Rect32{0, 0, 0, 0};
        return document;
    }

    static std::vector<unsigned char> bytesOf(const FilterParameters& values)
    {
        std::vector<unsigned char> bytes(sizeof(values));
        std::memcpy(bytes.data(), &values, sizeof(values));
        return bytes;
    }

    filter_test::PluginBundle bundle{filter_test::identityRetouchModel()};
    PluginEntryProc entry = nullptr;
};

TEST_F(FilterEntry, EveryHostButAffPNeedsBothSuites)
{
    constexpr uint32_t ourHost = fourCharCode("CVth");
    struct Case {
        uint32_t signature;
        bool noChannelPorts;
        bool noBuffer;
        bool noBasic;
        int16_t firstCall;
        int16_t laterCall;
    };
    const Case cases[] = {
        {ourHost, false, false, false, resultNoError, resultNoError},
        {ourHost, true, false, false, resultHostInsufficient, resultHostInsufficient},
        {ourHost, false, true, false, resultHostInsufficient, resultHostInsufficient},
        {ourHost, false, false, true, resultHostInsufficient, resultHostInsufficient},
        {hostSignatureAffP, true, false, false, resultNoError, resultNoError},
        {hostSignaturePffA, true, false, false, resultNoError, resultNoError},
        // The failed acquisition is reported once; the entry check lets the
        // host through afterwards, and the run then uses memory of its own.
        {hostSignatureAffP, false, true, false, resultHostInsufficient, resultNoError},
        {hostSignaturePffA, true, false, true, resultHostInsufficient, resultNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signature) + (c.noChannelPorts ? " no ChannelPorts" : "") +
                     (c.noBuffer ? " no Buffer suite" : "") + (c.noBasic ? " no basic suite" : ""));
        TestDocument document = refusedDocument();
        HostSetup setup;
        setup.signature = c.signature;
        setup.noChannelPortsSuite = c.noChannelPorts;
        setup.noBufferSuite = c.noBuffer;
        setup.noBasicSuite = c.noBasic;
        FilterHost host(entry, document, setup);
        EXPECT_EQ(host.call(filterSelectorPrepare), c.firstCall);
        EXPECT_EQ(host.call(filterSelectorPrepare), c.laterCall);
        EXPECT_EQ(host.call(filterSelectorStart), c.laterCall == resultNoError ? resultBadArea : c.laterCall);
        filter_test::expectNothingHeld(host);
    }
}

TEST_F(FilterEntry, AboutChangesNothingAndTheHandleStartsAtItsDefaults)
{
    TestDocument document = refusedDocument();
    FilterHost host(entry, document, HostSetup());
    EXPECT_EQ(host.about(), resultNoError);
    EXPECT_TRUE(host.parameterBytes().empty());
    EXPECT_EQ(host.liveHandles(), 0u);

    ASSERT_EQ(host.call(filterSelectorPrepare), resultNoError);
    const std::vector<unsigned char> defaults = bytesOf(FilterParameters());
    EXPECT_EQ(host.parameterBytes(), defaults);
    float strength;
    std::memcpy(&strength, defaults.data(), 4);
    EXPECT_EQ(strength, 1.0f);
    EXPECT_EQ(defaults[12], 2); // skin type
    EXPECT_EQ(std::vector<unsigned char>(defaults.begin() + 16, defaults.end()),
              std::vector<unsigned char>(4, 0));

    // The parameters selector asks for the dialog and changes nothing else.
    ASSERT_EQ(host.call(filterSelectorParameters), resultNoError);
    FilterParameters expected;
    expected.showDialog = 1;
    EXPECT_EQ(host.parameterBytes(), bytesOf(expected));

    // A handle the host kept is left as it is.
    FilterParameters kept;
    kept.strength = 0.5f;
    kept.reserved = 9;
    host.setParameterBytes(bytesOf(kept));
    ASSERT_EQ(host.call(filterSelectorPrepare), resultNoError);
    EXPECT_EQ(host.parameterBytes(), bytesOf(kept));
}

// A handle shorter than the settings (an older layout's, or empty) could
// never be read: every start failed with "out of memory" for the rest of
// the session. The prepare replaces it by one with the defaults; one long
// enough is kept.
TEST_F(FilterEntry, AParametersHandleTooShortIsReplacedByTheDefaults)
{
    FilterParameters kept;
    kept.strength = 0.5f;
    for (const size_t size : {size_t(0), size_t(16), size_t(19), size_t(20), size_t(24)}) {
        SCOPED_TRACE(size);
        TestDocument document = refusedDocument();
        FilterHost host(entry, document, HostSetup());
        std::vector<unsigned char> bytes = bytesOf(kept);
        bytes.resize(size, 0);
        host.setParameterBytes(bytes);
        ASSERT_EQ(host.call(filterSelectorPrepare), resultNoError);
        std::vector<unsigned char> expected = size >= 20 ? bytes : bytesOf(FilterParameters());
        EXPECT_EQ(host.parameterBytes(), expected);
        EXPECT_EQ(host.call(filterSelectorStart), resultBadArea) << "the refused document's code, not out of memory";
        filter_test::expectNothingHeld(host);
    }
}

TEST_F(FilterEntry, WithoutAParametersHandleNothingRuns)
{
    TestDocument document = filter_test::flatDocument(8, 100);
    HostSetup setup;
    setup.nullHandles = true;
    setup.continueAfterError = true;
    FilterHost host(entry, document, setup);
    const filter_host::FlowRun run = host.runFlow(Flow::repeat);
    ASSERT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[0].result, resultOutOfMemory);
    EXPECT_EQ(run.calls[1].result, resultOutOfMemory);
    EXPECT_EQ(run.calls[2].result, resultNoError); // nothing to record
    EXPECT_EQ(host.channelReads("0"), 0);
    EXPECT_FALSE(host.recordedDescriptor.has_value());
    filter_test::expectNothingHeld(host);
}

TEST_F(FilterEntry, RecordedValuesPlayBackIntoTheSettings)
{
    TestDocument document = refusedDocument();
    HostSetup setup;
    setup.continueAfterError = true;
    FilterHost host(entry, document, setup);

    host.recordedDescriptor = descriptor("IsMB=0,IsHB=2,SenF=150,SSdF=50");
    host.runFlow(Flow::play);
    FilterParameters values = parameters(host);
    EXPECT_EQ(values.strength, 1.5f);
    EXPECT_EQ(values.warmth, 0.25f);
    EXPECT_EQ(values.resolution, 2);
    EXPECT_EQ(values.layerOption, 0);
    ASSERT_TRUE(host.recordedDescriptor.has_value());
    EXPECT_EQ(filter_host::describeDescriptor(*host.recordedDescriptor), "IsMB=false IsHB=2 SenF=150 SSdF=50");

    // Only the layer option: the rest keeps the values of the run before.
    host.recordedDescriptor = descriptor("IsMB=1");
    host.runFlow(Flow::play);
    values = parameters(host);
    EXPECT_EQ(values.layerOption, 1);
    EXPECT_EQ(values.strength, 1.5f);
    EXPECT_EQ(values.warmth, 0.25f);
    EXPECT_EQ(values.resolution, 2);

    // A recorded strength of 0 plays back as the weakest strength...
    host.recordedDescriptor = descriptor("SenF=0");
    host.runFlow(Flow::play);
    EXPECT_EQ(parameters(host).strength, 0.01f);

    // ...and a strength of 0 is recorded as the full effect.
    values = parameters(host);
    values.strength = 0.0f;
    host.setParameterBytes(bytesOf(values));
    ASSERT_EQ(host.call(filterSelectorFinish), resultNoError);
    EXPECT_EQ(filter_host::describeDescriptor(*host.recordedDescriptor), "IsMB=true IsHB=2 SenF=100 SSdF=50");

    // Values beyond their ranges are held to them.
    host.recordedDescriptor = descriptor("SenF=1e30,SSdF=-40");
    host.runFlow(Flow::play);
    values = parameters(host);
    EXPECT_EQ(values.strength, 2.0f);
    EXPECT_EQ(values.warmth, 0.0f);

    // An unknown key ends the reading: what follows it is not read.
    host.recordedDescriptor = descriptor("IsMB=0,Xtra=1,IsHB=3");
    host.runFlow(Flow::play);
    values = parameters(host);
    EXPECT_EQ(values.layerOption, 0);
    EXPECT_EQ(values.resolution, 2);
    filter_test::expectNothingHeld(host);
}

TEST_F(FilterEntry, WithoutDescriptorProceduresNothingIsPlayedOrRecorded)
{
    TestDocument document = refusedDocument();
    HostSetup setup;
    setup.noDescriptorProcs = true;
    setup.continueAfterError = true;
    FilterHost host(entry, document, setup);
    host.recordedDescriptor = descriptor("IsMB=1,SenF=150");
    host.runFlow(Flow::play);
    EXPECT_EQ(host.parameterBytes(), bytesOf(FilterParameters()));
    EXPECT_EQ(filter_host::describeDescriptor(*host.recordedDescriptor), "IsMB=true SenF=150");
}

TEST_F(FilterEntry, TheDialogIsShownOnceWhenAskedFor)
{
    // Without a display the editor window cannot open and the dialog ends as
    // if the user closed it: the not-applied path.
    testing_support::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    TestDocument document = filter_test::flatDocument(8, 100);
    const TestDocument original = document;
    FilterHost host(entry, document, HostSetup());

    const filter_host::FlowRun interactive = host.runFlow(Flow::interactive);
    ASSERT_EQ(interactive.calls.size(), 3u); // parameters, prepare, start
    EXPECT_EQ(interactive.calls[2].result, resultUserCancelled);
    EXPECT_EQ(parameters(host).showDialog, 0);
    std::string where;
    EXPECT_TRUE(filter_test::samePixels(document, original, where)) << where;

    // A play that asks for the dialog; then one that does not.
    host.recordedDescriptor = descriptor("IsMB=0,IsHB=0,SenF=100,SSdF=0");
    EXPECT_EQ(host.runFlow(Flow::play, true).result, resultUserCancelled);
    EXPECT_EQ(parameters(host).showDialog, 0);
    EXPECT_EQ(host.runFlow(Flow::play, false).result, resultNoError);
    EXPECT_EQ(host.channelWrites("0"), 1);
    filter_test::expectNothingHeld(host);
}

} // namespace
