// The filter run with its dialog, driven by the project's test host in this
// process: the editor window opens on the test's private display inside the
// host's start, and a person at it presses Return or the close button. What
// Return writes is compared with the same settings run without the dialog.
// The plug-in is in a bundle of its own whose retouch network answers each
// pixel's own colour, so a photo fed to it differently would show.
#include "tests/filter/host_checks.h"
#include "tests/filter/plugin_bundle.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/private_display.h"
#include "tests/support/test_models.h"
#include "tests/support/test_support.h"
#include "tests/support/window_user.h"
#include "tests/support/xdotool.h"
#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/host_descriptors.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

using filter_host::FilterHost;
using filter_host::Flow;
using filter_host::FlowRun;
using filter_host::HostSetup;
using filter_host::TestDocument;
using filter_test::parameters;

class FilterDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVALLE_REQUIRE_PRIVATE_DISPLAY();
        std::string error;
        entry = bundle.entry(error);
        ASSERT_NE(entry, nullptr) << error;
    }

    static TestDocument photo(const std::vector<unsigned char>& profile = {})
    {
        TestDocument document = filter_host::patternedDocument(filter_test::documentWidth,
                                                               filter_test::documentHeight, 8,
                                                               filter_host::ColourMode::rgb);
        document.iccProfile = profile;
        return document;
    }

    // The flow with the dialog asked for, `user` at the window.
    static FlowRun withDialog(FilterHost& host, Flow flow, const testing_support::WindowUser& user)
    {
        FlowRun run;
        testing_support::whileWindowShows([&] { run = host.runFlow(flow, true); }, user);
        return run;
    }

    // The flow without the dialog, and without a display: a dialog shown by
    // mistake ends at once as closed (-128) instead of waiting for a person.
    static FlowRun withoutDialog(FilterHost& host, Flow flow)
    {
        testing_support::ScopedEnv noDisplay("DISPLAY", std::nullopt);
        return host.runFlow(flow, false);
    }

    static std::string recorded(const FilterHost& host)
    {
        return host.recordedDescriptor ? filter_host::describeDescriptor(*host.recordedDescriptor) : "none";
    }

    static void expectEveryCallDone(const FlowRun& run, size_t calls)
    {
        EXPECT_EQ(run.calls.size(), calls);
        for (const filter_host::SelectorCall& call : run.calls)
            EXPECT_EQ(call.result, resultNoError) << filter_host::selectorName(call.selector);
    }

    filter_test::PluginBundle bundle{test_models::linearRetouchModel(0.4f, -0.3f, 0.2f, 0.05f)};
    PluginEntryProc entry = nullptr;
};

TEST_F(FilterDialog, ReturnWritesWhatTheRunWithoutTheDialogWrites)
{
    struct Case {
        std::string name;
        Flow dialogFlow;
        Flow plainFlow; // the same settings without the dialog
        std::string descriptor;
        bool descriptorProcedures;
        size_t calls;
    };
    const Case cases[] = {
        {"interactive, then repeat", Flow::interactive, Flow::repeat, "", true, 4},
        {"play asking for the dialog, then play", Flow::play, Flow::play, "IsMB=0,IsHB=0,SenF=150,SSdF=40", true, 3},
        // Only the parameters selector's show-dialog byte asks for it here:
        // the start that showed the window must clear it.
        {"interactive on a host without descriptors, then repeat", Flow::interactive, Flow::repeat, "", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSetup setup;
        setup.noDescriptorProcs = !c.descriptorProcedures;
        const TestDocument original = photo();

        TestDocument shown = original;
        FilterHost dialogHost(entry, shown, setup);
        if (!c.descriptor.empty())
            dialogHost.recordedDescriptor = filter_test::descriptor(c.descriptor);
        const FlowRun dialogRun = withDialog(dialogHost, c.dialogFlow, testing_support::pressReturnUntilEnded);
        expectEveryCallDone(dialogRun, c.calls);
        EXPECT_EQ(parameters(dialogHost).showDialog, 0);
        filter_test::expectNothingHeld(dialogHost);

        TestDocument plain = original;
        FilterHost plainHost(entry, plain, setup);
        if (!c.descriptor.empty())
            plainHost.recordedDescriptor = filter_test::descriptor(c.descriptor);
        expectEveryCallDone(withoutDialog(plainHost, c.plainFlow), 3);

        // The result is computed afresh at full resolution after Apply, from
        // the same pixels, settings, networks and device as without the
        // dialog (the preview is not reused): equal to the last bit.
        std::string where;
        EXPECT_TRUE(filter_test::samePixels(shown, plain, where)) << where;
        EXPECT_FALSE(filter_test::samePixels(shown, original, where)) << "the network changed nothing";
        EXPECT_EQ(recorded(dialogHost), recorded(plainHost));

        // The next start of the host that showed the dialog runs without it.
        const TestDocument once = shown;
        expectEveryCallDone(withoutDialog(dialogHost, Flow::repeat), 3);
        EXPECT_FALSE(filter_test::samePixels(shown, once, where)) << "the repeat wrote nothing";
    }
}

TEST_F(FilterDialog, TheCloseButtonEndsTheStartUnappliedAndWritesNothing)
{
    const TestDocument original = photo();
    TestDocument document = original;
    FilterHost host(entry, document, HostSetup());
    const FlowRun run = withDialog(host, Flow::interactive, testing_support::pressCloseButton);
    ASSERT_EQ(run.calls.size(), 3u); // parameters, prepare, start: the host stops there
    EXPECT_EQ(run.calls[2].result, resultUserCancelled);
    std::string where;
    EXPECT_TRUE(filter_test::samePixels(document, original, where)) << where;
    for (const char* channel : {"0", "1", "2", "transparency"})
        EXPECT_EQ(host.channelWrites(channel), 0) << channel;
    EXPECT_EQ(parameters(host).showDialog, 0);
    EXPECT_FALSE(host.recordedDescriptor.has_value());
    filter_test::expectNothingHeld(host);
}

// The window edits the run's settings as the user moves them; closing it
// without applying must drop those edits, or the next repeat applies and
// records what the user cancelled.
TEST_F(FilterDialog, SettingsChangedInAClosedDialogAreNotRepeated)
{
    TestDocument document = photo();
    FilterHost host(entry, document, HostSetup());
    const auto raiseStrengthThenClose = [](testing_support::x11::WindowId window, const std::atomic<bool>& ended) {
        namespace xdotool = testing_support::xdotool;
        // The Blend slider, from its middle to its right end, once the
        // window draws its controls (a drag before that goes nowhere).
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_TRUE(xdotool::drag(window, 710, 26, 1000, 26));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        testing_support::pressCloseButton(window, ended);
    };
    const FlowRun run = withDialog(host, Flow::interactive, raiseStrengthThenClose);
    ASSERT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[2].result, resultUserCancelled);

    expectEveryCallDone(withoutDialog(host, Flow::repeat), 3);
    EXPECT_EQ(recorded(host), "IsMB=false IsHB=0 SenF=100 SSdF=0");
}

