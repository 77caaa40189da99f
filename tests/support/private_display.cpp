/*
 * Gives each test process its own Xvfb server. server() creates the XvfbServer once, as a
 * function-local static, and its constructor does the whole startup. Startup forks; the child sets
 * a parent-death signal, puts the pipe's write end on descriptor 3 and execs Xvfb with -displayfd
 * 3. The parent reads the display number from the pipe up to a newline. usePrivateDisplay, guarded
 * by serverMutex, points DISPLAY at that server, and the destructor terminates and reaps the
 * server when statics are destroyed.
 */
#include "tests/support/private_display.h"

#include "platform/gl_drivers.h"
#include "tests/support/test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {
namespace {

class XvfbServer {
public:
    XvfbServer() { start(); }
    ~XvfbServer()
    {
        // pid_ stays -1 when startup failed or was abandoned, so there is nothing to signal;
        // waitpid is retried only when a signal interrupts it.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // display_ is set only after a full display number has arrived, so a non-empty name means the
    // server is listening.
    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }

private:
    void start()
    {
        const std::string xvfb = findOnPath("Xvfb");
        if (xvfb.empty()) {
            failure_ = "Xvfb is not installed (scripts/install-deps installs it)";
            return;
        }
        int pipeFds[2];
        // O_CLOEXEC keeps both ends out of any program that another thread execs at the same time;
        // the child's copy on descriptor 3 is made without the flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            failure_ = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        // Everything the child needs is made before fork: between fork and
        // exec a multi-threaded process may only make plain system calls.
        const int childFd = 3;
        const std::string fdText = std::to_string(childFd);
        std::vector<std::string> arguments = {xvfb,  "-displayfd", fdText, "-screen", "0", "1600x1000x24",
                                              "-nolisten", "tcp", "-noreset", "+extension", "GLX"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();

        const pid_t pid = fork();
        if (pid < 0) {
            failure_ = std::string("fork: ") + std::strerror(errno);
            close(pipeFds[0]);
            close(pipeFds[1]);
            return;
        }
        if (pid == 0) {
            // The server dies with the test process, even when it crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died before prctl ran, the death signal would never arrive, so the
            // child gives up.
            if (getppid() != parent)
                _exit(1);
            // When the write end already is descriptor 3, dup2 onto itself would change nothing
            // and leave close-on-exec set, so the flag is cleared directly instead.
            if (pipeFds[1] == childFd)
                fcntl(childFd, F_SETFD, 0);
            else
                dup2(pipeFds[1], childFd); // the copy is not closed on exec
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execv(argv[0], argv.data());
            // If exec fails, the child exits and the parent's read sees end of file without a
            // newline, which reports as a startup failure.
            _exit(127);
        }
        pid_ = pid;
        // The parent closes its write end so that a read reaches end of file once the child's copy
        // closes.
        close(pipeFds[1]);
        std::string number;
        pollfd waitFor{pipeFds[0], POLLIN, 0};
        // The server writes its display number once it listens.
        while (number.find('\n') == std::string::npos) {
            // Each poll waits up to 60000 ms; the number may arrive in pieces, so bytes are
            // gathered until a newline appears.
            const int ready = poll(&waitFor, 1, 60000);
            if (ready <= 0)
                break;
            char buffer[32];
            const ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
            if (count <= 0)
                break;
            number.append(buffer, size_t(count));
        }
        close(pipeFds[0]);
        if (number.find('\n') == std::string::npos) {
            failure_ = "Xvfb did not report a display within a minute";
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        // A reply of "12\n" gives ":12".
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string failure_;
};

std::mutex serverMutex;
XvfbServer* startedServer = nullptr;

XvfbServer& server()
{
    static XvfbServer instance;
    // A test process opens and ends GLFW several times: Mesa's libraries
    // stay loaded in between (platform/gl_drivers.h).
    if (!startedServer && instance.running())
        keepGlDriversLoaded();
    // startedServer is set even when startup failed, which is why privateDisplayName also checks
    // running().
    startedServer = &instance;
    return instance;
}

} // namespace

bool usePrivateDisplay(std::string* why)
{
    std::lock_guard<std::mutex> lock(serverMutex);
    XvfbServer& xvfb = server();
    if (!xvfb.running()) {
        if (why)
            *why = xvfb.failure();
        return false;
    }
    // Overwriting is on, so any DISPLAY inherited from the caller is replaced.
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    // Only the private display: an X11 program must not reach a desktop.
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

std::string privateDisplayName()
{
    std::lock_guard<std::mutex> lock(serverMutex);
    return startedServer && startedServer->running() ? startedServer->display() : std::string();
}

} // namespace testing_support
