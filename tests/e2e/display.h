// A virtual X display for the end-to-end tests, and what a user does on it: keys and
// typed text through xdotool, windows found by process, screenshots of the screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace vastren::e2e {

// Empty when Xvfb and xdotool are both installed, else which one is missing.
std::string MissingDisplayTools();

class VirtualDisplay {
public:
    // Xvfb on a display number it picks itself; null, with why filled, on failure.
    static std::unique_ptr<VirtualDisplay> Start(const std::string& logPath, std::string& why);
    explicit VirtualDisplay(std::unique_ptr<Process> server, std::string name);

    const std::string& name() const { return name_; }  // ":N"
    // DISPLAY for the programs shown on it, the xcb platform for Qt programs, and what
    // a sanitizer build must not count against them.
    Environment environment() const;

private:
    std::unique_ptr<Process> server_;
    std::string name_;
};

// xdotool on one display. Every call has its own time-out.
class Desktop {
public:
    explicit Desktop(const VirtualDisplay& display);

    // The first visible window of that process, waiting up to timeout for it to appear.
    std::optional<std::string> waitForWindow(pid_t pid, Milliseconds timeout,
                                             Milliseconds step = 50ms) const;
    // Whether the process has no visible window left within timeout.
    bool waitForNoWindow(pid_t pid, Milliseconds timeout, Milliseconds step = 50ms) const;
    bool focus(const std::string& window) const;
    // Key names as xdotool knows them: "F1", "F2", "Up", "Down", "Return", "Escape".
    bool key(std::string_view name) const;
    bool keys(const std::vector<std::string>& names) const;
    bool type(std::string_view text) const;
    // The screen (or one window) as a PNG, through the grab tool built with the tests.
    bool screenshot(const std::string& path, const std::string& window = {}) const;

private:
    RunResult xdotool(std::vector<std::string> arguments) const;

    Environment environment_;
};

}  // namespace vastren::e2e