// A played step that asks for the dialog hands in its recorded settings;
// cancelling the dialog must leave the filter's last settings as they were,
// not the played ones.
TEST_F(FilterDialog, ThePlayedSettingsOfACancelledDialogAreNotRepeated)
{
    TestDocument document = photo();
    FilterHost host(entry, document, HostSetup());
    host.recordedDescriptor = filter_test::descriptor("IsMB=0,IsHB=0,SenF=180,SSdF=60");
    const FlowRun run = withDialog(host, Flow::play, testing_support::pressCloseButton);
    ASSERT_EQ(run.calls.size(), 2u); // prepare, start: the host stops there
    EXPECT_EQ(run.calls[1].result, resultUserCancelled);
    EXPECT_EQ(parameters(host).strength, 1.0f);
    EXPECT_EQ(parameters(host).warmth, 0.0f);

    expectEveryCallDone(withoutDialog(host, Flow::repeat), 3);
    EXPECT_EQ(recorded(host), "IsMB=false IsHB=0 SenF=100 SSdF=0");
}

// The engine says in the debug log which profile it was handed: the window
// does no colour management, so nothing else shows it.
TEST_F(FilterDialog, TheDocumentsProfileReachesTheEngineOnlyWithTheDialog)
{
    setToReg("AILayers", "logging", "1");
    const std::string log = tempLogPath("ailayers.log");
    auto logAfter = [&](size_t from) { return testing_support::readFile(log).substr(from); };

    const std::vector<unsigned char> srgb = testing_support::srgbProfileBytes();
    const std::string garbageText(600, 'x');
    const std::vector<unsigned char> garbage(garbageText.begin(), garbageText.end());
    struct Case {
        std::string name;
        std::vector<unsigned char> profile;
        std::string line;
    };
    const Case cases[] = {
        {"a valid profile", srgb, "ICC profile kept: \"sRGB built-in\", " + std::to_string(srgb.size()) + " bytes"},
        {"bytes that are no profile", garbage,
         "ICC profile refused: 600 bytes that are not a valid profile; sRGB assumed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDocument original = photo(c.profile);

        TestDocument shown = original;
        FilterHost dialogHost(entry, shown, HostSetup());
        const size_t before = testing_support::readFile(log).size();
        expectEveryCallDone(withDialog(dialogHost, Flow::interactive, testing_support::pressReturnUntilEnded), 4);
        const std::string dialogLog = logAfter(before);
        EXPECT_NE(dialogLog.find(c.line), std::string::npos) << dialogLog;

        TestDocument plain = original;
        FilterHost plainHost(entry, plain, HostSetup());
        const size_t beforePlain = testing_support::readFile(log).size();
        expectEveryCallDone(withoutDialog(plainHost, Flow::repeat), 3);
        const std::string plainLog = logAfter(beforePlain);
        EXPECT_EQ(plainLog.find("ICC profile"), std::string::npos) << plainLog;

        // A refused profile harms nothing: the run writes what it writes
        // without the dialog.
        std::string where;
        EXPECT_TRUE(filter_test::samePixels(shown, plain, where)) << where;
    }
}

} // namespace
