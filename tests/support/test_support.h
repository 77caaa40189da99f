// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under $CORVALLE_TEST_TMP (or /tmp), removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// The names in a folder (without "." and ".."); empty when it cannot be read.
std::set<std::string> folderEntries(const std::string& folder);

// Looks at `condition` every few milliseconds until it holds; false when it
// did not within `limitSeconds`. Tests wait for what they need this way,
// never for a fixed time: the limit is generous, a bound for a broken test
// on a loaded machine, and a fast machine never reaches it.
bool waitUntil(const std::function<bool()>& condition, double limitSeconds = 60.0);

// The public-domain sample portrait, samples/astronaut.png of the source
// tree, fetched by scripts/fetch-sample when missing; empty when it cannot be
// fetched (no network, no apt).
std::string samplePortrait();

// Exit status (a signal gives 128 + signal) and everything the program wrote
// to standard output and standard error, in the order it wrote it.
struct ProgramRun {
    int status = -1;
    std::string output;
};
// The executable `name` on PATH (/usr/bin:/bin when PATH is unset); empty
// when there is none.
std::string findOnPath(const std::string& name);
// Runs the program arguments[0] (a path, not searched on PATH) to its end.
ProgramRun runProgram(const std::vector<std::string>& arguments);
// As runProgram; `started` is told the program's process id once it runs,
// before its end is waited for, so a test can end a program that waits for
// good.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::function<void(int pid)>& started);

// Exit status and what the program wrote to each of its streams, apart.
struct SeparateRun {
    int status = -1;
    std::string output; // standard output
    std::string errors; // standard error
};
// As runProgram, with standard output and standard error kept apart.
SeparateRun runProgramApart(const std::vector<std::string>& arguments);

// Runs `body` in a forked child and returns its exit status (a signal gives
// 128 + signal). For code that may crash or that needs a process of its own.
int runInChild(const std::function<int()>& body);

// False in the ASan and TSan builds, which reserve terabytes of address space
// for their shadow memory: an address-space limit (RLIMIT_AS) cannot be
// tested there.
bool addressSpaceLimitsTestable();
// The process's virtual size (VmSize), in bytes; 0 when unknown.
uint64_t addressSpaceInUse();
// Lowers RLIMIT_AS to what the process uses now plus `headroom` bytes; false
// when it cannot. For a child process.
bool limitAddressSpace(uint64_t headroom);

} // namespace testing_support
