#include "tests/support/window_user.h"

#include "tests/support/xdotool.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <thread>

namespace testing_support {
namespace {

// Runs `work` on this thread while `user` acts on the first window titled
// `titlePrefix`; `noWindow` is called (on the person's thread) when none
// showed.
void showWindowTo(const std::function<void()>& work, const WindowUser& user, const std::string& titlePrefix,
                  const std::function<void()>& noWindow)
{
    std::atomic<bool> ended{false};
    std::thread person([&] {
        const std::optional<x11::WindowId> window = x11::waitForWindow(titlePrefix, 60.0);
        EXPECT_TRUE(window) << "no window titled " << titlePrefix << " appeared";
        if (window)
            user(*window, ended);
        else if (noWindow)
            noWindow();
    });
    work();
    ended = true;
    person.join();
}

// Whether the process behind `pidfd` ends within `milliseconds` (a process
// file descriptor turns readable when its process ends).
bool endsWithin(int pidfd, int milliseconds)
{
    pollfd ending{pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&ending, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    return ready != 0;
}

// Process file descriptors through their system calls: Debian 12's
// <sys/pidfd.h> declares its wrappers without C linkage for C++.
int openProcess(int pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

void signalProcess(int pidfd, int signal)
{
    syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// A program started for a window test, held by a process file descriptor:
// unlike its pid, which may go to another process once the program has been
// waited for, the descriptor signals only the program itself.
class StartedProgram {
public:
    StartedProgram() = default;
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram()
    {
        if (pidfd_ >= 0)
            close(pidfd_);
    }

    // Called on the thread that started it, before its end is waited for.
    void started(int pid)
    {
        pid_ = pid;
        pidfd_ = openProcess(pid);
    }

    // Ends the program as a user would first, then by signals, giving it ten
    // seconds at each step to go.
    void end()
    {
        const int pidfd = pidfd_.load();
        if (pidfd < 0 || endsWithin(pidfd, 0))
            return;
        for (const x11::WindowId window : x11::windowsOfProcess(pid_.load()))
            x11::sendCloseRequest(window);
        struct Signal {
            int number;
            const char* name;
        };
        for (const Signal signal : {Signal{SIGTERM, "SIGTERM"}, Signal{SIGKILL, "SIGKILL"}}) {
            if (endsWithin(pidfd, 10000))
                return;
            ADD_FAILURE() << "the program did not end; sending it " << signal.name;
            signalProcess(pidfd, signal.number);
        }
    }

private:
    std::atomic<int> pid_{0};
    std::atomic<int> pidfd_{-1};
};

} // namespace

void whileWindowShows(const std::function<void()>& work, const WindowUser& user, const std::string& titlePrefix)
{
    showWindowTo(work, user, titlePrefix, nullptr);
}

ProgramRun runWhileWindowShows(const std::vector<std::string>& arguments, const WindowUser& user,
                               const std::string& titlePrefix)
{
    StartedProgram program;
    ProgramRun run;
    showWindowTo([&] { run = runProgram(arguments, [&](int pid) { program.started(pid); }); }, user, titlePrefix,
                 [&] { program.end(); });
    return run;
}

void pressReturnUntilEnded(x11::WindowId window, const std::atomic<bool>& ended)
{
    // Return applies once the first retouch is ready, which under the
    // sanitizers on a busy machine has taken most of a minute.
    constexpr double patience = 180.0;
    if (!xdotool::pressUntil(window, "Return", [&] { return ended.load(); }, patience)) {
        ADD_FAILURE() << "Return did not end the window";
        x11::sendCloseRequest(window);
    }
}

void pressCloseButton(x11::WindowId window, const std::atomic<bool>& /*ended*/)
{
    EXPECT_TRUE(x11::sendCloseRequest(window)) << "the close request could not be sent";
}

bool editorUndimmed(const x11::RgbaImage& image)
{
    const uint8_t red = image.pixel(image.width - 2, 2)[0];
    return red >= 10 && red < 60;
}

} // namespace testing_support
