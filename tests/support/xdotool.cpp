#include "tests/support/xdotool.h"

#include "tests/support/test_support.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace testing_support::xdotool {
namespace {

const std::string& program()
{
    static const std::string found = findOnPath("xdotool");
    return found;
}

std::string id(x11::WindowId window)
{
    return std::to_string(window);
}

} // namespace

bool run(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {program()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command).status == 0;
}

bool focus(x11::WindowId window)
{
    return run({"windowmap", "--sync", id(window)}) && run({"windowraise", id(window)}) &&
           run({"windowfocus", "--sync", id(window)});
}

bool key(x11::WindowId window, const std::string& keys)
{
    return focus(window) && run({"key", "--clearmodifiers", keys});
}

bool keyDown(x11::WindowId window, const std::string& keys)
{
    return focus(window) && run({"keydown", keys});
}

bool keyUp(x11::WindowId window, const std::string& keys)
{
    return focus(window) && run({"keyup", keys});
}

bool moveMouse(x11::WindowId window, int x, int y)
{
    return run({"mousemove", "--sync", "--window", id(window), std::to_string(x), std::to_string(y)});
}

bool click(x11::WindowId window, int x, int y, int button)
{
    return focus(window) && moveMouse(window, x, y) && run({"click", std::to_string(button)});
}

bool drag(x11::WindowId window, int fromX, int fromY, int toX, int toY, int button)
{
    if (!focus(window) || !moveMouse(window, fromX, fromY) || !run({"mousedown", std::to_string(button)}))
        return false;
    // In steps, so the window sees a stroke rather than a jump.
    const int steps = 8;
    bool moved = true;
    for (int i = 1; i <= steps && moved; ++i)
        moved = moveMouse(window, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    return run({"mouseup", std::to_string(button)}) && moved;
}

bool pressUntil(x11::WindowId window, const std::string& keys, const std::function<bool()>& done,
                double timeoutSeconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // A loaded machine draws frames further apart: each press that was lost
    // is held longer, up to a little below the server's key repeat delay.
    std::chrono::milliseconds held(150);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (done())
            break;
        keyDown(window, keys);
        std::this_thread::sleep_for(held);
        run({"keyup", keys});
        held = std::min(held * 2, std::chrono::milliseconds(600));
    }
    return done();
}

bool wheel(x11::WindowId window, int x, int y, int clicks)
{
    if (!focus(window) || !moveMouse(window, x, y))
        return false;
    const int button = clicks > 0 ? 4 : 5;
    const int count = clicks > 0 ? clicks : -clicks;
    return count == 0 || run({"click", "--repeat", std::to_string(count), std::to_string(button)});
}

} // namespace testing_support::xdotool
