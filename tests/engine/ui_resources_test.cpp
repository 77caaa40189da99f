// The window's UI resources: the bundle's images, icon decoding and textures,
// and PrepareResources with and without the window's device.
#include "engine/IconPixels.h"
#include "engine/PhotoEngine.h"
#include "platform/bundle_resources.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <lodepng.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using testing_support::MemoryTextureStore;

namespace {

// Only the address of this int is used. Tests assign it to engine.metalDevice, and a non-null
// device is what lets LoadButtonIcon and PrepareResources make textures; the tests that leave the
// device unset get none.
int fakeDevice = 0;

// Every image the window loads: the engine's icons, the pan cursors of the
// window shell and the feedback banner.
const std::vector<std::string> kEngineIcons = {"header", "swap", "zoom", "brush", "eraser", "delete", "HandOpen",
    "HandClosed", "face1", "face2", "face3", "noface", "dirt1", "dirt2", "dirt3", "preset", "band2", "band3",
    "live1", "live2", "live3"};
// The 144-pixel hand images are only checked here for presence, size and equality across the two
// bundles. No PrepareResources test expects a texture made from them.
const std::vector<std::string> kCursorImages = {"HandOpen144", "HandClosed144"};

// The rgba vector must hold width*height*4 bytes. For example, {255,0,0,255, 0,0,0,0} at 2 by 1
// gives an opaque red pixel followed by a transparent black one. A lodepng error is a non-fatal
// expectation, so the test goes on with whatever png holds.
std::vector<unsigned char> encodePng(const std::vector<unsigned char>& rgba, unsigned width, unsigned height)
{
    std::vector<unsigned char> png;
    EXPECT_EQ(0u, lodepng::encode(png, rgba, width, height, LCT_RGBA, 8));
    return png;
}

// What the texture store holds for a bundle image: its pixels as bytes.
std::vector<uint8_t> storedBytesOf(const std::string& name)
{
    // Reads the same bundle image that PrepareResources reads, so the expected bytes follow any
    // change to the file.
    const std::vector<unsigned char> png = loadResource(name.c_str(), "png");
    const IconPixels icon = DecodeIconPixels(png.data(), png.size());
    std::vector<uint8_t> bytes;
    for (float v : icon.rgba)
        bytes.push_back(uint8_t(std::min(v, 1.0f) * 255.0f));
    return bytes;
}

// This binary sits in test-bundle/Contents/Linux; the plug-in's bundle is
// Corvalle.plugin beside test-bundle.
std::string pluginResourcesFolder()
{
    std::string path = getExecPath();
    // Four cuts remove the binary's name, Linux, Contents and test-bundle. If a path has fewer
    // slashes, rfind gives npos and substr keeps the whole string.
    for (int i = 0; i < 4; ++i)
        path = path.substr(0, path.rfind('/'));
    return path + "/Corvalle.plugin/Contents/Resources";
}

} // namespace

//-----------------------------------------------------------------------------
// The bundle's images
//-----------------------------------------------------------------------------

TEST(BundleImages, EveryImageIsAPngInBothBundles)
{
    std::vector<std::string> names = kEngineIcons;
    // Bundle checks cover every icon plus the two cursors. PrepareResources is tested on the icon
    // slots separately.
    names.insert(names.end(), kCursorImages.begin(), kCursorImages.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> png = loadResource(name.c_str(), "png");
        ASSERT_FALSE(png.empty());
        const IconPixels icon = DecodeIconPixels(png.data(), png.size());
        ASSERT_GT(icon.width, 0u);

        // Something drawn, and for icons a clear ground around it.
        size_t opaque = 0, clear = 0;
        // Starting at index 3 and stepping by 4 visits each pixel's alpha.
        for (size_t i = 3; i < icon.rgba.size(); i += 4) {
            opaque += icon.rgba[i] > 0.9f;
            clear += icon.rgba[i] == 0.0f;
        }
        // More than one pixel in twenty must be nearly opaque. For a 48 by 48 icon that is 2304
        // pixels, so over 115 of them.
        EXPECT_GT(opaque, icon.rgba.size() / 4 / 20);
        if (name != "header") {
            // More than one pixel in five must be fully transparent, which is over 460 for a 48 by
            // 48 icon. The header banner is exempt because it fills its frame.
            EXPECT_GT(clear, icon.rgba.size() / 4 / 5);
        }

        const std::string inPlugin = testing_support::readFile(pluginResourcesFolder() + "/" + name + ".png");
        // Compares byte for byte, so a re-encoded PNG with the same pixels still fails. Both
        // bundles must ship the identical file.
        EXPECT_EQ(std::string(png.begin(), png.end()), inPlugin) << "the plug-in's bundle has another " << name;
    }
}

