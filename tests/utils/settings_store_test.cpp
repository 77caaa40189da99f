/*
 * Tests the settings store, which keeps text values in a property list file, `Corvalle.plist`,
 * inside the folder named by `CORVALLE_SETTINGS_DIR`, under keys of the form section, underscore,
 * name. The fixture points that variable at a fresh temporary folder for each test. The helpers
 * `writePlist` and `readPlist` use libplist directly, so the tests can set up and inspect files
 * without going through the store. The tests cover default write-back on first read, migration
 * from `legacy-defaults.plist` (whose keys join section and name with no separator), damaged
 * files, folders, FIFOs and links in place of files, integer parsing, and writers racing in
 * several threads or forked processes.
 */
#include "utils/settings_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// Writes an XML property list whose root dictionary holds `entries` as strings.
void writePlist(const std::string& path, const std::map<std::string, std::string>& entries)
{
    // The string nodes set into the dictionary are freed along with it by the final `plist_free`.
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries)
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    char* xml = nullptr;
    uint32_t length = 0;
    // The XML buffer is not a C string to rely on: `length` bounds the copy, and the buffer goes
    // back through `plist_to_xml_free`.
    plist_to_xml(dict, &xml, &length);
    testing_support::writeFile(path, std::string(xml, length));
    plist_to_xml_free(xml);
    plist_free(dict);
}

// Every string entry of a property list file.
std::map<std::string, std::string> readPlist(const std::string& path)
{
    std::map<std::string, std::string> entries;
    std::string xml = testing_support::readFile(path);
    plist_t root = nullptr;
    // When the text does not parse, `root` stays null and the result is an empty map, so a damaged
    // file reads the same as one with no entries.
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (!root)
        return entries;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // Iteration ends when no key comes back. Entries that are not strings are skipped, so size
        // checks in the tests count only string entries.
        plist_dict_next_item(root, it, &key, &value);
        if (!key)
            break;
        if (plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            // Both the key and the string value are heap copies owned here, hence each `free`.
            entries[key] = text;
            free(text);
        }
        free(key);
    }
    free(it);
    plist_free(root);
    return entries;
}

// Members are built in declaration order: `dir` must come first, because the variable and both
// file paths are taken from its path.
class SettingsStore : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv env{"CORVALLE_SETTINGS_DIR", dir.path()};
    std::string file = dir.file("Corvalle.plist");
    std::string legacy = dir.file("legacy-defaults.plist");
};

} // namespace

