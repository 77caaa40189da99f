// Toasts drawn in a headless Dear ImGui context (no backend) with a clock the
// test moves by hand.
#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cfloat>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int64_t> fakeNow{0};
int64_t fakeClock()
{
    return fakeNow.load();
}

constexpr int64_t kMs = 1000000;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Toasts stack up from (width / 2 + 20, height - 29 - 20).
constexpr float kBottom = float(kHeight - 29 - 20);
constexpr float kCentreX = kWidth * 0.5f + 20.0f;

class Toasts : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(float(kWidth), float(kHeight));
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        fakeNow = 1000 * kMs;
        ImGui::SetToastClock(&fakeClock);
        ImGui::RemoveAllNotifications();
    }

    void TearDown() override
    {
        ImGui::RemoveAllNotifications();
        ImGui::SetToastClock(nullptr);
        ImGui::DestroyContext(context);
    }

    // One frame; the mouse is pressed at `click` when given.
    void frame(ImVec2 click = ImVec2(-FLT_MAX, -FLT_MAX)) { draw(click, click.x != -FLT_MAX, 0.0f); }

    // One frame with the mouse resting at `at` and its wheel turned down.
    void wheelDown(ImVec2 at) { draw(at, false, -5.0f); }

    void draw(ImVec2 mouse, bool pressed, float wheel)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = pressed;
        io.MouseWheel = wheel;
        ImGui::NewFrame();
        ImGui::RenderNotifications(int(io.DisplaySize.x), int(io.DisplaySize.y));
        ImGui::Render();
    }

    // The window of the n-th toast drawn in the last frame, or null.
    static ImGuiWindow* drawn(int n)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(("##TOAST" + std::to_string(n)).c_str());
        return window && window->Active ? window : nullptr;
    }

    void advance(int64_t milliseconds) { fakeNow += milliseconds * kMs; }

    PhotoEngine engine;
    ImGuiContext* context = nullptr;
};

} // namespace

TEST_F(Toasts, TextsAreCopiedAsTheyAreAndCut)
{
    engine.SetToast(5000, "100%d done %s %n", "%s title");
    const std::string longText(5000, 'x');
    engine.SetToast(5000, longText.c_str(), longText.c_str());
    engine.SetToast(5000, nullptr, nullptr);

    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_STREQ(toasts[0].content, "100%d done %s %n");
    EXPECT_STREQ(toasts[0].title, "%s title");
    EXPECT_EQ(toasts[0].kind, 0);
    EXPECT_EQ(toasts[0].dismissTime, 5000);
    EXPECT_EQ(toasts[0].creationTime, 1000 * kMs);
    EXPECT_EQ(std::strlen(toasts[1].content), 4095u);
    EXPECT_EQ(std::strlen(toasts[1].title), 4095u);
    EXPECT_EQ(std::string(toasts[1].content), longText.substr(0, 4095));
    EXPECT_STREQ(toasts[2].content, "");
    EXPECT_STREQ(toasts[2].title, "");
}

// A text of two-byte characters (a Cyrillic file name, say) cut to what a
// toast holds ends with a whole character, never half of one.
TEST_F(Toasts, ATextCutShortEndsWithAWholeCharacter)
{
    std::string cyrillic;
    for (int i = 0; i < 2500; ++i)
        cyrillic += "\xD1\x91"; // ё
    engine.SetToast(5000, cyrillic.c_str(), ("a" + cyrillic).c_str());
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(std::string(toasts[0].content), cyrillic.substr(0, 4094));
    EXPECT_EQ(std::string(toasts[0].title), "a" + cyrillic.substr(0, 4094));
}

TEST_F(Toasts, FormatCharactersAreDrawnLiterally)
{
    const char* text = "%d%d%d%s%s%s";
    engine.SetToast(5000, text, "");
    frame();
    frame();
    ImGuiWindow* window = drawn(0);
    ASSERT_NE(window, nullptr);
    // Exactly the literal text, one line: no formatting, no title, no separator.
    const ImVec2 textSize = ImGui::CalcTextSize(text);
    EXPECT_FLOAT_EQ(window->ContentSize.x, textSize.x);
    EXPECT_FLOAT_EQ(window->ContentSize.y, textSize.y);
}

TEST_F(Toasts, OpacityFollowsTheToastsAge)
{
    struct Case {
        int64_t elapsed;
        float opacity;
        bool expired;
    };
    const Case cases[] = {
        {0, 0.0f, false},    {75, 0.4f, false},    {150, 0.8f, false},  {151, 0.8f, false},
        {1000, 0.8f, false}, {5150, 0.8f, false},  {5225, 0.4f, false}, {5300, 0.0f, false},
        {5301, 0.0f, true},
    };
    for (const Case& c : cases) {
        if (!c.expired) {
            EXPECT_NEAR(ImGui::ToastOpacity(c.elapsed, 5000), c.opacity, 1e-5f) << c.elapsed << " ms";
        }
        EXPECT_EQ(ImGui::ToastExpired(c.elapsed, 5000), c.expired) << c.elapsed << " ms";
    }
}

