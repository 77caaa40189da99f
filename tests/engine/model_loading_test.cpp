// Model loading from the (test) bundle: the facades, the device check, the
// 1000-byte rule, parse failures, the one-time load of the retouch network
// and the settings it reads.
#include "AILayers/AILayers.h"
#include "engine/ImGuiToast.h"
#include "product/PhotoCreator.h"
#include "tests/engine/bundle_models.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine_test::BundleModel;

namespace {

// The settings section these tests write with setToReg and read back through stored().
const char* const kSection = "Corvalle Mirevo";
// Title expected on the error toasts and on errorTitle; the device-reset toast has an empty title
// instead.
const char* const kErrorTitle = "Corvalle Mirevo Error";

// Reads a stored setting as text, keyed by the section, an underscore and the name, so a test can
// check what the engine wrote back.
std::string stored(const std::string& section, const std::string& name)
{
    std::string value;
    getFromPlist(section + "_" + name, value);
    return value;
}

// Returns the notifications shown so far as a vector, so a test can count them and index them in
// the order they were raised.
std::vector<ImGuiToast> toasts()
{
    return ImGui::NotificationsSnapshot();
}

// Each test begins and ends with no notifications, so every toast it counts came from its own
// calls; the two networks are written to the bundle when the fixture is built.
class ModelLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::RemoveAllNotifications();
        // A fatal failure here stops the test before its body runs, so no test works with a
        // network that was never written.
        ASSERT_TRUE(retouch.written() && faceSize.written());
    }
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    // Members are initialised before SetUp runs, so its written() check sees both networks.
    BundleModel retouch{"retouch", engine_test::linearRetouchModel(0.5f, 0.25f, 0.125f, 0.0f)};
    BundleModel faceSize{"facesize", engine_test::constantFaceSizeModel(0.3f)};
};

} // namespace

TEST_F(ModelLoading, BothNetworksLoadOnceAsTheHostsLoadThem)
{
    PhotoCreator engine(false);
    engine.modelNames = {retouch.name(), faceSize.name()};
    // InitAILayers makes one layer per model name, which the size check on the next line relies
    // on.
    engine.InitAILayers(ModelSystem::OpenCL);
    ASSERT_EQ(engine.aiLayers.size(), 2u);
    ASSERT_TRUE(engine.LoadModelSystem(ModelSystem::OpenCL));
    EXPECT_EQ(std::string(engine.buildText), "AI000Mac000000");
    ASSERT_EQ(engine.modelBytes.size(), 2u);
    // LoadModelSystem loads only the face-size network at index 1 and leaves index 0 for
    // LoadModel.
    EXPECT_TRUE(engine.modelBytes[0].empty()) << "the retouch network's place, filled by LoadModel";
    EXPECT_GE(engine.modelBytes[1].size(), 1000u);
    EXPECT_TRUE(engine.aiLayers[1]->modelLoaded());
    EXPECT_TRUE(engine.modelThread.joinable());

    // -1 before the retouch network is first loaded and 0 once a load succeeds; a failed load
    // leaves it nonzero, as the short-resource test shows.
    EXPECT_EQ(engine.modelLoadPending, -1);
    ASSERT_TRUE(engine.LoadModel(ModelSystem::OpenCL, false));
    EXPECT_EQ(engine.modelLoadPending, 0);
    EXPECT_TRUE(engine.aiLayers[0]->modelLoaded());
    EXPECT_EQ(engine.onlineModel, 1);
    EXPECT_EQ(engine.modelRevision, 1);
    // Defaults are written back at the first load.
    EXPECT_EQ(stored(kSection, "onlinemodel"), "1");
    EXPECT_EQ(stored(kSection, "modelrevision"), "1");

    // Loaded: a reload changes nothing, the network keeps its bytes.
    const unsigned char* bytes = engine.modelBytes[0].data();
    // Set first so the test can tell that the refused reload does not clear it.
    engine.processed = true;
    EXPECT_FALSE(engine.LoadModel(ModelSystem::OpenCL, true));
    EXPECT_EQ(engine.modelBytes[0].data(), bytes);
    EXPECT_TRUE(engine.processed.load());
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ModelLoading, AStoredDeviceOutsideTheDevicesIsReset)
{
    // PoCL's default is one device: index 1 is one too many, and no index
    // is below 0 (a damaged setting would otherwise fail every load).
    for (const char* index : {"0", "1", "-1"}) {
        ImGui::RemoveAllNotifications();
        setToReg(kSection, "ailayersFlags", index);
        PhotoCreator engine(false);
        ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name())) << index;
        const std::vector<ImGuiToast> shown = toasts();
        if (std::string(index) == "0") {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(std::string(shown[0].content), "Selected OpenCL device number higher than number of available "
                                                 "devices. Reseting to the first device.");
        EXPECT_EQ(std::string(shown[0].title), "");
        // Ten thousand here, against 36000000 on the error toasts.
        EXPECT_EQ(shown[0].dismissTime, 10000);
        EXPECT_EQ(stored(kSection, "ailayersFlags"), "0");
    }
}