TEST_F(SettingsStore, FirstReadWritesDefaultBackAndSecondReadFindsIt)
{
    // The first read finds no entry, returns the default and stores it. The second read, given
    // default "7", still gets "0", which shows the write-back happened.
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", "0"), "0");
    EXPECT_EQ(readPlist(file), (std::map<std::string, std::string>{{"AILayers_tilessplit", "0"}}));
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", "7"), "0");

    std::string value = "untouched";
    // A miss returns false and leaves the output argument as it was.
    EXPECT_FALSE(getFromPlist("AILayers_missing", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(getFromPlist("AILayers_tilessplit", value));
    EXPECT_EQ(value, "0");
}

TEST_F(SettingsStore, WrittenFileIsValidXmlPlist)
{
    getFromReg("AILayers", "tilessplit", "0");
    const std::string xmllint = testing_support::findOnPath("xmllint");
    if (xmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    const testing_support::ProgramRun check = testing_support::runProgram({xmllint, "--noout", file});
    EXPECT_EQ(check.status, 0) << check.output;
    std::string xml = testing_support::readFile(file);
    EXPECT_NE(xml.find("<key>AILayers_tilessplit</key>"), std::string::npos);
    EXPECT_NE(xml.find("<string>0</string>"), std::string::npos);
}

TEST_F(SettingsStore, SectionsDifferingInCaseAreSeparate)
{
    // Keys are case-sensitive, so these two sections give two separate entries.
    setToReg("AILayers", "logging", "1");
    setToReg("AIlayers", "logging", "0");
    EXPECT_EQ(getFromReg("AILayers", "logging", "x"), "1");
    EXPECT_EQ(getFromReg("AIlayers", "logging", "x"), "0");
    EXPECT_EQ(readPlist(file).size(), 2u);
}

TEST_F(SettingsStore, LegacyValuesMigrateOnce)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> fileEntries;
        std::map<std::string, std::string> legacyEntries;
        std::string expected;
        std::string expectedInFile;
    };
    // In every case the legacy entry must be gone afterwards. This holds even when its value is
    // empty: that counts as absent, and the default "100" is stored instead.
    const Case cases[] = {
        {"file wins over legacy", {{"Corvalle Mirevo_scaleFactor", "150"}}, {{"Corvalle MirevoscaleFactor", "300"}}, "150", "150"},
        {"legacy only migrates", {}, {{"Corvalle MirevoscaleFactor", "300"}}, "300", "300"},
        {"empty legacy is absent", {}, {{"Corvalle MirevoscaleFactor", ""}}, "100", "100"},
        {"nothing anywhere", {}, {}, "100", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed so that each case starts from only its own entries.
        std::remove(file.c_str());
        std::remove(legacy.c_str());
        if (!c.fileEntries.empty())
            writePlist(file, c.fileEntries);
        if (!c.legacyEntries.empty())
            writePlist(legacy, c.legacyEntries);
        EXPECT_EQ(getFromReg("Corvalle Mirevo", "scaleFactor", "100"), c.expected);
        EXPECT_EQ(readPlist(file)["Corvalle Mirevo_scaleFactor"], c.expectedInFile);
        EXPECT_EQ(readPlist(legacy).count("Corvalle MirevoscaleFactor"), 0u);
    }
}

// A legacy file of an older release may hold many values that are not text
// (lists, window frames): they are dropped, and its text values migrate.
TEST_F(SettingsStore, ALegacyFileWithManyListsStillMigratesItsText)
{
    // One hundred array entries come before the single string value, which must still be found and
    // migrated.
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < 100; ++i)
        xml += "<key>recent" + std::to_string(i) + "</key><array><string>a</string></array>";
    xml += "<key>Corvalle MirevoscaleFactor</key><string>300</string></dict></plist>";
    testing_support::writeFile(legacy, xml);
    EXPECT_EQ(getFromReg("Corvalle Mirevo", "scaleFactor", "100"), "300");
    EXPECT_EQ(readPlist(file)["Corvalle Mirevo_scaleFactor"], "300");
}

// While the settings file cannot take a migrated value (damaged, or a folder
// in its place), the legacy file keeps it: it serves every read, and is
// still there to migrate once the settings file is mended.
TEST_F(SettingsStore, LegacyValuesStayWhileTheSettingsFileCannotTakeThem)
{
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder in place of the file" : "a file cut short");
        writePlist(legacy, {{"Corvalle MirevoscaleFactor", "300"}});
        if (folder)
            ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        else
            testing_support::writeFile(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>0</str");
        // Reading twice shows that the first read did not consume the legacy value, even though it
        // could not move it into the settings file.
        for (int read = 0; read < 2; ++read)
            EXPECT_EQ(getFromReg("Corvalle Mirevo", "scaleFactor", "100"), "300");
        EXPECT_EQ(readPlist(legacy)["Corvalle MirevoscaleFactor"], "300");

        // Once the blocking file or folder is gone, the next read migrates the value and deletes
        // the legacy entry.
        folder ? rmdir(file.c_str()) : std::remove(file.c_str());
        EXPECT_EQ(getFromReg("Corvalle Mirevo", "scaleFactor", "100"), "300");
        EXPECT_EQ(readPlist(file)["Corvalle Mirevo_scaleFactor"], "300");
        EXPECT_EQ(readPlist(legacy).count("Corvalle MirevoscaleFactor"), 0u);
        // Removing the new settings file lets the next iteration start from just a fresh legacy
        // file.
        std::remove(file.c_str());
    }
}

// A settings file kept elsewhere and linked into the folder (as dotfile
// managers do) stays a link, and the file it points to gets the change.
TEST_F(SettingsStore, ALinkedSettingsFileStaysALinkAndItsTargetIsWritten)
{
    const std::string elsewhere = dir.file("dotfiles");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    const std::string target = elsewhere + "/Corvalle.plist";
    writePlist(target, {{"AILayers_logging", "1"}});
    // The settings path becomes a link to a file in another folder that already holds one entry.
    // The write must add to that entry, not replace it.
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);

    setToReg("AILayers", "tilessplit", "3");
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::map<std::string, std::string> expected{{"AILayers_logging", "1"}, {"AILayers_tilessplit", "3"}};
    EXPECT_EQ(readPlist(target), expected);
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", "0"), "3");

    // A relative link to a file not made yet: the first write makes it there.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    ASSERT_EQ(std::remove(target.c_str()), 0);
    // The relative link resolves against the settings folder. It points into the still-existing
    // `dotfiles` folder, at a file that has just been deleted.
    ASSERT_EQ(symlink("dotfiles/Corvalle.plist", file.c_str()), 0);
    setToReg("AILayers", "tilessplit", "4");
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readPlist(target)["AILayers_tilessplit"], "4");
}

