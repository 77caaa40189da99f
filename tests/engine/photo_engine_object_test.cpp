// The engine object: settings JSON, bindings, window-menu actions, lifetime.
#include "engine/FreeImageLibrary.h"
#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

const char* const kSection = "Corvalle Mirevo";

// Reads "<section>_<name>" from the settings store; nullopt when the key is absent, which lets
// cases expect a missing value.
std::optional<std::string> stored(const std::string& name)
{
    std::string value;
    if (!getFromPlist(std::string(kSection) + "_" + name, value))
        return std::nullopt;
    return value;
}

} // namespace

TEST(PhotoEngineSettingsJson, FreshEngineGivesItsOwnValues)
{
    PhotoEngine engine;
    // Values before any binding; Scale -1 is the unbound resolution choice.
    EXPECT_EQ(engine.GetSettingsInJson(), R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})");
}

TEST(PhotoEngineSettingsJson, ReadsThroughTheBindingsUntilRebound)
{
    PhotoEngine engine;
    float strength = 0.3f;
    float warmth = 0.25f;
    bool layer = true;
    int resolution = 2;
    engine.SetAlpha(strength);
    engine.SetSecondAlpha(warmth);
    engine.SetMask(layer);
    engine.SetResolution(resolution);
    // The single-precision value widened, and the layer option as an integer.
    EXPECT_EQ(engine.GetSettingsInJson(), R"({"Alpha1":0.30000001192092896,"Alpha2":0.25,"Layer":1,"Scale":2})");

    // The engine reads the caller's variables, it did not copy them.
    strength = 1.5f;
    layer = false;
    resolution = 0;
    EXPECT_EQ(engine.GetSettingsInJson(), R"({"Alpha1":1.5,"Alpha2":0.25,"Layer":0,"Scale":0})");

    // Binding a second variable detaches the first: zeroing strength afterwards no longer shows in
    // the JSON.
    float otherStrength = 2.0f;
    engine.SetAlpha(otherStrength);
    strength = 0.0f;
    EXPECT_EQ(engine.GetSettingsInJson(), R"({"Alpha1":2.0,"Alpha2":0.25,"Layer":0,"Scale":0})");

    int skinType = 7;
    bool autoMask = true;
    // The setters keep the caller's addresses; the engine's own fields keep their values (2 and
    // false), as the pointers no longer refer to them.
    engine.SetSkinType(skinType);
    engine.SetAutoMask(autoMask);
    EXPECT_EQ(engine.skinTypeRef, &skinType);
    EXPECT_EQ(engine.autoMaskRef, &autoMask);
    EXPECT_EQ(engine.ownSkinType, 2);
    EXPECT_FALSE(engine.ownAutoMask);
}

TEST(PhotoEngineSettingsJson, SetSettingsFromJsonOnlyChecksStrictJson)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Any well-formed JSON answers 0, even an array or values different from the current ones;
    // unclosed, empty, trailing, commented or valueless text answers -1.
    const Case cases[] = {
        {R"({"Alpha1":2})", 0},
        {R"({"Alpha1":2,"Alpha2":0.5,"Layer":1,"Scale":3})", 0},
        {"[1, 2]", 0},
        {"{", -1},
        {"", -1},
        {R"({"Alpha1":2} trailing)", -1},
        {"/* comment */ {}", -1},
        {R"({"Alpha1":})", -1},
    };
    PhotoEngine engine;
    const std::string before = engine.GetSettingsInJson();
    for (const Case& c : cases) {
        EXPECT_EQ(engine.SetSettingsFromJson(c.text), c.expected) << c.text;
        // After every case the JSON is unchanged, so SetSettingsFromJson applies none of what it
        // accepts.
        EXPECT_EQ(engine.GetSettingsInJson(), before) << c.text;
    }
}

TEST(PhotoEngineMenu, DisableGpuStoresOrTogglesTheSetting)
{
    struct Case {
        std::optional<std::string> storedBefore;
        int argument;
        std::string expected;
    };
    // With argument -1 the stored value is toggled, a missing value counting as 0 and so becoming
    // "1"; with 0 or 1 that value is stored whatever was there.
    const Case cases[] = {
        {std::nullopt, -1, "1"},
        {std::string("0"), -1, "1"},
        {std::string("1"), -1, "0"},
        // A corrupt setting must not throw out of a menu action: it counts as 0.
        {std::string("abc"), -1, "1"},
        {std::string("1"), 0, "0"},
        {std::nullopt, 0, "0"},
        {std::string("0"), 1, "1"},
    };
    for (const Case& c : cases) {
        // A new temporary settings folder per case keeps one case's stored value out of the next.
        TempDir settings;
        ScopedEnv folder("CORVALLE_SETTINGS_DIR", settings.path());
        PhotoEngine engine;
        engine.settingsSection = kSection;
        if (c.storedBefore)
            setToReg(kSection, "DISABLE_GPU", *c.storedBefore);
        // A non-numeric stored value must be read as 0 without an exception escaping the menu
        // action.
        EXPECT_NO_THROW(engine.disableGPU(c.argument));
        EXPECT_EQ(stored("DISABLE_GPU"), c.expected)
            << "stored " << c.storedBefore.value_or("(none)") << ", argument " << c.argument;
    }
}