TEST_F(Toasts, RemovedInTheFirstFrameAfterItsTime)
{
    engine.SetToast(5000, "saved", "");
    advance(5300);
    frame();
    EXPECT_EQ(ImGui::NotificationsSnapshot().size(), 1u);
    EXPECT_NE(drawn(0), nullptr);
    advance(1);
    frame();
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
    EXPECT_EQ(drawn(0), nullptr);
}

TEST_F(Toasts, StackUpwardsOldestLowestAndCloseTheGapWhenOneExpires)
{
    engine.SetToast(1000, "first toast", "Title A");
    engine.SetToast(60000, "second toast", "Title B");
    engine.SetToast(60000, "third toast", "Title C");
    frame();
    frame();
    ImGuiWindow* windows[3] = {drawn(0), drawn(1), drawn(2)};
    for (ImGuiWindow* window : windows)
        ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(windows[0]->Pos.y + windows[0]->Size.y, kBottom);
    // ImGui snaps window positions to whole pixels.
    EXPECT_NEAR(windows[0]->Pos.x + windows[0]->Size.x * 0.5f, kCentreX, 1.0f);
    EXPECT_FLOAT_EQ(windows[1]->Pos.y + windows[1]->Size.y, windows[0]->Pos.y - 10.0f);
    EXPECT_FLOAT_EQ(windows[2]->Pos.y + windows[2]->Size.y, windows[1]->Pos.y - 10.0f);

    // The lowest expires: in that very frame the other two are drawn, moved down.
    advance(1301);
    frame();
    const std::vector<ImGuiToast> left = ImGui::NotificationsSnapshot();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_STREQ(left[0].content, "second toast");
    ASSERT_NE(drawn(0), nullptr);
    ASSERT_NE(drawn(1), nullptr);
    EXPECT_EQ(drawn(2), nullptr);
    EXPECT_FLOAT_EQ(drawn(0)->Pos.y + drawn(0)->Size.y, kBottom);
}

// A stack taller than the window drew its newest toast above the window's
// top: a "Photo saved" after a run of failures was not seen. The oldest are
// left out instead, and come back once the newer ones are gone.
TEST_F(Toasts, AStackTallerThanTheWindowKeepsTheNewestInView)
{
    for (int i = 0; i < 20; ++i)
        engine.SetToast(30000, ("Saving failed! " + std::to_string(i)).c_str(), "Corvalle Mirevo Error");
    engine.SetToast(5000, "Photo saved\nto /photos/Retouched/portrait_retouched.jpg", "Corvalle Mirevo");
    // Heights are known once drawn, windows fit their toasts a frame later.
    for (int i = 0; i < 5; ++i)
        frame();
    int shown = 0;
    while (drawn(shown))
        ++shown;
    ASSERT_GT(shown, 1);
    EXPECT_LT(shown, 21) << "twenty-one toasts do not fit in 800 pixels";
    for (int n = 0; n < shown; ++n) {
        SCOPED_TRACE(n);
        EXPECT_GE(drawn(n)->Pos.y, 0.0f);
        EXPECT_LE(drawn(n)->Pos.y + drawn(n)->Size.y, kBottom + 0.5f);
    }
    // The newest is the highest drawn: the "Photo saved" toast, a line taller.
    EXPECT_GT(drawn(shown - 1)->Size.y, drawn(0)->Size.y);
    EXPECT_EQ(ImGui::NotificationsSnapshot().size(), 21u) << "the others stay listed";

    // Once it has gone, the older ones fill the room again.
    advance(5400);
    frame();
    frame();
    int shownAfter = 0;
    while (drawn(shownAfter))
        ++shownAfter;
    EXPECT_GE(shownAfter, shown - 1);
    EXPECT_GE(drawn(shownAfter - 1)->Pos.y, 0.0f);
}

TEST_F(Toasts, AClickRemovesThatToastOnly)
{
    engine.SetToast(36000000, "lower message", "Lower");
    engine.SetToast(36000000, "upper message", "Upper");
    frame();
    frame();
    ImGuiWindow* upper = drawn(1);
    ASSERT_NE(upper, nullptr);
    const ImVec2 onTitle(upper->Pos.x + upper->WindowPadding.x + 2.0f, upper->Pos.y + upper->WindowPadding.y + 2.0f);
    frame(onTitle);

    const std::vector<ImGuiToast> left = ImGui::NotificationsSnapshot();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0].title, "Lower");
    frame();
    ASSERT_NE(drawn(0), nullptr);
    EXPECT_EQ(drawn(1), nullptr);
    EXPECT_FLOAT_EQ(drawn(0)->Pos.y + drawn(0)->Size.y, kBottom);
}