TEST_F(SettingsStore, MissingFolderWritesNothingAndThrowsNothing)
{
    std::string missing = dir.file("absent");
    // This inner variable overrides the fixture's, pointing at a folder that does not exist.
    // Writing must not create it.
    ScopedEnv inner("CORVALLE_SETTINGS_DIR", missing);
    EXPECT_NO_THROW(setToReg("AILayers", "x", "1"));
    EXPECT_EQ(getFromReg("AILayers", "x", "5"), "5");
    EXPECT_FALSE(testing_support::fileExists(missing));
}

TEST_F(SettingsStore, FileThatIsNotAPlistIsLeftUnchanged)
{
    // A dictionary whose key "x" holds arrays nested so deep that reading or
    // writing it would overflow the stack, after `hiding` (closing tags the
    // reader skips, as many as the nesting).
    const auto nested = [](const std::string& hidingOpen, const std::string& hidingClose) {
        // The nesting depth is far beyond what a recursive reader or writer can take on the stack.
        const int depth = 100000;
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
        if (!hidingOpen.empty()) {
            xml += hidingOpen;
            for (int i = 0; i < depth; ++i)
                xml += "</array>";
            xml += hidingClose;
        }
        xml += "<key>x</key>";
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        return xml + "</dict></plist>";
    };
    const std::string cases[] = {
        "this is not a property list\n\x01\x02",
        nested("", ""),
        nested("<!-- ", " -->"),
        nested("<key>y</key><string><![CDATA[", "]]></string>"),
        nested("<?hide ", " ?>"),
        // Closing tags with no opening ones, as a reader that skips them
        // differently from this count would see them.
        nested("<key>y</key><string>", "</string>"),
    };
    // Each kind of junk is tried as the settings file and as the legacy file. Comparing the bytes
    // afterwards proves that neither the read nor the write touched it.
    for (const std::string& path : {file, legacy}) {
        for (const std::string& junk : cases) {
            SCOPED_TRACE(path + ": " + junk.substr(0, 40));
            testing_support::writeFile(path, junk);
            EXPECT_EQ(getFromReg("AILayers", "tilessplit", "0"), "0");
            setToReg("AILayers", "tilessplit", "3");
            EXPECT_EQ(testing_support::readFile(path), junk);
            // Both paths are cleared, since the store may have made the other file during the
            // calls.
            std::remove(file.c_str());
            std::remove(legacy.c_str());
        }
    }
}

// A folder or a FIFO where a settings file belongs is no settings file: the
// defaults serve, nothing throws, nothing waits for a writer of the FIFO.
TEST_F(SettingsStore, AFolderOrAFifoInPlaceOfAFileIsLeftAsItIs)
{
    for (const std::string& path : {file, legacy}) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(path + (fifo ? " FIFO" : " folder"));
            // The path is either a FIFO or a folder, so opening it as a file must neither block
            // nor succeed.
            ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
            // Nothing usable can be read, so the integer fallback 7 comes back.
            EXPECT_EQ(getFromRegIntOr("AILayers", "tilessplit", 7), 7);
            EXPECT_NO_THROW(setToReg("AILayers", "tilessplit", "3"));
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
            ASSERT_EQ(fifo ? unlink(path.c_str()) : rmdir(path.c_str()), 0);
            // When the legacy path was tested, this removes any settings file the set made. When
            // the settings path itself was tested, it was already removed above and this call does
            // nothing.
            std::remove(file.c_str());
        }
    }
}

TEST_F(SettingsStore, NonStringValueCountsAsMissing)
{
    plist_t dict = plist_new_dict();
    // The value is stored as an unsigned integer node, not a string.
    plist_dict_set_item(dict, "AILayers_logging", plist_new_uint(1));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    testing_support::writeFile(file, std::string(xml, length));
    plist_to_xml_free(xml);
    plist_free(dict);

    std::string value;
    EXPECT_FALSE(getFromPlist("AILayers_logging", value));
    // Because the entry counts as missing, the read writes back "0" as text, replacing the integer
    // node.
    EXPECT_EQ(getFromReg("AILayers", "logging", "0"), "0");
    EXPECT_EQ(readPlist(file)["AILayers_logging"], "0");
}

