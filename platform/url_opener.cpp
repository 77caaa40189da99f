#include "platform/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

// xdg-open may stay until the browser it started has ended, so it is not
// waited for; ended children are collected here instead of lingering.
struct Children {
    std::mutex mutex;
    std::vector<pid_t> running;
};

Children& children()
{
    static Children instance;
    return instance;
}

void reapEnded(std::vector<pid_t>& running)
{
    running.erase(std::remove_if(running.begin(), running.end(),
                                 [](pid_t pid) {
                                     const pid_t result = waitpid(pid, nullptr, WNOHANG);
                                     // Ended, or reaped by a host that ignores SIGCHLD.
                                     return result == pid || result < 0;
                                 }),
                  running.end());
}

} // namespace

bool openUrlInBrowser(const std::string& url)
{
    std::lock_guard<std::mutex> lock(children().mutex);
    reapEnded(children().running);

    std::string program = "xdg-open";
    std::string argument = url;
    char* const arguments[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, arguments, environ) != 0)
        return false;
    children().running.push_back(pid);
    return true;
}
