// The desktop's file choosers: without a display they return no file (and
// leave the process locale alone); a replacement takes their place for the
// whole process until it is removed.
#include "platform/file_chooser.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using testing_support::ScopedEnv;

namespace {

TEST(FileChooser, WithoutADisplayNothingIsChosen)
{
    ScopedEnv x11("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // With both display variables unset, neither chooser can open, so both return empty. The
    // locale captured before must be unchanged afterwards.
    EXPECT_TRUE(SelectImageFileMultiple("All images", "bmp,png,tif,jpg,jpeg,tiff").empty());
    EXPECT_TRUE(SelectSaveImageFile("/tmp", "photo_retouched.jpg").empty());
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
}

TEST(FileChooser, AReplacementServesUntilRemoved)
{
    std::vector<std::string> asked;
    setFileChoosers(
        [&](const std::string& filterName, const std::string& extensions) {
            asked.push_back(filterName + "|" + extensions);
            return std::vector<std::string>{"/photos/a.jpg", "/photos/b.jpg"};
        },
        [&](const std::string& folder, const std::string& name) {
            asked.push_back(folder + "|" + name);
            return folder + "/" + name;
        });
    EXPECT_EQ(SelectImageFileMultiple("All images", "jpg"),
              (std::vector<std::string>{"/photos/a.jpg", "/photos/b.jpg"}));
    EXPECT_EQ(SelectSaveImageFile("/out", "x.png"), "/out/x.png");
    EXPECT_EQ(asked, (std::vector<std::string>{"All images|jpg", "/out|x.png"}));

    // Null replacements restore the desktop choosers. They are removed here while asked, which the
    // lambdas capture by reference, still exists.
    setFileChoosers(nullptr, nullptr);
    ScopedEnv x11("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_TRUE(SelectImageFileMultiple("All images", "jpg").empty());
    // Still two entries: the removed replacement was not called again.
    EXPECT_EQ(asked.size(), 2u);
}

} // namespace
