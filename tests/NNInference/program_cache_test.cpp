// The program cache's files and folder, without OpenCL.
#include "NNInference/ProgramCache.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// lstat reports the mode of the name itself, so a symbolic link is never judged by its target. The
// mask keeps the permission bits plus setuid, setgid and sticky. A missing path gives 0, which
// fails any comparison with 0700 or 0600.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Copies the string byte for byte. A string built with an explicit length keeps its embedded NULs
// and every byte after them.
std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace

TEST(ProgramCacheHash, FixedTextsGiveFixedValues)
{
    // Published FNV-1a 64 test vectors, and one kernel text: a change here
    // orphans every cache file already written.
    EXPECT_EQ(programTextHash(""), 14695981039346656037ull);
    EXPECT_EQ(programTextHash("a"), 12638187200555641996ull);
    EXPECT_EQ(programTextHash("foobar"), 9625390261332436968ull);
    EXPECT_EQ(programTextHash("__kernel void k(__global int* o){o[0]=7;}"), 7554299007058371155ull);
    // The explicit length keeps the NUL, so all three bytes are hashed. If hashing stopped at the
    // NUL, this text would collide with "a" in the next check.
    EXPECT_EQ(programTextHash(std::string("a\0b", 3)), programTextHash(std::string("a\0b", 3)));
    EXPECT_NE(programTextHash(std::string("a\0b", 3)), programTextHash("a"));
}

