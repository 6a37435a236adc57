/*
 * Starts programs in process groups of their own and collects their exit codes, with small helpers
 * for polling and files. Process prepares everything before the fork, because the child may do
 * very little before it calls exec. Waiting, stopping and killing all end in reap, which kills
 * what is left of the group, collects the leader and stores its exit code; from then on the stored
 * code answers and the pid is not signalled again. RunCommand builds on this for short commands
 * and returns their output.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace vastren::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The map keeps one value per name, so an entry in extra replaces the inherited one instead of
// standing beside it. Names end at the first equals sign, so values may contain more of them.
std::vector<std::string> MergedEnvironment(const Environment& extra) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) {
            merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [key, value] : extra) {
        merged[key] = value;
    }
    std::vector<std::string> result;
    result.reserve(merged.size());
    for (const auto& [key, value] : merged) {
        result.push_back(key + "=" + value);
    }
    return result;
}

// The pointers lead into the strings of texts, which must outlive them and stay unchanged. execve
// needs the null at the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartChild(const char* path, char* const* argv, char* const* envp, int output,
                             int inheritFd, pid_t parent) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, its death signal would never come; the changed
    // parent pid reveals that.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // Programs that read standard input get end of file at once instead of waiting for the
    // terminal.
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    // Clears close-on-exec in the child alone; the parent's descriptor keeps its flag, so other
    // children do not inherit it by this.
    if (inheritFd >= 0) {
        ::fcntl(inheritFd, F_SETFD, 0);
    }
    // The signal mask survives exec, so a SIGTERM blocked in the test program would otherwise stay
    // blocked in the child.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    ::_exit(127);
}

pid_t Spawn(const ProcessOptions& options, int output) {
    if (options.argv.empty()) {
        return -1;
    }
    const std::string path = options.argv[0].find('/') == std::string::npos
                                 ? FindProgram(options.argv[0])
                                 : options.argv[0];
    if (path.empty()) {
        return -1;
    }
    // These copies live in the parent's frame and are complete before the fork, as allocating
    // memory in the child could deadlock on a lock held by another thread.
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> envp = MergedEnvironment(options.environment);
    const std::vector<char*> argvPointers = Pointers(argv);
    const std::vector<char*> envPointers = Pointers(envp);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // A failing exec does not show here: the pid is valid, and the child ends with code 127.
    if (pid == 0) {
        StartChild(path.c_str(), argvPointers.data(), envPointers.data(), output, options.inheritFd,
                   parent);
    }
    if (pid > 0) {
        // Also here, so a signal to the group cannot miss a child that has not run yet.
        ::setpgid(pid, pid);
    }
    return pid;
}

int ExitCode(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

Process::Process(const ProcessOptions& options) {
    const std::string outputPath = options.outputPath.empty() ? "/dev/null" : options.outputPath;
    // Appending lets several writers share the file without overwriting each other. Close-on-exec
    // drops this descriptor at exec, while the copies made by dup2 stay open as the child's
    // output.
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0) {
        return;
    }
    pid_ = Spawn(options, output);
    ::close(output);
}

Process::~Process() {
    // Costs nothing once the exit code is known, since stop() then returns it without sending a
    // signal.
    if (started()) {
        stop(2000ms);
    }
}

// Returns the exit code if the leader has ended, else nothing; with block set it waits for the
// end.
std::optional<int> Process::reap(bool block) {
    // A collected pid may be given to a new process, so it must not be waited for or signalled
    // again.
    if (exitCode_ || !started()) {
        return exitCode_;
    }
    // Looked at without reaping first: while the leader is a zombie its group id cannot
    // be handed to anyone else, so the kill below reaches only what it left behind.
    siginfo_t info{};
    int result = 0;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                          WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    // The child cannot be waited for, for example because it was collected elsewhere; -1 is stored
    // so that callers do not wait on.
    if (result < 0) {
        exitCode_ = -1;
        return exitCode_;
    }
    // With WNOHANG, waitid also succeeds when nothing has ended and leaves si_pid at 0, which is
    // why info starts zeroed.
    if (info.si_pid != pid_) {
        return std::nullopt;
    }
    ::killpg(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode_ = ExitCode(status);
    return exitCode_;
}

bool Process::running() {
    return started() && !reap(false);
}

std::optional<int> Process::wait(Milliseconds timeout) {
    WaitUntil([this] { return !running(); }, timeout, 10ms);
    // Gives the code stored during the polling, or takes one last look after a time-out.
    return reap(false);
}

int Process::stop(Milliseconds grace) {
    if (!running()) {
        return exitCode_.value_or(-1);
    }
    ::killpg(pid_, SIGTERM);
    if (const std::optional<int> code = wait(grace)) {
        return *code;
    }
    return kill();
}

int Process::kill() {
    if (!running()) {
        return exitCode_.value_or(-1);
    }
    ::killpg(pid_, SIGKILL);
    // Blocking is acceptable here because SIGKILL can be neither caught nor ignored.
    return reap(true).value_or(-1);
}

RunResult RunCommand(const std::vector<std::string>& argv, const Environment& environment,
                     Milliseconds timeout) {
    const TempDir dir("vastren-run");
    const std::string outputPath = dir.path() + "/output";
    RunResult result;
    {
        // The inner scope ends the process before its output is read, and dir outlives both.
        Process process({argv, environment, outputPath, -1});
        if (!process.started()) {
            result.output = "cannot start " + (argv.empty() ? std::string() : argv[0]);
            return result;
        }
        result.exitCode = process.wait(timeout);
        if (!result.exitCode) {
            process.kill();
        }
    }
    result.output = ReadFile(outputPath);
    return result;
}

// The condition is tested before the clock, so a time-out of zero still tests it once; the last
// sleep may overrun the deadline by up to a step.
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout, Milliseconds step) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing before the check brings out write errors, such as a full disk, that buffering would
    // still hide.
    return static_cast<bool>(out.flush());
}

}  // namespace vastren::e2e