TEST(BundleImages, SizesOfTheBannerCursorsAndIcons)
{
    struct Case {
        std::string name;
        unsigned width, height;
    };
    // The header is the only image that is not square. The 48-pixel icons and 144-pixel cursors
    // pin the two sizes the window relies on.
    const std::vector<Case> cases = {{"header", 758, 185}, {"HandOpen144", 144, 144}, {"HandClosed144", 144, 144},
        {"swap", 48, 48}, {"HandOpen", 48, 48}, {"noface", 48, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> png = loadResource(c.name.c_str(), "png");
        const IconPixels icon = DecodeIconPixels(png.data(), png.size());
        EXPECT_EQ(c.width, icon.width);
        EXPECT_EQ(c.height, icon.height);
    }
}

TEST(BundleImages, BothFontsAreInBothBundles)
{
    for (const char* name : {"Quicksand-Regular", "VL-PGothic-Regular"}) {
        const std::vector<unsigned char> font = loadResource(name, "ttf");
        // A floor of 1000 bytes catches an empty or stub file before the byte comparison with the
        // plug-in's copy.
        ASSERT_GT(font.size(), 1000u) << name;
        EXPECT_EQ(std::string(font.begin(), font.end()),
            testing_support::readFile(pluginResourcesFolder() + "/" + name + ".ttf"))
            << name;
    }
}

//-----------------------------------------------------------------------------
// Icon decoding and textures
//-----------------------------------------------------------------------------

TEST(IconPixels, BytesBecomeFloatsOverTwoHundredFiftyFive)
{
    // Byte 255 must give exactly 1.0f and 0 exactly 0.0f, with no rounding error, because the
    // later texture test relies on 1.0 reaching the store as 255.
    const std::vector<unsigned char> png = encodePng({255, 0, 0, 255, 0, 0, 0, 0}, 2, 1);
    const IconPixels icon = DecodeIconPixels(png.data(), png.size());
    EXPECT_EQ(2u, icon.width);
    EXPECT_EQ(1u, icon.height);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1, 0, 0, 0, 0}), icon.rgba);

    const std::vector<unsigned char> grey = encodePng({51, 102, 204, 128}, 1, 1);
    const IconPixels one = DecodeIconPixels(grey.data(), grey.size());
    // Each channel, alpha included, is its byte divided by 255. Alpha is not premultiplied into
    // the colour: 51 stays 51/255 while alpha is 128/255.
    EXPECT_EQ((std::vector<float>{51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 128 / 255.0f}), one.rgba);
}

TEST(IconPixels, WhatDoesNotDecodeGivesNothing)
{
    std::vector<unsigned char> png = encodePng(std::vector<unsigned char>(16 * 16 * 4, 200), 16, 16);
    // Half of the file cuts into the image data.
    std::vector<unsigned char> truncated(png.begin(), png.begin() + long(png.size() / 2));
    // Signature and header only: the size is known, the pixels are not.
    std::vector<unsigned char> headerOnly(png.begin(), png.begin() + 33);
    std::vector<unsigned char> notPng = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    // Each kind of failure must give the same empty result: zero width, zero height and no floats.
    // Callers can then test width alone.
    for (const std::vector<unsigned char>* bytes : {&truncated, &headerOnly, &notPng}) {
        const IconPixels icon = DecodeIconPixels(bytes->data(), bytes->size());
        EXPECT_EQ(0u, icon.width);
        EXPECT_EQ(0u, icon.height);
        EXPECT_TRUE(icon.rgba.empty());
    }
    // A null pointer with a nonzero size and a valid pointer with size zero must both be refused
    // rather than read.
    EXPECT_EQ(0u, DecodeIconPixels(nullptr, 10).width);
    EXPECT_EQ(0u, DecodeIconPixels(png.data(), 0).width);
}

class ButtonIcon : public ::testing::Test {
protected:
    // Resetting the store empties its table of textures and its count, so createdCount and lookups
    // only see what this test made.
    void SetUp() override { MemoryTextureStore::reset(); }
    PhotoEngine engine;
};

