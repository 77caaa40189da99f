/*
 * Checks that the test binary finds its own path and loads files from the bundle's Resources
 * folder by name and type. Each load comes in two forms, a byte vector and a raw buffer with a
 * size. Temporary resource files are written for single tests and removed afterwards. It also
 * checks that a missing resource leaves its outputs unchanged and that the clipboard reads empty
 * with no display.
 */
#include "platform/bundle_resources.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// This binary sits in test-bundle/Contents/Linux, so its resources folder is
// test-bundle/Contents/Resources.
std::string resourcesFolder()
{
    // Two cuts at the last slash: /b/Contents/Linux/tests becomes /b/Contents/Linux, then
    // /b/Contents, and the result is /b/Contents/Resources.
    std::string exec = getExecPath();
    std::string contents = exec.substr(0, exec.rfind('/'));
    contents = contents.substr(0, contents.rfind('/'));
    return contents + "/Resources";
}

// A resource file that exists for one test.
class ScopedResource {
public:
    // The file exists only while this object lives, so it must outlast every load that reads it.
    ScopedResource(const std::string& fileName, const std::string& bytes)
        : path_(resourcesFolder() + "/" + fileName)
    {
        testing_support::writeFile(path_, bytes);
    }
    ~ScopedResource() { std::remove(path_.c_str()); }

private:
    std::string path_;
};

std::string unique(const std::string& stem)
{
    // The process id keeps concurrent runs of this binary from writing the same resource file.
    return stem + "_" + std::to_string(getpid());
}

} // namespace

TEST(BundleResources, ExecPathIsThisBinary)
{
    std::string exec = getExecPath();
    ASSERT_FALSE(exec.empty());
    EXPECT_EQ(exec.front(), '/');
    EXPECT_NE(exec.find("/Contents/Linux/"), std::string::npos) << exec;
}

TEST(BundleResources, FontOfTheBundleIsFoundByNameAndType)
{
    std::vector<unsigned char> font = loadResource("Quicksand-Regular", "ttf");
    ASSERT_GT(font.size(), 1000u);
    EXPECT_EQ(getLibPath("Quicksand-Regular", "ttf"), resourcesFolder() + "/Quicksand-Regular.ttf");
    // A name that already ends in its type, passed with an empty type, reads the same file.
    EXPECT_TRUE(loadResource("Quicksand-Regular.ttf", "").size() == font.size());
    EXPECT_TRUE(loadResource("Quicksand-Regular", "png").empty());
}

TEST(BundleResources, MissingResourceLeavesOutputsUnchanged)
{
    unsigned char* data = nullptr;
    uint64_t size = 0;
    // The raw form writes nothing when the file is absent, so the null pointer and zero size must
    // survive.
    loadResource("no-such-resource", "cnn", data, size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(loadResource("no-such-resource", "cnn").empty());
    EXPECT_TRUE(getLibPath("no-such-resource", "cnn").empty());
}

TEST(BundleResources, RawAndVectorFormsReadTheSameBytes)
{
    const std::string name = unique("sample");
    // The explicit length of 7 keeps the embedded NUL and the 0xFF byte, which a C-string
    // constructor would cut off.
    const std::string bytes("a\0b\xff" "end", 7);
    ScopedResource file(name + ".cnn", bytes);

    std::vector<unsigned char> vec = loadResource(name.c_str(), "cnn");
    EXPECT_EQ(std::string(vec.begin(), vec.end()), bytes);

    unsigned char* data = nullptr;
    uint64_t size = 0;
    loadResource(name.c_str(), "cnn", data, size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), bytes);
    // The raw buffer is released with free, so the loader must allocate it with malloc or a
    // compatible call.
    std::free(data);
}

TEST(BundleResources, ZeroByteResource)
{
    const std::string name = unique("empty");
    ScopedResource file(name + ".bin", "");
    EXPECT_TRUE(loadResource(name.c_str(), "bin").empty());
    unsigned char* data = nullptr;
    // Starting at 99 proves that a found, empty file sets the size to 0, while the pointer is
    // still non-null.
    uint64_t size = 99;
    loadResource(name.c_str(), "bin", data, size);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(data);
}

TEST(BundleResources, ClipboardIsEmptyWithoutDisplay)
{
    // Both display variables are unset for this scope, so no clipboard service can be reached.
    testing_support::ScopedEnv display("DISPLAY", std::nullopt);
    testing_support::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_EQ(getClipboardText(), "");
}