TEST_F(ModelLoading, AShortRetouchResourceGivesBothToastsAndFalse)
{
    // 999 bytes, one below the 1000-byte rule, so the load fails even though the bytes are still
    // copied into modelBytes.
    BundleModel shortModel("short", std::string(999, 'x'));
    PhotoCreator engine(false);
    engine.modelNames = {shortModel.name(), faceSize.name()};
    engine.InitAILayers(ModelSystem::OpenCL);
    ASSERT_TRUE(engine.LoadModelSystem(ModelSystem::OpenCL));
    EXPECT_FALSE(engine.LoadModel(ModelSystem::OpenCL, false));
    EXPECT_EQ(engine.modelBytes[0].size(), 999u) << "short bytes are still handed over";
    EXPECT_NE(engine.modelLoadPending, 0) << "the next call tries again";

    const std::vector<ImGuiToast> shown = toasts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::string(shown[0].content), "Failed to load model " + shortModel.name() + "!Can't continue.");
    EXPECT_EQ(std::string(shown[0].title), kErrorTitle);
    EXPECT_EQ(shown[0].dismissTime, 36000000);
    const std::string parse = "Failed to parse model " + shortModel.name() + "!Can't continue.\n";
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the parse text and allows the facade's detail after it.
    EXPECT_EQ(std::string(shown[1].content).rfind(parse, 0), 0u) << shown[1].content;
    EXPECT_GT(std::string(shown[1].content).size(), parse.size()) << "the facade's text follows";
    EXPECT_EQ(std::string(shown[1].title), kErrorTitle);
}

TEST_F(ModelLoading, AMissingRetouchResourceIsReported)
{
    PhotoCreator engine(false);
    engine.modelNames = {"no_such_network", faceSize.name()};
    engine.InitAILayers(ModelSystem::OpenCL);
    ASSERT_TRUE(engine.LoadModelSystem(ModelSystem::OpenCL));
    EXPECT_FALSE(engine.LoadModel(ModelSystem::OpenCL, false));
    const std::vector<ImGuiToast> shown = toasts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::string(shown[0].content), "Failed to load model no_such_network!Can't continue.");
    EXPECT_EQ(std::string(shown[1].content), "Failed to load model no_such_network from resources");
    EXPECT_EQ(std::string(shown[1].title), kErrorTitle);
}

TEST_F(ModelLoading, AFaceSizeNetworkThatDoesNotParseStopsTheHost)
{
    // 2000 bytes pass the length rule, so the failure comes from parsing, and it happens in
    // LoadModelSystem because this is the face-size slot.
    BundleModel garbage("garbage", std::string(2000, '\x7f'));
    PhotoCreator engine(false);
    engine.modelNames = {retouch.name(), garbage.name()};
    engine.InitAILayers(ModelSystem::OpenCL);
    EXPECT_FALSE(engine.LoadModelSystem(ModelSystem::OpenCL));
    const std::string message = "Failed to parse model " + garbage.name() + "!Can't continue.\n";
    EXPECT_EQ(engine.errorText.rfind(message, 0), 0u) << engine.errorText;
    EXPECT_EQ(engine.errorTitle, kErrorTitle);
    // The message already went out as a toast, so errorFlag stays false.
    EXPECT_FALSE(engine.errorFlag) << "shown as a toast already";
    const std::vector<ImGuiToast> shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::string(shown[0].content), engine.errorText);
}

TEST_F(ModelLoading, SettingsThatAreNotNumbersNeverThrowOutOfAHostCall)
{
    // None of these values is a number, yet loading still succeeds and both values fall back to 1.
    setToReg(kSection, "ailayersFlags", "first");
    setToReg(kSection, "modelrevision", "latest");
    setToReg(kSection, "onlinemodel", "yes");
    PhotoCreator engine(false);
    ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
    EXPECT_EQ(engine.modelRevision, 1);
    EXPECT_EQ(engine.onlineModel, 1);
}

TEST_F(ModelLoading, TheStoredRevisionIsRaisedOnlyInLiveMode)
{
    // With live mode off, a stored revision of 0 is kept and stays stored as "0"; only the live
    // engine raises it to 1 and writes that back.
    setToReg(kSection, "modelrevision", "0");
    {
        PhotoCreator engine(false);
        ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
        EXPECT_EQ(engine.modelRevision, 0);
        EXPECT_EQ(stored(kSection, "modelrevision"), "0");
    }
    PhotoCreator live(false);
    live.liveMode = true;
    ASSERT_TRUE(engine_test::loadNetworks(live, retouch.name(), faceSize.name()));
    EXPECT_EQ(live.modelRevision, 1);
    EXPECT_EQ(stored(kSection, "modelrevision"), "1");
}

TEST(ModelLoadingWithoutFacades, NoModelNamesLoadNothing)
{
    // A bare PhotoEngine has no model names, so it has no layers, both loads return false and no
    // error text is set.
    PhotoEngine engine;
    engine.InitAILayers(ModelSystem::OpenCL);
    EXPECT_TRUE(engine.aiLayers.empty());
    EXPECT_FALSE(engine.LoadModelSystem(ModelSystem::OpenCL));
    EXPECT_FALSE(engine.LoadModel(ModelSystem::OpenCL, false));
    EXPECT_TRUE(engine.errorText.empty());
}
