// Test main: each test process gets private settings, program-cache, kernel-
// cache and log folders, so tests running in parallel never see each other's
// files and nothing is written to the user's own folders. PoCL's kernel cache
// in particular is not safe for two processes building the same program for
// the first time: one may read the other's half-written bitcode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The build's test folder, unless the caller chose another.
void provideBuildFolder()
{
    setenv("CORVALLE_TEST_TMP", CORVALLE_TEST_TMP_DEFAULT, 0);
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
        provide("POCL_CACHE_DIR", "pocl-cache");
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
    provideBuildFolder();
    ::testing::AddGlobalTestEnvironment(new PrivateFolders);
    return RUN_ALL_TESTS();
}
