#include "tests/support/test_support.h"
#include "utils/debug_log.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(DebugLog, EntryFormatUsesPlainNumbersAndZeroBasedMonth)
{
    std::tm t{};
    t.tm_year = 2023 - 1900;
    t.tm_mon = 6; // July
    t.tm_mday = 28;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(formatLogEntry(t, "hello"), "2023-6-28 9:5:3 hello\n\n");
    EXPECT_EQ(formatLogEntry(t, "two\nlines"), "2023-6-28 9:5:3 two\nlines\n\n");
}

TEST(DebugLog, AppendsPrivateEntries)
{
    TempDir dir;
    ScopedEnv env("CORVALLE_LOG_DIR", dir.path());
    addLineToTempLog("ailayers.log", "first");
    addLineToTempLog("ailayers.log", "second\nline");
    std::string text = testing_support::readFile(dir.file("ailayers.log"));
    EXPECT_NE(text.find(" first\n\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 13), std::string("second\nline\n\n"));
    struct stat st{};
    ASSERT_EQ(stat(dir.file("ailayers.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DebugLog, NeverWritesThroughASymlink)
{
    TempDir dir;
    ScopedEnv env("CORVALLE_LOG_DIR", dir.path());
    const std::string target = dir.file("target");
    testing_support::writeFile(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), dir.file("ailayers.log").c_str()), 0);
    addLineToTempLog("ailayers.log", "text");
    EXPECT_EQ(testing_support::readFile(target), "keep");
}

// Another user of a shared folder may leave a pipe or a file of their own
// at the log's name: the entry is dropped, nothing waits and nothing of
// theirs changes. The writing runs in a child that an alarm ends, so a
// blocked open fails the test instead of hanging it.
TEST(DebugLog, APipeOrAnotherUsersFileAtTheLogsNameIsLeftAlone)
{
    struct Case {
        const char* what;
        bool rootOnly;
        std::function<void(const std::string& path)> plant;
    };
    const Case cases[] = {
        {"a pipe nobody reads", false, [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
        {"another user's file", true,
         [](const std::string& path) {
             testing_support::writeFile(path, "theirs");
             ASSERT_EQ(chmod(path.c_str(), 0666), 0);
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && geteuid() != 0)
            continue;
        TempDir dir;
        const std::string path = dir.file("ailayers.log");
        c.plant(path);
        ScopedEnv env("CORVALLE_LOG_DIR", dir.path());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);
            addLineToTempLog("ailayers.log", "text");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the entry's writing blocked or failed";
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(testing_support::readFile(path), "theirs");
        }
    }
}

TEST(DebugLog, AnEntryThatCannotBeWrittenIsDroppedSilently)
{
    TempDir dir;
    const std::string missing = dir.file("missing");
    // Where no file can be made: a folder that does not exist, and a log
    // name that is a folder.
    ASSERT_EQ(mkdir(dir.file("ailayers.log").c_str(), 0700), 0);
    for (const std::string& folder : {missing, dir.path()}) {
        SCOPED_TRACE(folder);
        ScopedEnv env("CORVALLE_LOG_DIR", folder);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        addLineToTempLog("ailayers.log", "dropped");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // Nothing was made on the way: no folder, no file inside the folder.
    struct stat st{};
    EXPECT_NE(stat(missing.c_str(), &st), 0);
    ASSERT_EQ(stat(dir.file("ailayers.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(stat(dir.file("ailayers.log/ailayers.log").c_str(), &st), 0);

    // The caller goes on, and the next entry that can be written is.
    ScopedEnv env("CORVALLE_LOG_DIR", dir.path());
    addLineToTempLog("other.log", "kept");
    EXPECT_NE(testing_support::readFile(dir.file("other.log")).find(" kept\n\n"), std::string::npos);
}