TEST_F(ButtonIcon, MakesATextureOfThePngWithTheDevice)
{
    std::vector<unsigned char> png = encodePng({255, 0, 0, 255, 0, 0, 0, 0}, 2, 1);
    engine.metalDevice = &fakeDevice;
    void* texture = nullptr;
    engine.LoadButtonIcon(png.data(), png.size(), &texture);
    // The store looks textures up by the opaque handle that LoadButtonIcon wrote into the slot. An
    // unknown or null handle gives an empty result.
    const auto made = MemoryTextureStore::texture(texture);
    ASSERT_TRUE(made);
    EXPECT_EQ(2, made->width);
    EXPECT_EQ(1, made->height);
    // Floats of exactly 1 and 0 reach the store (254 would mean below 1).
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}), made->bytes);
}

TEST_F(ButtonIcon, NoDeviceOrNoPngMakesNoTexture)
{
    std::vector<unsigned char> png = encodePng({255, 0, 0, 255}, 1, 1);
    void* texture = nullptr;
    // With metalDevice still unset, even a valid PNG leaves the slot null.
    engine.LoadButtonIcon(png.data(), png.size(), &texture);
    EXPECT_EQ(nullptr, texture);

    engine.metalDevice = &fakeDevice;
    // Dropping the last 12 bytes removes the PNG's closing IEND chunk (length, type, CRC and no
    // data). The pixel data is whole, yet decoding must still fail.
    std::vector<unsigned char> truncated(png.begin(), png.begin() + long(png.size() - 12));
    engine.LoadButtonIcon(truncated.data(), truncated.size(), &texture);
    EXPECT_EQ(nullptr, texture);
    engine.LoadButtonIcon(nullptr, 0, &texture);
    EXPECT_EQ(nullptr, texture);
    // None of the three refused calls may have created a texture and then dropped it.
    EXPECT_EQ(0u, MemoryTextureStore::createdCount());
}

//-----------------------------------------------------------------------------
// PrepareResources
//-----------------------------------------------------------------------------

// A Dear ImGui context as the renderer makes it before Prepare: no font yet,
// the framebuffer's scale set.
class PreparedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryTextureStore::reset();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // A null IniFilename keeps ImGui from reading or writing a settings file during the tests.
        io.IniFilename = nullptr;
        // NewFrame needs a display size and a positive DeltaTime. The framebuffer scale of 2 is
        // what the font's density tests vary.
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.DisplayFramebufferScale = ImVec2(2.0f, 2.0f);
        io.DeltaTime = 1.0f / 60.0f;
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // The slots of the icons every window has.
    std::vector<void**> iconSlotAddresses()
    {
        // The slots are listed in the same order as the names in
        // WithTheDeviceEveryIconGetsATextureOnce, which pairs them by index.
        return {&engine.headerTexture, &engine.swapIconTexture, &engine.zoomIconTexture, &engine.brushIconTexture,
            &engine.eraserIconTexture, &engine.deleteIconTexture, &engine.handIconTextures[0],
            &engine.handIconTextures[1], &engine.faceSizeIconTextures[0], &engine.faceSizeIconTextures[1],
            &engine.faceSizeIconTextures[2], &engine.faceSizeIconTextures[3]};
    }

    std::vector<void*> iconSlots()
    {
        std::vector<void*> textures;
        for (void** slot : iconSlotAddresses())
            textures.push_back(*slot);
        return textures;
    }

    // What Show does when the window ends: the store released them.
    void forgetTextures()
    {
        // Null slots are what make the next PrepareResources load the icons again.
        for (void** slot : iconSlotAddresses())
            *slot = nullptr;
    }

    // This is only valid once PrepareResources has added a font to the atlas.
    static ImFont& font() { return *ImGui::GetIO().Fonts->Fonts[0]; }

    ImGuiContext* context_ = nullptr;
    PhotoEngine engine;
};

