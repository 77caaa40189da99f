// The About button and its text: the engine, model and GPU lines with and
// without networks, the settings shown as stored, and the toast of a minute
// that replaces every other.
#include "engine/ImGuiToast.h"
#include "product/PhotoCreator.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/headless_ui.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kSection = "Corvalle Mirevo";

class About : public ::testing::Test {
protected:
    void SetUp() override { ImGui::RemoveAllNotifications(); }
    void TearDown() override { ImGui::RemoveAllNotifications(); }
    PhotoCreator engine{true};
};

TEST_F(About, WithoutNetworksTheEngineAndModelLinesSayNoData)
{
    // A section of its own: nothing was ever stored there.
    engine.settingsSection = "About without settings";
    EXPECT_EQ(engine.GetAboutMessage(),
              "No data\n\nModel memory: <0> (No data)\nGUI GPU disable <>\nGPU device index <>\n");
    // Read as text and stored empty, as every setting read with a default.
    EXPECT_EQ(getFromReg(engine.settingsSection, "DISABLE_GPU", "unset"), "");
}

TEST_F(About, TheGpuLinesShowTheStoredSettings)
{
    setToReg(kSection, "DISABLE_GPU", "1");
    setToReg(kSection, "ailayersFlags", "2");
    const std::string text = engine.GetAboutMessage();
    const std::string end = "GUI GPU disable <1>\nGPU device index <2>\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(About, WithNetworksTheDeviceAndTheModelAreDescribed)
{
    engine_test::BundleModel retouch{"retouch", engine_test::linearRetouchModel(0.2f, 0.1f, -0.3f, 0.05f)};
    engine_test::BundleModel faceSize{"facesize", engine_test::constantFaceSizeModel(0.2f)};
    ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
    const std::string text = engine.GetAboutMessage();
    EXPECT_EQ(text.rfind("No data", 0), std::string::npos) << text;
    const std::string model =
        "\n\nModel memory: <" + std::to_string(engine.modelBytes[0].size()) + "> (Model version: ";
    EXPECT_NE(text.find(model), std::string::npos) << text;
}

TEST_F(About, TheButtonShowsTheTextAloneForAMinute)
{
    for (int i = 0; i < 3; ++i)
        engine.SetToast(36000000, ("pending " + std::to_string(i)).c_str(), "");
    engine_test::HeadlessUi ui;
    ImVec2 button;
    const auto draw = [&] {
        engine.LoginDialog();
        button = engine_test::HeadlessUi::lastItemCentre();
    };
    ui.frame(draw);
    ui.click(button, draw);

    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_STREQ(toasts[0].title, "About this software");
    EXPECT_EQ(toasts[0].dismissTime, 60000);
    EXPECT_EQ(std::string(toasts[0].content),
              "Corvalle Mirevo v.1.019\nDevice used:\n" + engine.GetAboutMessage());
}

} // namespace
