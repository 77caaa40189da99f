// Test main: each test process gets private settings, program-cache and log
// folders, so tests running in parallel never see each other's files and
// nothing is written to the user's own folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The build's test folder, and PoCL's kernel cache in it, unless the caller
// chose others. Runs before any test, so before the first OpenCL call.
void provideBuildFolders()
{
    setenv("CORVALLE_TEST_TMP", CORVALLE_TEST_TMP_DEFAULT, 0);
    const std::string cache = std::string(std::getenv("CORVALLE_TEST_TMP")) + "/pocl-cache";
    std::filesystem::create_directories(cache);
    setenv("POCL_CACHE_DIR", cache.c_str(), 0);
}

class PrivateFolders : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* root = std::getenv("CORVALLE_TEST_TMP");
        std::string pattern = std::string(root && *root ? root : "/tmp") + "/p-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        folder_ = pattern;
        provide("CORVALLE_SETTINGS_DIR", "settings");
        provide("CORVALLE_CACHE_DIR", "cl-cache");
        provide("CORVALLE_LOG_DIR", "log");
        provide("HOME", "home");
        provide("XDG_CACHE_HOME", "home/.cache");
        provide("XDG_CONFIG_HOME", "home/.config");
    }

    void TearDown() override
    {
        if (!folder_.empty() && !std::getenv("CORVALLE_KEEP_TEST_TMP")) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

private:
    void provide(const char* variable, const char* sub)
    {
        std::string path = folder_ + "/" + sub;
        std::filesystem::create_directories(path);
        setenv(variable, path.c_str(), 1);
    }

    std::string folder_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    provideBuildFolders();
    ::testing::AddGlobalTestEnvironment(new PrivateFolders);
    return RUN_ALL_TESTS();
}
