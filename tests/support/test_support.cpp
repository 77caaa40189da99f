#include "tests/support/test_support.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir()
{
    const char* root = std::getenv("CORVALLE_TEST_TMP");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/t-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    if (const char* old = std::getenv(name_.c_str()))
        previous_ = old;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool waitUntil(const std::function<bool()>& condition, double limitSeconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool fileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::set<std::string> folderEntries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

namespace {

// Starts argv[0] with its standard output on `out` and its standard error on
// `err` (write ends of pipes); -1 when it cannot. The argument list is made
// before fork: window tests run programs (xdotool) from a thread of their
// own, and between fork and exec a multi-threaded process may only make
// plain system calls.
pid_t startProgram(const std::vector<char*>& argv, int out, int err)
{
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::vector<char*> argumentList(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The exit status of `pid` (a signal gives 128 + signal).
int exitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

ProgramRun runProgram(const std::vector<std::string>& arguments)
{
    return runProgram(arguments, nullptr);
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::function<void(int pid)>& started)
{
    ProgramRun result;
    if (arguments.empty())
        return result;
    const std::vector<char*> argv = argumentList(arguments);
    // Closed on exec, so a program another thread starts meanwhile does not
    // hold this pipe open (dup2 gives the child's copies without the flag).
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = startProgram(argv, pipeFds[1], pipeFds[1]);
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return result;
    }
    if (started)
        started(int(pid));
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        result.output.append(buffer, size_t(count));
    close(pipeFds[0]);
    result.status = exitStatus(pid);
    return result;
}

SeparateRun runProgramApart(const std::vector<std::string>& arguments)
{
    SeparateRun result;
    if (arguments.empty())
        return result;
    const std::vector<char*> argv = argumentList(arguments);
    int outFds[2], errFds[2];
    if (pipe2(outFds, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errFds, O_CLOEXEC) != 0) {
        close(outFds[0]);
        close(outFds[1]);
        return result;
    }
    const pid_t pid = startProgram(argv, outFds[1], errFds[1]);
    close(outFds[1]);
    close(errFds[1]);
    // Both pipes are read as they fill: a program that writes much to one
    // while the other is waited on would block for good.
    pollfd streams[2] = {{outFds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
    std::string* texts[2] = {&result.output, &result.errors};
    int open = pid < 0 ? 0 : 2;
    while (open > 0) {
        if (poll(streams, 2, -1) < 0)
            continue; // EINTR
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(streams[i].fd, buffer, sizeof(buffer));
            if (count > 0) {
                texts[i]->append(buffer, size_t(count));
            } else if (count == 0 || errno != EINTR) {
                streams[i].fd = -1; // poll skips a negative descriptor
                --open;
            }
        }
    }
    close(outFds[0]);
    close(errFds[0]);
    if (pid >= 0)
        result.status = exitStatus(pid);
    return result;
}

std::string samplePortrait()
{
    const std::string sample = std::string(CORVALLE_SOURCE_DIR) + "/samples/astronaut.png";
    // The script's words are not wanted (a missing sample is said by the
    // test). Other test processes may fetch it at the same moment: the script
    // renames the sample into place whole, so it is complete once it exists.
    if (!fileExists(sample))
        runProgram({std::string(CORVALLE_SOURCE_DIR) + "/scripts/fetch-sample"});
    return fileExists(sample) ? sample : std::string();
}

int runInChild(const std::function<int()>& body)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool addressSpaceLimitsTestable()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

uint64_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kib = 0;
        if (std::sscanf(line.c_str(), "VmSize: %llu kB", &kib) == 1)
            return uint64_t(kib) * 1024;
    }
    return 0;
}

bool limitAddressSpace(uint64_t headroom)
{
    const uint64_t used = addressSpaceInUse();
    if (used == 0)
        return false;
    const rlimit limit{rlim_t(used + headroom), rlim_t(used + headroom)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace testing_support
