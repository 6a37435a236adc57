/*
 * Starts an Xvfb server for the end-to-end tests and acts as the user on it. Start launches the
 * server, reads the display number it chose from a pipe, and returns only once xdotool gets an
 * answer from that display. The resulting environment carries the display name to the programs
 * under test and to Desktop, which runs one xdotool command per action. Failures come back as
 * null, empty or false results, so callers have to check them.
 */
#include "display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cctype>

namespace vastren::e2e {

namespace {

// Bigger than the phone screen at scale 2 (352 x 440), with room around it.
constexpr char kScreenGeometry[] = "640x520x24";

// Reads the display number Xvfb writes once it accepts clients.
std::optional<std::string> ReadDisplayNumber(int fd, Milliseconds timeout) {
    // The number may arrive in pieces, so text is gathered until a newline, the end of the pipe or
    // the deadline.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && text.find('\n') == std::string::npos) {
        pollfd entry{fd, POLLIN, 0};
        // Waiting at most 100 ms at a time lets the loop look at the deadline again even when
        // nothing arrives.
        if (::poll(&entry, 1, 100) <= 0) {
            continue;
        }
        std::array<char, 32> buffer{};
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<size_t>(got));
    }
    // Cuts the newline and whatever else follows the last digit, so "99\n" becomes "99"; text
    // without digits ends up empty and counts as no number.
    while (!text.empty() && !std::isdigit(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

// Joins the names for a message: one missing tool gives just its name, both give "Xvfb and
// xdotool".
std::string MissingDisplayTools() {
    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (FindProgram(tool).empty()) {
            missing += missing.empty() ? tool : std::string(" and ") + tool;
        }
    }
    return missing;
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::Start(const std::string& logPath,
                                                      std::string& why) {
    // O_CLOEXEC keeps both ends out of programs started meanwhile. Xvfb still needs the write end,
    // so its number goes to -displayfd and the descriptor to ProcessOptions.
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        why = "no pipe for Xvfb";
        return nullptr;
    }
    // With -displayfd the server picks a free number itself, so parallel runs do not collide.
    // -noreset keeps it from resetting when its last client leaves, which happens after each short
    // xdotool call.
    auto server = std::make_unique<Process>(
        ProcessOptions{{"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0",
                        kScreenGeometry, "-nolisten", "tcp", "-noreset"},
                       {},
                       logPath,
                       pipe[1]});
    ::close(pipe[1]);
    // The parent's write end has to be closed before this read. Otherwise the pipe would never end
    // if Xvfb died early, and the full 20 seconds would pass.
    const std::optional<std::string> number = ReadDisplayNumber(pipe[0], 20000ms);
    ::close(pipe[0]);
    if (!server->started() || !number) {
        why = "Xvfb did not start (see " + logPath + ")";
        return nullptr;
    }
    auto display = std::make_unique<VirtualDisplay>(std::move(server), ":" + *number);
    // Having a number does not yet show that a client gets through, so a harmless query is
    // repeated for up to 10 seconds.
    const bool answers = WaitUntil(
        [&] {
            return RunCommand({"xdotool", "getdisplaygeometry"}, display->environment()).ok();
        },
        10000ms, 50ms);
    if (!answers) {
        why = "display " + display->name() + " does not answer";
        return nullptr;
    }
    return display;
}

VirtualDisplay::VirtualDisplay(std::unique_ptr<Process> server, std::string name)
    : server_(std::move(server)), name_(std::move(name)) {}

// QT_QPA_PLATFORM makes Qt programs use X11 even inside a Wayland session, and XAUTHORITY keeps
// clients from reading the user's own X credentials.
Environment VirtualDisplay::environment() const {
    return {{"DISPLAY", name_},
            {"QT_QPA_PLATFORM", "xcb"},
            {"XAUTHORITY", "/dev/null"},
            // Read only by sanitizer builds.
            {"LSAN_OPTIONS", std::string("suppressions=") + VASTREN_E2E_LEAK_SUPPRESSIONS}};
}

// Copies the environment, so no reference to the display object is kept; the server must still be
// running when commands are sent.
Desktop::Desktop(const VirtualDisplay& display) : environment_(display.environment()) {}

RunResult Desktop::xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    return RunCommand(arguments, environment_, 10000ms);
}

std::optional<std::string> Desktop::waitForWindow(pid_t pid, Milliseconds timeout,
                                                  Milliseconds step) const {
    std::string window;
    WaitUntil(
        [&] {
            const RunResult found =
                xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
            if (!found.ok()) {
                return false;
            }
            // xdotool prints one window id per line and the first is taken. Without a newline,
            // find returns npos and substr keeps the whole output.
            window = found.output.substr(0, found.output.find('\n'));
            return !window.empty();
        },
        timeout, step);
    // The window itself tells success from time-out, which is why the result of WaitUntil is not
    // used.
    if (window.empty()) {
        return std::nullopt;
    }
    return window;
}

// A search without an exit code proves nothing about the windows, so it is tried again instead of
// counting as none left.
bool Desktop::waitForNoWindow(pid_t pid, Milliseconds timeout, Milliseconds step) const {
    return WaitUntil(
        [&] {
            const RunResult found =
                xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
            // Nothing found is a failed search.
            return found.exitCode.has_value() && !found.ok();
        },
        timeout, step);
}

bool Desktop::focus(const std::string& window) const {
    // --sync waits until the window really has the focus, so keys sent next do not go to another
    // window.
    return xdotool({"windowfocus", "--sync", window}).ok();
}

bool Desktop::key(std::string_view name) const {
    return xdotool({"key", "--delay", "60", std::string(name)}).ok();
}

// Sends all keys in one xdotool run, 120 ms apart. The 10 second limit covers the whole run, which
// leaves room for roughly 80 keys.
bool Desktop::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments{"key", "--delay", "120"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    return xdotool(arguments).ok();
}

// At 40 ms a character, the same limit allows about 250 characters per call.
bool Desktop::type(std::string_view text) const {
    return xdotool({"type", "--delay", "40", std::string(text)}).ok();
}

// Without a window the grab tool gets only the path and takes the whole screen. It is a separate
// program, so it is run directly and with a longer limit.
bool Desktop::screenshot(const std::string& path, const std::string& window) const {
    std::vector<std::string> arguments{VASTREN_E2E_GRAB, path};
    if (!window.empty()) {
        arguments.push_back(window);
    }
    return RunCommand(arguments, environment_, 20000ms).ok();
}

}  // namespace vastren::e2e