TEST_F(PreparedWindow, WithTheDeviceEveryIconGetsATextureOnce)
{
    engine.metalDevice = &fakeDevice;
    engine.PrepareResources();

    // Twelve slots, each checked against the bundle image it must hold.
    const std::vector<void*> slots = iconSlots();
    const std::vector<std::string> names = {"header", "swap", "zoom", "brush", "eraser", "delete", "HandOpen",
        "HandClosed", "face1", "face2", "face3", "noface"};
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto texture = MemoryTextureStore::texture(slots[i]);
        ASSERT_TRUE(texture);
        EXPECT_EQ(storedBytesOf(names[i]), texture->bytes);
    }
    EXPECT_EQ(758, MemoryTextureStore::texture(engine.headerTexture)->width);
    // Exactly one texture per slot, so no icon is made twice or left over.
    EXPECT_EQ(slots.size(), MemoryTextureStore::createdCount());
    // With dirtIcons, liveMode and presetIcons at their defaults, the preset and live slots stay
    // empty.
    for (void* unused : {engine.presetIconTextures[0], engine.presetIconTextures[1], engine.presetIconTextures[2],
             engine.liveIconTextures[0], engine.liveIconTextures[1], engine.liveIconTextures[2]})
        EXPECT_EQ(nullptr, unused);

    // Prepared already: nothing more is made.
    engine.PrepareResources();
    // Filled slots are taken as prepared. A second call makes nothing and keeps the same handles.
    EXPECT_EQ(slots.size(), MemoryTextureStore::createdCount());
    EXPECT_EQ(slots, iconSlots());
}

TEST_F(PreparedWindow, ASecondWindowGetsFreshTextures)
{
    engine.metalDevice = &fakeDevice;
    engine.PrepareResources();
    const std::vector<void*> first = iconSlots();
    forgetTextures();

    engine.PrepareResources();
    const std::vector<void*> second = iconSlots();
    // After forgetTextures the second call makes all twelve again, so 24 in total, each under a
    // new handle.
    EXPECT_EQ(2 * first.size(), MemoryTextureStore::createdCount());
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_NE(nullptr, second[i]);
        EXPECT_NE(first[i], second[i]);
    }
    // The font was made again, in place of the first.
    EXPECT_EQ(1, ImGui::GetIO().Fonts->Fonts.Size);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
}

TEST_F(PreparedWindow, WithoutTheDeviceThemeAndFontAreAppliedAgainNextTime)
{
    // With no device, no icon is loaded, but the theme and the font are still set.
    engine.PrepareResources();
    EXPECT_EQ(0u, MemoryTextureStore::createdCount());
    for (void* slot : iconSlots())
        EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(1, ImGui::GetIO().Fonts->Fonts.Size);
    EXPECT_FLOAT_EQ(0.9f, ImGui::GetStyle().Colors[ImGuiCol_Text].x);

    // ImGui's dark preset has white text (1.0). Seeing 0.9 again after the next call shows the
    // theme is applied on every call without a device, not only the first.
    ImGui::StyleColorsDark();
    engine.PrepareResources();
    EXPECT_FLOAT_EQ(0.9f, ImGui::GetStyle().Colors[ImGuiCol_Text].x);
    // The font is replaced rather than added to, so the atlas keeps one font at size 22.
    EXPECT_EQ(1, ImGui::GetIO().Fonts->Fonts.Size);
    EXPECT_EQ(22.0f, font().FontSize);
    EXPECT_EQ(0u, MemoryTextureStore::createdCount());
}

TEST_F(PreparedWindow, OptionsChooseTheOtherIcons)
{
    engine.metalDevice = &fakeDevice;
    // These three options switch the face-size icons to the dirt set and fill the live and preset
    // slots.
    engine.dirtIcons = true;
    engine.liveMode = true;
    engine.presetIcons = true;
    engine.PrepareResources();

    struct Slot {
        void* texture;
        const char* name;
    };
    // The fourth face-size slot loads dirt3 again, because there are only three dirt images for
    // four slots.
    const std::vector<Slot> slots = {{engine.faceSizeIconTextures[0], "dirt1"},
        {engine.faceSizeIconTextures[1], "dirt2"}, {engine.faceSizeIconTextures[2], "dirt3"},
        {engine.faceSizeIconTextures[3], "dirt3"}, {engine.liveIconTextures[0], "live1"},
        {engine.liveIconTextures[1], "live2"}, {engine.liveIconTextures[2], "live3"},
        {engine.presetIconTextures[0], "preset"}, {engine.presetIconTextures[1], "band2"},
        {engine.presetIconTextures[2], "band3"}};
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        const auto texture = MemoryTextureStore::texture(slot.texture);
        ASSERT_TRUE(texture);
        EXPECT_EQ(storedBytesOf(slot.name), texture->bytes);
    }
    // The third and fourth face-size slots hold two textures of "dirt3".
    EXPECT_NE(engine.faceSizeIconTextures[2], engine.faceSizeIconTextures[3]);
    // Twelve base slots plus three live and three preset textures make 18.
    EXPECT_EQ(18u, MemoryTextureStore::createdCount());
}

