// The resolution selector in a headless ImGui frame: clicks choose the
// portrait class, a digit held during a click switches the model revision,
// and a changed "scaleFactor" asks for a new prediction.
#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"
#include "tests/engine/headless_ui.h"
#include "utils/settings_store.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine_test::HeadlessUi;

namespace {

const char* const kSection = "Corvalle Mirevo";

class FaceSizeSelector : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::RemoveAllNotifications();
        engine.settingsSection = kSection;
        engine.downscaleBase = 100;
        engine.modelRevision = 1;
        engine.imageHandler.image.width = 6000;
        engine.imageHandler.image.height = 4000;
        engine.faceSizeEstimate = 0.2f;
        engine.SetResolution(choice);
        // The row's layout follows from the default style and font: the
        // automatic item, then three image buttons of 24 + 2 x 2 pixels.
        ui.frame([&] {
            const ImGuiStyle& style = ImGui::GetStyle();
            const float autoLeft = style.WindowPadding.x + style.ItemSpacing.x;
            const float autoWidth = 24.0f + 2.0f + ImGui::CalcTextSize(" Auto ").x + 4.0f;
            autoCentre = ImVec2(autoLeft + autoWidth / 2, style.WindowPadding.y + 14.0f);
            for (int i = 0; i < 3; ++i) {
                const float left = autoLeft + autoWidth + style.ItemSpacing.x + i * (28.0f + style.ItemSpacing.x);
                classCentres.push_back(ImVec2(left + 14.0f, style.WindowPadding.y + 14.0f));
            }
        });
    }
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    // Draws the selector in each frame of a click; the last frame's answer.
    bool clickAt(ImVec2 at)
    {
        bool answer = false;
        ui.click(at, [&] { answer = engine.RadioFaceSize(); });
        return answer;
    }
    bool drawOnce()
    {
        bool answer = false;
        ui.frame([&] { answer = engine.RadioFaceSize(); });
        return answer;
    }

    int choice = 0;
    PhotoEngine engine;
    HeadlessUi ui;
    ImVec2 autoCentre;
    std::vector<ImVec2> classCentres;
};

std::string stored(const std::string& name)
{
    std::string value;
    getFromPlist(std::string(kSection) + "_" + name, value);
    return value;
}

} // namespace

TEST_F(FaceSizeSelector, HoldingADigitWhileClickingSwitchesTheRevision)
{
    drawOnce();
    ui.setKey(GLFW_KEY_3, true);
    EXPECT_TRUE(clickAt(classCentres[1]));
    ui.setKey(GLFW_KEY_3, false);

    EXPECT_EQ(choice, 2);
    EXPECT_EQ(engine.modelRevision, 3);
    EXPECT_EQ(stored("modelrevision"), "3");
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(std::string(toasts[0].content), "Switch model to 3");
    EXPECT_EQ(std::string(toasts[0].title), "");
    EXPECT_EQ(toasts[0].dismissTime, 5000);
    // Half-length on a 6000 x 4000 photo.
    EXPECT_EQ(engine.netDownscaleK, 2);
}

TEST_F(FaceSizeSelector, ClicksChooseTheClassAndAutomaticFollowsTheEstimate)
{
    drawOnce();
    clickAt(classCentres[0]);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(engine.netDownscaleK, 5);
    clickAt(classCentres[2]);
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(engine.netDownscaleK, 1);
    clickAt(autoCentre);
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(engine.netDownscaleK, 2) << "the estimate 0.2 is half-length";

    // Without a digit held the revision stays and no toast is raised.
    EXPECT_EQ(engine.modelRevision, 1);
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
    // The choice as it was when the clicking frame began.
    EXPECT_EQ(engine.previousResolution, 3);
}

TEST_F(FaceSizeSelector, AChangedScaleSettingAsksForANewPrediction)
{
    struct Step {
        const char* stored;
        float scale;
        bool recompute;
    };
    const Step steps[] = {
        {"100", 100.0f, false},
        {"400", 400.0f, true},
        {"400", 400.0f, false},
        {"1000", 400.0f, false}, // limited to 400: no change
        {"2", 5.0f, true},
        // A text that is not a number counts as the default, in a frame.
        {"many", 100.0f, true},
    };
    choice = 1;
    for (const Step& step : steps) {
        setToReg(kSection, "scaleFactor", step.stored);
        EXPECT_EQ(drawOnce(), step.recompute) << step.stored;
        EXPECT_EQ(engine.scaleFactor, step.scale) << step.stored;
    }
    // Close-up at the default 100 %.
    EXPECT_EQ(engine.netDownscaleK, 5);
}