// Each byte that is not a letter or digit becomes exactly one underscore. "GPU Model-5 (A)" maps
// its space, hyphen, space and both parentheses to give GPU_Model_5__A_, and then _77 is added.
// The two bytes of é give two underscores, "../../etc/x" keeps no slash or dot, and the largest
// uint64 is printed in full.
TEST(ProgramCacheName, EverythingButLettersAndDigitsBecomesUnderscore)
{
    struct Case {
        std::string device;
        uint64_t hash;
        std::string file;
    };
    const Case cases[] = {
        {"GPU Model-5 (A)", 77, "ailayers_GPU_Model_5__A__77.tmp"},
        {"Radeon9000Pro", 1, "ailayers_Radeon9000Pro_1.tmp"},
        {"pthread-skylake-avx512-Intel(R) Xeon(R) Processor", 18446744073709551615ull,
         "ailayers_pthread_skylake_avx512_Intel_R__Xeon_R__Processor_18446744073709551615.tmp"},
        {"../../etc/x", 5, "ailayers_______etc_x_5.tmp"},
        {"caf\xc3\xa9", 0, "ailayers_caf___0.tmp"},
        {"", 3, "ailayers__3.tmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programCacheFileName(c.device, c.hash), c.file) << c.device;
}

// Precedence runs from the own variable, to XDG_CACHE_HOME plus the fixed subfolder, to
// HOME/.cache plus that subfolder. An empty own variable counts as unset, and trailing slashes are
// trimmed. A relative XDG value falls through to HOME, but a relative own value turns caching off
// entirely.
TEST(ProgramCacheFolder, ChosenFromTheEnvironmentAndCreatedPrivate)
{
    TempDir base;
    struct Case {
        std::optional<std::string> own, xdg, home;
        std::string expected; // relative to base; "-" for no cache
    };
    const std::string b = base.path();
    const Case cases[] = {
        {b + "/own", b + "/xdg", b + "/home", "own"},
        {b + "/own2///", std::nullopt, std::nullopt, "own2"},
        {std::nullopt, b + "/xdg", b + "/home", "xdg/Corvalle/opencl"},
        {std::string(""), std::nullopt, b + "/home", "home/.cache/Corvalle/opencl"},
        {std::nullopt, std::string("relative"), b + "/home2", "home2/.cache/Corvalle/opencl"},
        {std::string("relative"), b + "/xdg", b + "/home", "-"},
    };
    for (const Case& c : cases) {
        ScopedEnv own("CORVALLE_CACHE_DIR", c.own);
        ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        const std::string folder = programCacheFolder();
        // With no folder, programCachePath is empty too, which is the signal that stops any
        // caching.
        if (c.expected == "-") {
            EXPECT_EQ(folder, "") << c.own.value_or("(unset)");
            EXPECT_EQ(programCachePath("dev", 1), "");
            continue;
        }
        EXPECT_EQ(folder, b + "/" + c.expected);
        // The folder is created owner-only, whichever variable chose it.
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
        EXPECT_EQ(programCachePath("dev x", 9), folder + "/ailayers_dev_x_9.tmp");
    }
}

TEST(ProgramCacheFolder, UsedOnlyWhenARealDirectoryOfOursNoOneElseCanWrite)
{
    TempDir base;
    const std::string b = base.path();
    // 0755 has no group or other write bit, so this folder is acceptable. It is also the link
    // target, so the link case differs only in being a link.
    ASSERT_EQ(mkdir((b + "/private").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string folder;
        std::function<void(const std::string&)> plant;
    };
    const Case cases[] = {
        {"group-writable", b + "/group", [](const std::string& f) { mkdir(f.c_str(), 0700), chmod(f.c_str(), 0770); }},
        {"other-writable", b + "/other", [](const std::string& f) { mkdir(f.c_str(), 0700), chmod(f.c_str(), 0702); }},
        {"link to a private folder", b + "/link",
         [&](const std::string& f) { ASSERT_EQ(symlink((b + "/private").c_str(), f.c_str()), 0); }},
        {"regular file", b + "/file", [](const std::string& f) { writeFile(f, "x"); }},
        {"foreign owner", geteuid() == 0 ? b + "/foreign" : std::string("/"),
         [](const std::string& f) {
             if (geteuid() == 0) {
                 mkdir(f.c_str(), 0700);
                 ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
             }
         }},
    };
    for (const Case& c : cases) {
        c.plant(c.folder);
        // The mode is recorded so the test can show that a refused folder is never chmodded to
        // make it usable. lstat keeps the link case on the link itself.
        const mode_t before = modeOf(c.folder);
        ScopedEnv own("CORVALLE_CACHE_DIR", c.folder);
        EXPECT_EQ(programCacheFolder(), "") << c.name;
        EXPECT_EQ(programCachePath("dev", 1), "") << c.name;
        EXPECT_EQ(modeOf(c.folder), before) << c.name << ": the folder must be left as it was";
    }
    // After every refusal, the real private folder is still accepted, so the refusals came from
    // the planted objects.
    ScopedEnv own("CORVALLE_CACHE_DIR", b + "/private");
    EXPECT_EQ(programCacheFolder(), b + "/private");
}

TEST(ProgramCacheFile, StoredPrivatelyAndLoadedBackOnlyForTheSameDeviceAndDriver)
{
    TempDir dir;
    const std::string path = dir.file("ailayers_dev_1.tmp");
    // The explicit length keeps the NUL and the control bytes after it, so the binary cannot be
    // cut at a NUL.
    const std::vector<unsigned char> binary = bytesOf(std::string("poclbin\0\x01\x02 binary bytes", 22));
    ASSERT_TRUE(storeProgramBinary(path, "dev", "3.1", binary));
    EXPECT_EQ(modeOf(path), 0600u);
    // Only the file itself: no temporary file left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        entries += e.is_regular_file() ? 1 : 100;
    EXPECT_EQ(entries, 1);

    // loaded starts non-empty; the equality below shows that load replaces the contents rather
    // than appending to them.
    std::vector<unsigned char> loaded{'x'};
    ASSERT_TRUE(loadProgramBinary(path, "dev", "3.1", loaded));
    EXPECT_EQ(loaded, binary);

    // Another device or driver finds a stale file: it goes, and a store
    // writes the new one.
    struct Case {
        const char* device;
        const char* driver;
    };
    // Each iteration stores again, because the previous refused load removed the file. Empty names
    // still differ from "dev" and "3.1".
    for (const Case& c : {Case{"dev2", "3.1"}, Case{"dev", "3.2"}, Case{"", ""}}) {
        ASSERT_TRUE(storeProgramBinary(path, "dev", "3.1", binary));
        EXPECT_FALSE(loadProgramBinary(path, c.device, c.driver, loaded)) << c.device << " " << c.driver;
        // A refused load also empties the vector, dropping what the earlier success put there.
        EXPECT_TRUE(loaded.empty());
        EXPECT_FALSE(fileExists(path));
    }
    // After the stale file is gone, a store for the new device is loaded back normally.
    ASSERT_TRUE(storeProgramBinary(path, "dev2", "3.1", binary));
    EXPECT_TRUE(loadProgramBinary(path, "dev2", "3.1", loaded));
}

TEST(ProgramCacheFile, NothingStoredOrLoadedWithoutABinaryOrAPath)
{
    TempDir dir;
    const std::string path = dir.file("ailayers_dev_1.tmp");
    // An empty binary is refused before any file is created.
    EXPECT_FALSE(storeProgramBinary(path, "dev", "1", {}));
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(storeProgramBinary("", "dev", "1", bytesOf("abc")));
    std::vector<unsigned char> loaded;
    EXPECT_FALSE(loadProgramBinary("", "dev", "1", loaded));
    EXPECT_FALSE(loadProgramBinary(path, "dev", "1", loaded));
    // No call above leaves any file or temporary file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Truncation at every length, every single flipped bit, foreign content and
// trailing bytes: each is refused and removed, so PoCL never sees it.
TEST(ProgramCacheFile, DamagedFilesAreRefusedAndRemoved)
{
    TempDir dir;
    const std::string path = dir.file("ailayers_dev_1.tmp");
    // The file carries more than the binary; the headerless case below shows that the raw bytes
    // alone are refused.
    ASSERT_TRUE(storeProgramBinary(path, "dev", "drv", bytesOf("poclbin: a program binary of some length")));
    const std::string good = readFile(path);

    std::vector<std::pair<std::string, std::string>> damaged;
    // Every prefix from 0 to size−1 bytes, including the empty file.
    for (size_t length = 0; length < good.size(); ++length)
        damaged.emplace_back("truncated to " + std::to_string(length), good.substr(0, length));
    // That is 8 × size single-bit variants. Refusing them all shows that every byte of the file
    // takes part in some check.
    for (size_t i = 0; i < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = good;
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            damaged.emplace_back("bit " + std::to_string(bit) + " of byte " + std::to_string(i), flipped);
        }
    damaged.emplace_back("junk", std::string(3000, 'J'));
    damaged.emplace_back("headerless binary", "poclbin: a program binary of some length");
    // One extra byte is refused, so the length must match exactly.
    damaged.emplace_back("trailing bytes", good + "x");

    std::vector<unsigned char> loaded;
    for (const auto& [what, bytes] : damaged) {
        // Each variant is rewritten because every refused load deletes the file.
        writeFile(path, bytes);
        EXPECT_FALSE(loadProgramBinary(path, "dev", "drv", loaded)) << what;
        EXPECT_TRUE(loaded.empty()) << what;
        EXPECT_FALSE(fileExists(path)) << what;
    }
    // The intact bytes load again at the same path, so each refusal came from the content.
    writeFile(path, good);
    EXPECT_TRUE(loadProgramBinary(path, "dev", "drv", loaded));
}

TEST(ProgramCacheFile, ThingsPlantedAtTheNameAreNeverFollowed)
{
    TempDir dir;
    TempDir outside;
    const std::string path = dir.file("ailayers_dev_1.tmp");
    const std::string target = outside.file("target");
    std::vector<unsigned char> loaded;

    // A link to a valid cache file elsewhere: not read, removed, and the next
    // store writes a file of its own at the name.
    ASSERT_TRUE(storeProgramBinary(target, "dev", "drv", bytesOf("binary")));
    // Saved to prove that the later store does not write through the link.
    const std::string targetBytes = readFile(target);
    // The target is a valid file for this device and driver, so the only reason for refusal is
    // that the name is a link.
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_FALSE(loadProgramBinary(path, "dev", "drv", loaded));
    EXPECT_FALSE(fileExists(path));
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    // The store replaces the link with a regular file of its own; lstat below checks the name, not
    // the target.
    EXPECT_TRUE(storeProgramBinary(path, "dev", "drv", bytesOf("other")));
    EXPECT_EQ(readFile(target), targetBytes);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Frees the name for the FIFO case.
    unlink(path.c_str());

    // A FIFO would block a plain open.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The load returns false instead of waiting for a writer, and the FIFO is removed.
    EXPECT_FALSE(loadProgramBinary(path, "dev", "drv", loaded));
    EXPECT_FALSE(fileExists(path));

    // A folder stays where it is; nothing is stored in its place.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    // A directory at the name is neither loaded nor removed, and the store refuses to put anything
    // in its place.
    EXPECT_FALSE(loadProgramBinary(path, "dev", "drv", loaded));
    EXPECT_FALSE(storeProgramBinary(path, "dev", "drv", bytesOf("binary")));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The only entry is the folder itself, so the refused store left no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
