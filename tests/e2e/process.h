// Child processes for the end-to-end tests: started in their own process group, killed
// with that group when the parent dies or the owner goes away, and waited for with a
// time-out, never for ever.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"

namespace vastren::e2e {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;
using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProcessOptions {
    std::vector<std::string> argv;  // argv[0] is looked up in PATH unless it holds a "/"
    Environment environment;        // added to, or replacing entries of, our own
    std::string outputPath;         // stdout and stderr go here; empty: /dev/null
    int inheritFd = -1;             // one descriptor the child keeps open
};

// The full path of a program in PATH, or empty.
std::string FindProgram(const std::string& name);

class Process {
public:
    explicit Process(const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // The exit code (128 + signal for a killed child), or nothing while it still runs
    // when the time-out passes.
    std::optional<int> wait(Milliseconds timeout);
    // SIGTERM to the group, then SIGKILL once grace has passed; returns the exit code.
    int stop(Milliseconds grace = 5000ms);
    // SIGKILL to the group, at once.
    int kill();

private:
    std::optional<int> reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

struct RunResult {
    std::optional<int> exitCode;  // nothing when it was killed on time-out
    std::string output;           // stdout and stderr together
    bool ok() const { return exitCode == 0; }
};

// Runs a short command to its end, killing it when it takes longer than timeout.
RunResult RunCommand(const std::vector<std::string>& argv, const Environment& environment = {},
                     Milliseconds timeout = 10000ms);

// Polls condition every step until it holds or timeout has passed; true when it held.
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout,
               Milliseconds step = 25ms);

using vastren::testing::TempDir;

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);

}  // namespace vastren::e2e