TEST_F(PreparedWindow, TheFontCoversTheEditorsRangesAndNothingElse)
{
    engine.PrepareResources();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_EQ(1, atlas.Fonts.Size);
    EXPECT_EQ(22.0f, font().FontSize);
    struct Case {
        ImWchar codepoint;
        bool covered;
    };
    // Covered are Basic Latin, Latin-1, Cyrillic up to U+044F, punctuation, kana and full-width
    // and half-width forms. Code points just past a range's end and CJK ideographs must be absent.
    const std::vector<Case> cases = {
        {0x0041, true},  // A
        {0x00E9, true},  // é
        {0x0416, true},  // Ж
        {0x044F, true},  // я
        {0x2014, true},  // em dash
        {0x3042, true},  // あ
        {0x30AB, true},  // カ
        {0x31F0, true},  // ㇰ
        {0xFF21, true},  // full-width A
        {0xFF71, true},  // half-width ｱ
        {0x4E00, false}, // 一: an ideograph, outside the ranges
        {0x0451, false}, // ё: beyond the Cyrillic range
        {0x0100, false}, // Ā: beyond Latin-1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codepoint);
        // FindGlyphNoFallback returns null for a code point the font lacks, so coverage is tested
        // directly.
        const ImFontGlyph* glyph = font().FindGlyphNoFallback(c.codepoint);
        EXPECT_EQ(c.covered, glyph != nullptr);
        if (!c.covered) {
            // An uncovered code point must draw as the font's fallback glyph, not as some other
            // glyph.
            EXPECT_EQ(font().FallbackGlyph, font().FindGlyph(c.codepoint));
        }
    }
    // The atlas keeps no font bytes: its configurations are gone.
    EXPECT_EQ(0, atlas.ConfigData.Size);
    // ConfigData being null means the font no longer points into released configuration data.
    EXPECT_EQ(nullptr, font().ConfigData);
}

TEST_F(PreparedWindow, FontIsRasterisedAtTheFramebuffersScale)
{
    struct Case {
        float scale;
        float density;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // A non-positive, NaN or infinite framebuffer scale must rasterise at density 1, as if no
    // scale were set.
    const std::vector<Case> cases = {{1.0f, 1.0f}, {2.0f, 2.0f}, {1.5f, 1.5f}, {0.0f, 1.0f}, {-2.0f, 1.0f},
        {nan, 1.0f}, {infinity, 1.0f}};
    // The first case, scale 1, sets the reference ascent that the later densities are compared to.
    float ascentAtOne = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(c.scale, c.scale);
        engine.PrepareResources();
        if (ascentAtOne == 0.0f)
            ascentAtOne = font().Ascent;
        EXPECT_EQ(22.0f, font().FontSize);
        // Ascent grows with density within 1.5 pixels, so at scale 2 it is about twice the ascent
        // at scale 1.
        EXPECT_NEAR(ascentAtOne * c.density, font().Ascent, 1.5f);
        // Glyphs stay at the logical size.
        const ImFontGlyph* m = font().FindGlyphNoFallback('M');
        ASSERT_NE(nullptr, m);
        // A glyph's quad width stays in logical pixels while its atlas texels grow with density.
        // For example, an 'M' 15 units wide takes 30 texels at scale 2, measured as UV width times
        // the atlas width.
        EXPECT_NEAR(c.density * (m->X1 - m->X0),
            std::round((m->U1 - m->U0) * float(ImGui::GetIO().Fonts->TexWidth)), 0.01f);
    }
}

TEST_F(PreparedWindow, AFrameDrawsTextInTheEditorFont)
{
    engine.PrepareResources();
    ImVec2 size;
    // A window appearing for the first time is drawn from its second frame.
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::Begin("text");
        ImGui::TextUnformatted("Corvalle \xd0\x96\xd0\xb6 \xe3\x81\x82 \xef\xbc\xa1");
        // The measured rectangle is this single line of text, laid out in the font that
        // PrepareResources set.
        size = ImGui::GetItemRectSize();
        ImGui::End();
        ImGui::Render();
    }
    // The prepared font is the default that frames draw with, with no PushFont needed.
    EXPECT_EQ(&font(), ImGui::GetFont());
    EXPECT_GT(size.x, 100.0f);
    // One line is as tall as the 22-pixel font size, which confirms the logical size, not the
    // rasterised size, drives layout.
    EXPECT_NEAR(22.0f, size.y, 0.5f);
    // Some vertices were generated, so the frame actually drew the text.
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
}