TEST_F(Toasts, ClickingTheContentRemovesItToo)
{
    engine.SetToast(36000000, "only a message", "");
    frame();
    frame();
    ImGuiWindow* window = drawn(0);
    ASSERT_NE(window, nullptr);
    frame(ImVec2(window->Pos.x + window->Size.x * 0.5f, window->Pos.y + window->Size.y * 0.5f));
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
}

TEST_F(Toasts, RaisedFromAnotherThreadWhileFramesAreDrawn)
{
    std::thread raiser([this] {
        for (int i = 0; i < 50; ++i)
            engine.SetToast(60000, ("background " + std::to_string(i)).c_str(), "");
    });
    for (int i = 0; i < 50; ++i)
        frame();
    raiser.join();
    EXPECT_EQ(ImGui::NotificationsSnapshot().size(), 50u);
    ImGui::RemoveAllNotifications();
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
}

// A toast taller than the window (a list's summary of long names, a path
// thousands of characters deep, many lines) was pinned by its foot and drawn
// whole: its title ran above the window's top and its last lines below the
// room, with no way to scroll to them. It now keeps to the room above its
// foot, title in view, and its text scrolls to the last line; an older toast
// gives it the room.
TEST_F(Toasts, AToastTallerThanTheWindowKeepsToItAndItsTextScrolls)
{
    std::string summary = "These photos could not be processed:";
    for (int i = 2; i <= 10; ++i)
        summary += "\nIMG_20240612_183245_HDR_portrait_final_final_v3_edited_by_anna (copy " + std::to_string(i) +
                   ").gif: GIF is not among the formats written; the formats written are PNG (.png), JPEG (.jpg), "
                   "TIFF (.tif), BMP (.bmp), TARGA (.tga), PPM (.ppm), WebP (.webp), JP2 (.jp2), J2K (.j2k)";
    std::string lines;
    for (int i = 0; i < 120; ++i)
        lines += "line " + std::to_string(i) + "\n";
    const std::string deepPath = "The retouched photo was saved to /" + std::string(4000, 'd');
    struct Case {
        const char* name;
        std::string content;
        bool olderBelow;
    };
    const Case cases[] = {
        {"summary of long names", summary, false},
        {"a path of 4000 characters", deepPath, false},
        {"many short lines", lines, false},
        {"many short lines over an older toast", lines, true},
    };
    // The editor's 22-pixel font, from the default 13-pixel one.
    ImGui::GetIO().FontGlobalScale = 22.0f / 13.0f;
    for (const ImVec2 display : {ImVec2(1280.0f, 800.0f), ImVec2(960.0f, 640.0f)}) {
        ImGui::GetIO().DisplaySize = display;
        const float bottom = display.y - 29.0f - 20.0f;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(display.x)) + " x " +
                         std::to_string(int(display.y)));
            ImGui::RemoveAllNotifications();
            if (c.olderBelow)
                engine.SetToast(60000, "an older message", "Older");
            engine.SetToast(60000, c.content.c_str(), "Corvalle Mirevo Error");
            for (int i = 0; i < 5; ++i)
                frame();
            int shown = 0;
            while (drawn(shown))
                ++shown;
            ASSERT_EQ(shown, 1) << "the older toast makes room";
            ImGuiWindow* toast = drawn(0);
            EXPECT_GE(toast->Pos.y, 0.0f);
            EXPECT_LE(toast->Pos.y + toast->Size.y, bottom + 0.5f);

            ASSERT_EQ(toast->DC.ChildWindows.Size, 1) << "the text is in a region of its own";
            ImGuiWindow* text = toast->DC.ChildWindows[0];
            EXPECT_GT(text->Pos.y, toast->Pos.y + ImGui::GetTextLineHeight()) << "the title stays above it";
            EXPECT_LE(text->Pos.y + text->Size.y, toast->Pos.y + toast->Size.y);
            EXPECT_GT(text->ScrollMax.y, 0.0f);
            for (int i = 0; i < 200 && text->Scroll.y < text->ScrollMax.y; ++i)
                wheelDown(ImVec2(text->Pos.x + text->Size.x * 0.5f, text->Pos.y + text->Size.y * 0.5f));
            frame();
            EXPECT_FLOAT_EQ(text->Scroll.y, text->ScrollMax.y);
            EXPECT_LE(text->ContentSize.y - text->Scroll.y, text->InnerRect.GetHeight() + 0.5f)
                << "the last line is in view";
            EXPECT_EQ(ImGui::NotificationsSnapshot().size(), c.olderBelow ? 2u : 1u) << "scrolling is no click";
        }
    }
}
