// The product's engine without networks: its names and values, the warmth
// slider and the "Preview" button in a headless frame, the per-photo buffers
// with the GPU preview kernels and the "DISABLE_GPU" setting.
#include "engine/ImGuiToast.h"
#include "product/PhotoCreator.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/test_images.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

using engine_test::HeadlessUi;
using testing_support::ScopedEnv;

namespace {

// The settings section that the engine reads and writes; it equals settingsSection as checked
// below.
const char* const kSection = "Corvalle Mirevo";

// Reads back one stored setting under the key section + "_" + name, as written by
// setToReg(section, name, ...).
std::string stored(const std::string& name)
{
    std::string value;
    getFromPlist(std::string(kSection) + "_" + name, value);
    return value;
}

// Counts the redraws the controls ask for, with the overlay choice of each.
class CountingCreator : public PhotoCreator {
public:
    // false builds the hosted engine (standaloneMode false).
    CountingCreator() : PhotoCreator(false) {}
    // Records each redraw instead of rendering. showMask is copied at call time, so each entry
    // keeps the overlay choice of that moment.
    void UpdateImage(bool display, ProgressCallback, bool force) override
    {
        redraws.push_back({display, force, showMask});
    }
    struct Redraw {
        bool display, force, overlay;
    };
    std::vector<Redraw> redraws;
};

} // namespace

TEST(PhotoCreator, TheProductsNamesModelsAndValues)
{
    // The constructor flag sets only standaloneMode among the values checked; every other checked
    // value is the same for both engines.
    PhotoCreator hosted(false);
    PhotoCreator standalone(true);
    EXPECT_FALSE(hosted.standaloneMode);
    EXPECT_TRUE(standalone.standaloneMode);
    for (const PhotoCreator* engine : {&hosted, &standalone}) {
        EXPECT_EQ(engine->productTitle, "Corvalle Mirevo");
        EXPECT_EQ(engine->displayName, "Corvalle Mirevo");
        EXPECT_EQ(engine->settingsSection, "Corvalle Mirevo");
        EXPECT_EQ(engine->modelNames, (std::vector<std::string>{"segmentationMirevo", "regression_facesize"}));
        EXPECT_EQ(engine->layerName, "Soft Light Layer");
        EXPECT_EQ(engine->alphaName, "Blend");
        EXPECT_EQ(engine->secondAlphaName, "Warmth");
        EXPECT_EQ(engine->alphaMax, 200.0f);
        EXPECT_EQ(engine->secondAlphaMax, 100.0f);
        EXPECT_EQ(engine->downscaleBase, 100);
        EXPECT_EQ(engine->secondAlphaSlider, 0.0f);
        EXPECT_EQ(engine->openCLKernel, nullptr);
        // Until SetSecondAlpha binds an outside float, the warmth reference points at the engine's
        // own field.
        EXPECT_EQ(engine->secondAlphaRef, &engine->ownSecondAlpha);
    }
    // The settings JSON of a fresh engine, before any slider is moved.
    EXPECT_EQ(hosted.GetSettingsInJson(), R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})");
}