TEST(SettingsInt, ParsesLikeTheStoredText)
{
    struct Case {
        const char* text;
        int expected;
    };
    // An empty text gives the fallback. Otherwise leading spaces and a sign are accepted and
    // digits are read up to the first non-digit, so "12ab" gives 12, and the largest 32-bit int
    // still fits.
    const Case parsed[] = {{"", 42}, {"12ab", 12}, {"  -7", -7}, {"+5", 5}, {"0", 0}, {"2147483647", 2147483647}};
    for (const Case& c : parsed)
        EXPECT_EQ(parseSettingInt(c.text, 42), c.expected) << '"' << c.text << '"';
    EXPECT_THROW(parseSettingInt("ab", 42), std::invalid_argument);
    EXPECT_THROW(parseSettingInt("99999999999", 42), std::out_of_range);
}

TEST_F(SettingsStore, IntegerReadsThrowOrFallBack)
{
    // Unparsable text makes `getFromRegInt` throw, while `getFromRegIntOr` returns its fallback.
    // An out-of-range value also falls back.
    setToReg("Corvalle Mirevo", "scaleFactor", "ab");
    EXPECT_THROW(getFromRegInt("Corvalle Mirevo", "scaleFactor", 100), std::invalid_argument);
    EXPECT_EQ(getFromRegIntOr("Corvalle Mirevo", "scaleFactor", 100), 100);
    setToReg("Corvalle Mirevo", "scaleFactor", "99999999999");
    EXPECT_EQ(getFromRegIntOr("Corvalle Mirevo", "scaleFactor", 100), 100);
    // For a missing key the integer default is returned and stored as the text "3".
    EXPECT_EQ(getFromRegInt("Corvalle Mirevo", "missing", 3), 3);
    EXPECT_EQ(readPlist(file)["Corvalle Mirevo_missing"], "3");
}

TEST_F(SettingsStore, ConcurrentWritersLoseNothing)
{
    // Odd indices are set and even ones are read with their index as the default, so both write
    // paths run in both threads. All 2 × 200 keys must survive, such as "T_a199" (a set) and
    // "T_b0" (a default write-back).
    constexpr int kKeys = 200;
    auto writer = [](const std::string& prefix) {
        for (int i = 0; i < kKeys; ++i) {
            if (i % 2)
                setToReg("T", prefix + std::to_string(i), std::to_string(i));
            else
                getFromReg("T", prefix + std::to_string(i), std::to_string(i));
        }
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    auto entries = readPlist(file);
    EXPECT_EQ(entries.size(), 2u * kKeys);
    EXPECT_EQ(entries["T_a199"], "199");
    EXPECT_EQ(entries["T_b0"], "0");
}

// Two processes (a batch and the editor, say) writing at once: each write
// reads, changes and writes back the whole file, so without a lock between
// them one would write back a file read before the other's change.
TEST_F(SettingsStore, WritersInSeveralProcessesLoseNothing)
{
    constexpr int kKeys = 150;
    std::vector<pid_t> children;
    for (const char* prefix : {"a", "b", "c"}) {
        // Each child writes its own 150 keys, so the file must end with 3 × 150 entries, such as
        // "T_c149".
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kKeys; ++i)
                setToReg("T", prefix + std::to_string(i), std::to_string(i));
            // `_exit` keeps the child from running on into the rest of the test body and from
            // running exit handlers that belong to the parent.
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto entries = readPlist(file);
    EXPECT_EQ(entries.size(), 3u * kKeys);
    EXPECT_EQ(entries["T_c149"], "149");
}

TEST_F(SettingsStore, DefaultWriteBackNeverOverwritesAConcurrentSet)
{
    // The reader's write-back and the writer's set race on the same key; the
    // set value must survive whichever comes first.
    for (int round = 0; round < 20; ++round) {
        // A new key each round makes sure no earlier round has already stored a value for it.
        const std::string name = "k" + std::to_string(round);
        std::thread reader([&] { getFromReg("T", name, "default"); });
        std::thread writer([&] { setToReg("T", name, "set"); });
        reader.join();
        writer.join();
        EXPECT_EQ(readPlist(file)["T_" + name], "set");
    }
}

TEST_F(SettingsStore, CreatesItsFolderPrivately)
{
    // None of the three nested folders exists yet, so the call has to create every level.
    std::string nested = dir.file("a/b/Corvalle");
    ScopedEnv inner("CORVALLE_SETTINGS_DIR", nested);
    EXPECT_TRUE(createSettingsFolder());
    struct stat st{};
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may read, write or enter the folder. The second call shows that an existing
    // folder also counts as success.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(createSettingsFolder());
}