TEST(PhotoEngineMenu, SwitchGpuStoresTheIndexForTheNextEngine)
{
    for (int index : {0, 1, 2}) {
        TempDir settings;
        ScopedEnv folder("CORVALLE_SETTINGS_DIR", settings.path());
        PhotoEngine engine;
        engine.settingsSection = kSection;
        const std::string before = engine.GetSettingsInJson();
        // switchGPU only records the index under "ailayersFlags"; the settings JSON and the
        // engine's aiLayers stay as they were.
        engine.switchGPU(index);
        EXPECT_EQ(stored("ailayersFlags"), std::to_string(index));
        EXPECT_EQ(engine.GetSettingsInJson(), before);
        EXPECT_TRUE(engine.aiLayers.empty());
    }
}

// The choices live only in the settings file: one it does not take is told.
TEST(PhotoEngineMenu, AChoiceTheSettingsFileDoesNotTakeIsTold)
{
    TempDir settings;
    ScopedEnv folder("CORVALLE_SETTINGS_DIR", settings.path());
    // A folder where the file belongs, which no write replaces (not even
    // root's, as a file's permissions would be).
    ASSERT_EQ(mkdir(settingsFilePath().c_str(), 0700), 0);
    PhotoEngine engine;
    engine.settingsSection = kSection;
    // Both menu actions run against the same unwritable path and each must raise exactly one toast
    // with the file's path.
    const std::vector<std::function<void()>> choices = {[&] { engine.switchGPU(1); },
                                                        [&] { engine.disableGPU(-1); }};
    for (const auto& choose : choices) {
        // Cleared before each action so the snapshot holds only that action's toast.
        ImGui::RemoveAllNotifications();
        choose();
        const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(std::string(toasts[0].content),
                  "The choice could not be saved: the settings file " + settingsFilePath() + " cannot be written.");
    }
    // Cleared so the writable check below, and later tests, start with no toasts.
    ImGui::RemoveAllNotifications();

    // A file that takes it raises nothing.
    TempDir writable;
    // The same engine now saves into the new folder, so the settings store takes the folder from
    // the environment at write time.
    ScopedEnv elsewhere("CORVALLE_SETTINGS_DIR", writable.path());
    engine.switchGPU(1);
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
    EXPECT_EQ(stored("ailayersFlags"), "1");
}

TEST(PhotoEngineMenu, CheckVersionAnswersZero)
{
    PhotoEngine engine;
    EXPECT_EQ(engine.CheckVersion(true), "0");
}

TEST(PhotoEngineUpdateMessage, ShownAtMostOnceInThirtyDays)
{
    // A stored time of 0 and a non-numeric one are both treated as long past, so a notice is due.
    for (const char* before : {"0", "not a number"}) {
        TempDir settings;
        ScopedEnv folder("CORVALLE_SETTINGS_DIR", settings.path());
        PhotoEngine engine;
        engine.settingsSection = kSection;
        engine.productTitle = kSection;
        setToReg(kSection, "update_message_time", before);

        EXPECT_NO_THROW(engine.UpdateMessage());
        EXPECT_TRUE(engine.errorFlag) << before;
        EXPECT_FALSE(engine.errorText.empty());
        EXPECT_EQ(engine.errorTitle, "Corvalle Mirevo Notification");
        const std::optional<std::string> shownAt = stored("update_message_time");
        ASSERT_TRUE(shownAt);
        // The stored value is replaced by a seconds count above 1600000000, not left at what was
        // stored before.
        EXPECT_GT(std::stoll(*shownAt), 1600000000LL);

        // The time stored by the first notice falls within 30 days, so the second call sets no
        // error.
        engine.errorFlag = false;
        engine.UpdateMessage();
        EXPECT_FALSE(engine.errorFlag) << "a second notice within 30 days";
    }
}

TEST(PhotoEngineLifetime, EnginesShareFreeImageAndReleaseItWithTheLast)
{
    // Precondition: no engine left by an earlier test still holds the library.
    ASSERT_EQ(FreeImageLibrary::userCount(), 0);
    {
        std::unique_ptr<PhotoEngine> first = std::make_unique<PhotoEngine>();
        std::unique_ptr<PhotoEngine> second = std::make_unique<PhotoEngine>();
        EXPECT_EQ(FreeImageLibrary::userCount(), 2);
        first.reset();
        EXPECT_EQ(FreeImageLibrary::userCount(), 1);
        // The remaining engine can still read files: FreeImage is not torn down.
        second->standaloneMode = true;
        // A load of a missing file fails with false rather than crashing, showing the library
        // stays usable for the remaining engine.
        EXPECT_FALSE(second->LoadMainTextureFromFile("/nonexistent/photo.png"));
    }
    EXPECT_EQ(FreeImageLibrary::userCount(), 0);
}

TEST(PhotoEngineLifetime, AnEngineThatLoadedNothingDeletesCleanly)
{
    // Deleted through the base pointer, as the hosts do; the sanitizer build
    // reports anything left behind.
    PhotoEngine* engine = new PhotoEngine();
    EXPECT_EQ(engine->status.load(), EngineStatus::Running);
    delete engine;
    EXPECT_EQ(FreeImageLibrary::userCount(), 0);
}

TEST(PhotoEngineLifetime, ConstructionMakesThePrivateSettingsFolder)
{
    TempDir root;
    const std::string folder = root.file("nested/Corvalle");
    ScopedEnv settings("CORVALLE_SETTINGS_DIR", folder);
    PhotoEngine engine;
    // The nested folder is created with its parents, and its permission bits are exactly 0700.
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(PhotoEngineLifetime, DisableTranslateOutsideAFrameIsFalse)
{
    PhotoEngine engine;
    EXPECT_FALSE(engine.DisableTranslate());
}