TEST(PhotoCreator, WarmthIsBoundAndShownAsTwoHundredTimesItsValue)
{
    CountingCreator engine;
    float warmth = 0.25f;
    // Binding also sets the slider to 200 times the value: 0.25 gives 50.
    engine.SetSecondAlpha(warmth);
    EXPECT_EQ(engine.secondAlphaSlider, 50.0f);
    EXPECT_EQ(engine.secondAlphaRef, &warmth);

    // A press in the middle of the slider alone puts it at 50 of 100.
    float other = 0.0f;
    // Rebinding to a value of 0; the slider press below must write 50 / 200 = 0.25 into it.
    engine.SetSecondAlpha(other);
    HeadlessUi ui;
    ImVec2 middle;
    // The first frame only lays out the slider, to measure its centre from the window padding, the
    // item width and the frame height.
    ui.frame([&] {
        engine.PutSecondSlider();
        const ImGuiStyle& style = ImGui::GetStyle();
        const float width = ImGui::CalcItemWidth();
        middle = ImVec2(style.WindowPadding.x + width / 2, style.WindowPadding.y + ImGui::GetFrameHeight() / 2);
    });
    // One hover frame before the press, so the press lands on a hovered slider.
    ui.setMouse(middle);
    ui.frame([&] { engine.PutSecondSlider(); });
    ui.setMouseDown(true);
    ui.frame([&] { engine.PutSecondSlider(); });
    ui.frame([&] { engine.PutSecondSlider(); }); // held still: no new value
    ui.setMouseDown(false);
    ui.frame([&] { engine.PutSecondSlider(); });

    EXPECT_EQ(engine.secondAlphaSlider, 50.0f);
    EXPECT_EQ(other, 0.25f);
    // The press changes the value once, and holding still and releasing change nothing. So exactly
    // one display redraw is asked for, unforced.
    ASSERT_EQ(engine.redraws.size(), 1u) << "one redraw per change of the value";
    EXPECT_TRUE(engine.redraws[0].display);
    EXPECT_FALSE(engine.redraws[0].force);
}

// As the strength: Enter keeps the typed value within the range, Escape
// puts back the one from before the typing, on the slider and in the bound
// value alike.
TEST(PhotoCreator, AWarmthTypedIntoTheSliderStaysInItsRange)
{
    struct Case {
        const char* typed;
        int key;
        float slider;
    };
    // 5000 and -5 clamp to the ends; "nan" keeps the previous 20 (0.1 x 200); "-0" must come out
    // as +0, checked by signbit below; Escape restores the 20 from before the typing.
    const Case cases[] = {{"40", GLFW_KEY_ENTER, 40.0f}, {"5000", GLFW_KEY_ENTER, 100.0f},
                          {"-5", GLFW_KEY_ENTER, 0.0f},  {"nan", GLFW_KEY_ENTER, 20.0f},
                          {"-0", GLFW_KEY_ENTER, 0.0f},  {"60", GLFW_KEY_ESCAPE, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << (c.key == GLFW_KEY_ENTER ? ", Enter" : ", Escape"));
        CountingCreator engine;
        float warmth = 0.1f;
        engine.SetSecondAlpha(warmth);
        HeadlessUi ui;
        ui.useKeyboardNavigation();
        const auto slider = [&] { engine.PutSecondSlider(); };
        ImVec2 middle;
        ui.frame([&] {
            slider();
            middle = ImVec2(ImGui::GetStyle().WindowPadding.x + ImGui::CalcItemWidth() / 2,
                            ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() / 2);
        });
        // Ctrl + click turns the slider into a text field.
        ui.setCtrl(true);
        ui.click(middle, slider);
        ui.setCtrl(false);
        ui.frame(slider);
        // The typing below only makes sense once the slider has become a text field.
        ASSERT_TRUE(ImGui::GetIO().WantTextInput);
        ui.type(c.typed);
        ui.frame(slider);
        // The key is held for one frame and released, and two further frames let the text field
        // close before the checks.
        ui.setKey(c.key, true);
        ui.frame(slider);
        ui.setKey(c.key, false);
        ui.frame(slider);
        ui.frame(slider);
        EXPECT_FALSE(ImGui::GetIO().WantTextInput);
        EXPECT_EQ(engine.secondAlphaSlider, c.slider);
        EXPECT_FALSE(std::signbit(engine.secondAlphaSlider));
        // The bound value is the slider divided by 200; for example, 40 gives 0.2.
        EXPECT_EQ(warmth, c.slider / 200.0f);
    }
}

TEST(PhotoCreator, HoldingPShowsTheMaskOverlayAndReleasingRedrawsOnce)
{
    CountingCreator engine;
    HeadlessUi ui;
    const auto header = [&] { engine.PutToHeader(); };

    // A frame without P asks for no redraw.
    ui.frame(header);
    EXPECT_TRUE(engine.redraws.empty());

    // Two frames with P held: the press asks for one redraw with the overlay on, and keeping it
    // held asks for none.
    ui.setKey(GLFW_KEY_P, true);
    ui.frame(header);
    ui.frame(header);
    ASSERT_EQ(engine.redraws.size(), 1u);
    EXPECT_TRUE(engine.redraws[0].overlay);
    EXPECT_TRUE(engine.showMask);

    // Releasing P asks for exactly one more redraw, this time with the overlay off.
    ui.setKey(GLFW_KEY_P, false);
    ui.frame(header);
    ui.frame(header);
    ASSERT_EQ(engine.redraws.size(), 2u);
    EXPECT_FALSE(engine.redraws[1].overlay);
    EXPECT_FALSE(engine.showMask);
}

TEST(PhotoCreator, OnlyDisableGpuOneKeepsThePreviewKernelsOff)
{
    // Clears notifications left by earlier tests, so none carries over into this one.
    ImGui::RemoveAllNotifications();
    // The kernels reach PoCL's CPU device through the test override.
    ScopedEnv deviceType("CORVALLE_PREVIEW_DEVICE_TYPE", "cpu");
    struct Case {
        const char* setting;
        bool enabled;
    };
    // Only the exact text "1" disables the kernels; "0", empty, " 1" and "true" all leave the GPU
    // on.
    const Case cases[] = {{"1", false}, {"0", true}, {"", true}, {" 1", true}, {"true", true}};
    for (const Case& c : cases) {
        // Written before the engine is built and the photo is loaded, so this engine sees the
        // case's setting.
        setToReg(kSection, "DISABLE_GPU", c.setting);
        PhotoCreator engine(false);
        // Loading the photo creates the preview kernels; openCLKernel is null before the first
        // load.
        ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(8, 6), 8, 6, 3)) << c.setting;
        ASSERT_NE(engine.openCLKernel, nullptr);
        EXPECT_EQ(engine.openCLKernel->isEnableGPU(), c.enabled) << "'" << c.setting << "'";
        EXPECT_FALSE(engine.errorFlag) << engine.errorText;
        // The engine leaves the stored setting exactly as written.
        EXPECT_EQ(stored("DISABLE_GPU"), c.setting);

        engine.ClearImageData();
        // Clearing the photo also drops the kernels.
        EXPECT_EQ(engine.openCLKernel, nullptr) << "the kernels go with the photo";
        engine.PostClearImage(); // nothing left to release
    }
}

TEST(PhotoCreator, AKernelBuildFailureDisablesTheGpuForLaterPhotos)
{
    // PoCL has no GPU: with the default device type InitOpenCL fails.
    ScopedEnv deviceType("CORVALLE_PREVIEW_DEVICE_TYPE", std::nullopt);
    // Starts with the GPU enabled, so the build is attempted and fails.
    setToReg(kSection, "DISABLE_GPU", "0");
    PhotoCreator engine(false);
    // After the failed build, the engine falls back to the CPU. It stores DISABLE_GPU as "1",
    // keeps the message under GPU_ERROR and raises it as the error text.
    ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(8, 6), 8, 6, 3)) << "the photo still loads";
    EXPECT_FALSE(engine.openCLKernel->isEnableGPU());
    EXPECT_EQ(stored("DISABLE_GPU"), "1");
    const std::string gpuError = stored("GPU_ERROR");
    EXPECT_EQ(gpuError.rfind("Build error: ", 0), 0u) << gpuError;
    EXPECT_TRUE(engine.errorFlag);
    EXPECT_EQ(engine.errorText, "Interface OpenCL Error: " + gpuError);

    // The next photo goes straight to the CPU path and raises nothing.
    engine.ClearImageData();
    // Cleared so that the second load's error flag reflects only that load.
    engine.errorFlag = false;
    engine.errorText.clear();
    ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(8, 6), 8, 6, 3));
    EXPECT_FALSE(engine.openCLKernel->isEnableGPU());
    EXPECT_FALSE(engine.errorFlag);
}
