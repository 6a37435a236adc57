// measure_startup: the client next to a minimal Qt Widgets window, in one run, each on a
// virtual display of its own: the time from start to the first visible window, the
// resident memory once logged in with 1,000 contacts, and the CPU time used over 30 idle
// seconds: offline with an empty list, logged in with 1,000 contacts shown (a list far
// longer than the screen, presence and keep-alives going) and offline with that list
// cached. Goals: start-up within 2x, memory within 1.5x, no CPU time when idle. Then the
// cost of a long list: one Down key and its repaint, and login to the settled first page,
// with 100,000 contacts against 100, the resident memory with 100,000 contacts, going
// offline when the server drops the session and Quit. "lists" as the only argument runs
// the list-size runs alone. Prints the numbers and their ratios; only a broken set-up
// makes it fail.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "accounts_file.h"
#include "display.h"
#include "peer.h"
#include "programs.h"
#include "test_server.h"

namespace vastren::e2e {
namespace {

constexpr int kStartRuns = 5;
constexpr int kContacts = 1000;
constexpr auto kIdle = 30s;
constexpr auto kSettle = 3s;
// The memory run and the idle runs go at once, each with an account of its own, since a
// second login of an account pushes out the first.
constexpr char kOwner[] = "500100";
constexpr char kWatcher[] = "500001";
constexpr char kIdleOwner[] = "500200";
constexpr char kIdleWatcher[] = "500002";
// Nothing listens here: the client stays offline.
constexpr uint16_t kClosedPort = 1;

struct Measures {
    double startupMs = 0;
    double residentMiB = 0;
};

// CPU seconds over the idle time.
struct IdleCpu {
    double offlineEmpty = 0;
    double onlineLongList = 0;
    double offlineLongList = 0;
    double minimal = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A memory line of the process's status ("VmRSS:", "VmHWM:"), in MiB.
double StatusMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(field.size())) / 1024.0;
        }
    }
    return 0;
}

double ResidentMiB(pid_t pid) {
    return StatusMiB(pid, "VmRSS:");
}

// User plus system time, in clock ticks: fields 14 and 15 after the command name.
long CpuTicks(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(end + 2));
    std::string skipped;
    for (int field = 3; field < 14 && fields >> skipped; ++field) {
    }
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return user + system;
}

std::string AccountsWithContacts() {
    std::string text;
    for (const char* owner : {kOwner, kIdleOwner}) {
        text += "account " + std::string(owner) + " owner\n";
        for (int group = 1; group <= 10; ++group) {
            text += "group " + std::to_string(group) + " Group " + std::to_string(group) + "\n";
        }
        for (int i = 0; i < kContacts; ++i) {
            const int group = 1 + i % 10;
            text += "contact " + std::to_string(600000 + i) + " " + std::to_string(group) + " " +
                    std::to_string(100 + i) + " Contact " + std::to_string(i) + "\n";
        }
    }
    for (const auto& [watcher, owner] :
         {std::pair{kWatcher, kOwner}, std::pair{kIdleWatcher, kIdleOwner}}) {
        text += "account " + std::string(watcher) + " watcher\ngroup 1 All\ncontact " +
                std::string(owner) + " 1 1 Owner\n";
    }
    return text;
}

// The list-size runs: one account with a short list and one with a long one, each with a
// watcher of its own.
constexpr int kShortList = 100;
constexpr int kLongList = 100000;
constexpr int kDownKeys = 20;
struct ListAccount {
    const char* owner;
    const char* watcher;
    int contacts;
};
constexpr ListAccount kListAccounts[] = {{"500300", "500003", kShortList},
                                         {"500400", "500004", kLongList}};

std::string AccountsWithListSizes() {
    std::string text;
    for (const ListAccount& account : kListAccounts) {
        text += "account " + std::string(account.owner) + " owner\n";
        // A frame holds some 1,800 contacts: the long list comes in parts of 1,000.
        if (account.contacts > 1000) {
            text += "parts";
            for (int part = 0; part < 99; ++part) {
                text += " 1000";
            }
            text += "\n";
        }
        for (int group = 1; group <= 10; ++group) {
            text += "group " + std::to_string(group) + " Group " + std::to_string(group) + "\n";
        }
        // Item ids are unique within each group.
        for (int i = 0; i < account.contacts; ++i) {
            text += "contact " + std::to_string(1000000 + i) + " " + std::to_string(1 + i % 10) +
                    " " + std::to_string(1 + i / 10) + " Contact " + std::to_string(i) + "\n";
        }
        text += "account " + std::string(account.watcher) + " watcher\ngroup 1 All\ncontact " +
                std::string(account.owner) + " 1 1 Owner\n";
    }
    return text;
}

// CPU time of the process's main thread (the one that paints), in nanoseconds.
int64_t MainThreadNs(pid_t pid) {
    const std::string id = std::to_string(pid);
    std::istringstream fields(ReadFile("/proc/" + id + "/task/" + id + "/schedstat"));
    int64_t ns = -1;
    fields >> ns;
    return ns;
}

// CPU time of every thread of the process, in nanoseconds.
int64_t ProcessNs(pid_t pid) {
    std::error_code error;
    int64_t total = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream fields(ReadFile(task.path().string() + "/schedstat"));
        int64_t ns = 0;
        fields >> ns;
        total += ns;
    }
    return total;
}

// How the CPU time is sampled: quiet is `polls` polls in a row each adding no more than
// slackNs (which lets a once-a-second status tick pass as quiet).
struct Quiet {
    Milliseconds poll = 50ms;
    int polls = 10;
    int64_t slackNs = 0;
};

// Waits until the sampled CPU time is quiet for a while; when it was last busy.
std::chrono::steady_clock::time_point WaitUntilQuiet(const std::function<int64_t()>& cpuNs,
                                                     Milliseconds limit, Quiet quiet = {}) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto lastBusy = std::chrono::steady_clock::now();
    int64_t last = cpuNs();
    for (int calm = 0; calm < quiet.polls && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(quiet.poll);
        const int64_t now = cpuNs();
        // A thread that ended takes its time out of the sum: busy as well.
        if (now - last > quiet.slackNs || now < last) {
            calm = 0;
            lastBusy = std::chrono::steady_clock::now();
        } else {
            ++calm;
        }
        last = now;
    }
    return lastBusy;
}

// Waits until the main thread has used no CPU for a while; when it last did.
std::chrono::steady_clock::time_point WaitUntilQuiet(pid_t pid, Milliseconds limit) {
    return WaitUntilQuiet([pid] { return MainThreadNs(pid); }, limit);
}

// Waits until no thread of the process is busy, a status tick aside; finer than the
// main thread's wait, as going offline may take less than its poll.
std::chrono::steady_clock::time_point WaitUntilAllQuiet(pid_t pid, Milliseconds limit) {
    return WaitUntilQuiet([pid] { return ProcessNs(pid); }, limit, {10ms, 50, 2'000'000});
}

double MsSince(std::chrono::steady_clock::time_point begin,
               std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now()) {
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

double PeakMiB(pid_t pid) {
    return StatusMiB(pid, "VmHWM:");
}

// What a list of one size costs the real client.
struct ListCost {
    double downKeyMs = 0;    // main-thread CPU of one Down key and its repaint
    double firstPageMs = 0;  // login keys to the list shown and the client quiet
    double residentMiB = 0;
    double peakMiB = 0;
    double offlineMs = 0;     // the server drops the session to every thread quiet
    double quitWindowMs = 0;  // Quit's OK key to the window gone
    double quitExitMs = 0;    // Quit's OK key to the process ended
};

// CPU ticks of the process over the idle time, once it has settled.
long IdleTicks(pid_t pid) {
    std::this_thread::sleep_for(kSettle);
    const long before = CpuTicks(pid);
    std::this_thread::sleep_for(kIdle);
    return CpuTicks(pid) - before;
}

double Seconds(long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class Bench {
public:
    Bench() : log_(ArtifactsDir("measure")) {}

    bool ready(std::string& why) {
        startDisplay_ = VirtualDisplay::Start(log_ + "/xvfb-start.log", why);
        idleDisplay_ = VirtualDisplay::Start(log_ + "/xvfb-idle.log", why);
        if (!startDisplay_ || !idleDisplay_ ||
            !WriteFile(accounts_, AccountsWithContacts() + AccountsWithListSizes())) {
            return false;
        }
        server_ = ServerProcess::Start(accounts_, log_ + "/server.log");
        why = server_ ? "" : "the test server did not start";
        return server_ != nullptr;
    }

    ClientHome home(const std::string& name, bool showAll, const char* owner = kOwner) const {
        ClientHome home;
        home.directory = dir_.path() + "/" + name;
        home.uin = owner;
        home.password = "owner";
        home.loginPort = server_->loginPort();
        home.extraSettings = showAll ? "SHOW_OFFLINE=True\r\n" : "";
        home.writeSettings();
        return home;
    }

    ProcessOptions minimal(const VirtualDisplay& display) const {
        return {{VASTREN_MINIMAL_WINDOW}, display.environment(), log_ + "/minimal.log", -1};
    }

    // Median time from the start of the process to its first visible window.
    double startupMs(const std::function<std::unique_ptr<Process>(int)>& start) const {
        const Desktop desktop(*startDisplay_);
        std::vector<double> times;
        for (int run = 0; run < kStartRuns; ++run) {
            const auto begin = std::chrono::steady_clock::now();
            const std::unique_ptr<Process> process = start(run);
            if (desktop.waitForWindow(process->pid(), 30000ms, 2ms)) {
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - begin;
                times.push_back(took.count());
            }
            process->stop();
        }
        return Median(times);
    }

    // Resident memory of the client logged in with every contact, and of the minimal
    // window beside it.
    std::pair<double, double> residentMiB() const {
        const Desktop desktop(*startDisplay_);
        const auto client =
            StartClient(home("memory", true), startDisplay_->environment(), log_ + "/client.log");
        if (!logIn(desktop, *client, kOwner, kWatcher)) {
            std::fputs("measure_startup: the client did not log in; memory is while offline\n",
                       stderr);
        }
        desktop.screenshot(log_ + "/logged-in.png");
        Process yardstick(minimal(*startDisplay_));
        desktop.waitForWindow(yardstick.pid(), 30000ms);
        std::this_thread::sleep_for(kSettle);
        return {ResidentMiB(client->pid()), ResidentMiB(yardstick.pid())};
    }

    // Chooses Online on the client's window and waits until a watcher sees it online.
    bool logIn(const Desktop& desktop, const Process& client, const char* owner,
               const char* watcherUin) const {
        return LogIn(desktop, client, owner, watcherUin, server_->loginPort(), server_->bosPort());
    }

    static bool LogIn(const Desktop& desktop, const Process& client, const char* owner,
                      const char* watcherUin, uint16_t loginPort, uint16_t bosPort) {
        const std::optional<std::string> window = desktop.waitForWindow(client.pid(), 30000ms);
        Peer watcher(watcherUin, "watcher");
        return window && watcher.signOn(loginPort, bosPort) && desktop.focus(*window) &&
               desktop.keys({"F2", "Up", "Right", "Return"}) &&
               watcher.waitForPresence(owner, true, 60000ms);
    }

    // The idle runs one after the other on their display, the minimal window beside the first.
    IdleCpu idleCpuSeconds() const {
        const Desktop desktop(*idleDisplay_);
        const Environment& display = idleDisplay_->environment();
        IdleCpu idle;
        {
            const auto client = StartClient(home("idle", false), display, log_ + "/idle.log");
            Process yardstick(minimal(*idleDisplay_));
            desktop.waitForWindow(client->pid(), 30000ms);
            desktop.waitForWindow(yardstick.pid(), 30000ms);
            std::this_thread::sleep_for(kSettle);
            const long clientBefore = CpuTicks(client->pid());
            const long minimalBefore = CpuTicks(yardstick.pid());
            std::this_thread::sleep_for(kIdle);
            idle.offlineEmpty = Seconds(CpuTicks(client->pid()) - clientBefore);
            idle.minimal = Seconds(CpuTicks(yardstick.pid()) - minimalBefore);
        }
        ClientHome longList = home("idle-long", true, kIdleOwner);
        {
            const auto client = StartClient(longList, display, log_ + "/idle-online.log");
            if (!logIn(desktop, *client, kIdleOwner, kIdleWatcher)) {
                std::fputs("measure_startup: the idle client did not log in\n", stderr);
            }
            idle.onlineLongList = Seconds(IdleTicks(client->pid()));
            desktop.screenshot(log_ + "/idle-online.png");
        }
        // The list the login brought is cached; offline it shows from the cache.
        longList.loginPort = kClosedPort;
        longList.writeSettings();
        {
            const auto client = StartClient(longList, display, log_ + "/idle-offline.log");
            desktop.waitForWindow(client->pid(), 30000ms);
            idle.offlineLongList = Seconds(IdleTicks(client->pid()));
            desktop.screenshot(log_ + "/idle-offline.png");
        }
        return idle;
    }

    // One list size on a display and a server of its own, after the other runs: every
    // contact shown, the time from the login keys until the list is shown and the client
    // quiet; the server drops the session (and refuses the retries) until every thread is
    // quiet; once the client is back online, the main thread's CPU per Down key and Quit.
    ListCost listCost(const ListAccount& account) const {
        std::string why;
        const auto display = VirtualDisplay::Start(log_ + "/xvfb-list.log", why);
        testserver::TestServer server;
        ListCost cost;
        if (!display || !startServer(server, why)) {
            std::fprintf(stderr, "measure_startup: %s\n", why.c_str());
            return cost;
        }
        const Desktop desktop(*display);
        const std::string name = "list-" + std::to_string(account.contacts);
        ClientHome listHome = home(name, true, account.owner);
        listHome.loginPort = server.loginPort();
        listHome.writeSettings();
        const auto client =
            StartClient(listHome, display->environment(), log_ + "/" + name + ".log");
        const std::optional<std::string> window = desktop.waitForWindow(client->pid(), 30000ms);
        WaitUntilQuiet(client->pid(), 30000ms);
        const auto begin = std::chrono::steady_clock::now();
        if (!window || !LogIn(desktop, *client, account.owner, account.watcher, server.loginPort(),
                              server.bosPort())) {
            std::fprintf(stderr, "measure_startup: no login with %d contacts\n", account.contacts);
            return cost;
        }
        cost.firstPageMs = MsSince(begin, WaitUntilQuiet(client->pid(), 300000ms));
        cost.residentMiB = ResidentMiB(client->pid());
        cost.peakMiB = PeakMiB(client->pid());
        desktop.screenshot(log_ + "/" + name + ".png");
        // The list has just come: its cache save is still waiting and goes with the drop.
        cost.offlineMs = goOffline(server, *client, account.owner);
        desktop.screenshot(log_ + "/" + name + "-offline.png");
        if (!comeBack(server, *client, account.owner)) {
            return cost;
        }
        const int64_t before = MainThreadNs(client->pid());
        for (int i = 0; i < kDownKeys; ++i) {
            desktop.key("Down");
        }
        WaitUntilQuiet(client->pid(), 60000ms);
        cost.downKeyMs =
            static_cast<double>(MainThreadNs(client->pid()) - before) / 1e6 / kDownKeys;
        std::tie(cost.quitWindowMs, cost.quitExitMs) = quit(desktop, *client, *window);
        return cost;
    }

    bool startServer(testserver::TestServer& server, std::string& why) const {
        std::optional<testserver::AccountsFile> file =
            testserver::ParseAccounts(AccountsWithListSizes(), why);
        if (!file) {
            return false;
        }
        for (testserver::Account& account : file->accounts) {
            server.addAccount(std::move(account));
        }
        if (!server.start()) {
            why = "the list server did not start";
            return false;
        }
        return true;
    }

    // The session reset under the client, the retries refused: the time until every
    // thread of the client is quiet (the list offline, the cache written).
    static double goOffline(testserver::TestServer& server, Process& client, const char* owner) {
        server.setFault(testserver::Step::LoginAccepted,
                        testserver::Fault(testserver::Action::Drop).every());
        const auto dropped = std::chrono::steady_clock::now();
        if (!server.closeSession(owner, true)) {
            std::fputs("measure_startup: the session to drop was not there\n", stderr);
            return 0;
        }
        return MsSince(dropped, WaitUntilAllQuiet(client.pid(), 300000ms));
    }

    // Back online through the client's own retry, and settled.
    static bool comeBack(testserver::TestServer& server, Process& client, const char* owner) {
        server.clearFaults();
        if (!server.waitFor([&] { return server.isOnline(owner); }, 300000ms)) {
            std::fputs("measure_startup: the client did not come back online\n", stderr);
            return false;
        }
        WaitUntilAllQuiet(client.pid(), 300000ms);
        return true;
    }

    // Quit and OK: the times until the window is gone and until the process has ended.
    static std::pair<double, double> quit(const Desktop& desktop, Process& client,
                                          const std::string& window) {
        if (!desktop.focus(window) || !desktop.key("F1")) {
            return {};
        }
        WaitUntilQuiet(client.pid(), 10000ms);
        const auto ok = std::chrono::steady_clock::now();
        desktop.key("Return");
        const bool gone = desktop.waitForNoWindow(client.pid(), 120000ms, 2ms);
        const double windowMs = gone ? MsSince(ok) : 0;
        const bool ended = client.wait(120000ms).has_value();
        return {windowMs, ended ? MsSince(ok) : 0};
    }

    std::unique_ptr<Process> startClientRun(int run) const {
        return StartClient(home("start" + std::to_string(run), false), startDisplay_->environment(),
                           log_ + "/start.log");
    }

    std::unique_ptr<Process> startMinimalRun() const {
        return std::make_unique<Process>(minimal(*startDisplay_));
    }

private:
    std::string log_;
    TempDir dir_{"vastren-measure"};
    const std::string accounts_ = dir_.path() + "/accounts";
    std::unique_ptr<VirtualDisplay> startDisplay_;
    std::unique_ptr<VirtualDisplay> idleDisplay_;
    std::unique_ptr<ServerProcess> server_;
};

std::string Ratio(double client, double minimal) {
    if (minimal <= 0) {
        return client <= 0 ? "equal (both 0)" : "n/a (minimal 0)";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", client / minimal);
    return text;
}

// The long list beside the short one, and its memory beside the minimal window's.
void PrintListCosts(const Bench& bench, double minimalMiB) {
    const ListCost shortList = bench.listCost(kListAccounts[0]);
    const ListCost longList = bench.listCost(kListAccounts[1]);
    std::printf("\n%-40s %10s %10s %16s %s\n", "", "100,000", "100", "ratio", "goal");
    std::printf("%-40s %10.2f %10.2f %16s %s\n", "Down key to repaint, main CPU (ms)",
                longList.downKeyMs, shortList.downKeyMs,
                Ratio(longList.downKeyMs, shortList.downKeyMs).c_str(), "<= 2");
    std::printf("%-40s %10.0f %10.0f %16s %s\n", "online to first page shown (ms)",
                longList.firstPageMs, shortList.firstPageMs,
                Ratio(longList.firstPageMs, shortList.firstPageMs).c_str(), "<= 5");
    std::printf("%-40s %10.0f %10.0f\n", "connection lost to offline, quiet (ms)",
                longList.offlineMs, shortList.offlineMs);
    std::printf("%-40s %10.0f %10.0f %16s %s\n", "100,000: offline vs first page (ms)",
                longList.offlineMs, longList.firstPageMs,
                Ratio(longList.offlineMs, longList.firstPageMs).c_str(), "<= 2");
    std::printf("%-40s %10.0f %10.0f %16s %s\n", "Quit to window gone (ms)", longList.quitWindowMs,
                shortList.quitWindowMs,
                Ratio(longList.quitWindowMs, shortList.quitWindowMs).c_str(), "< 1000 ms");
    std::printf("%-40s %10.0f %10.0f %16s %s\n", "Quit to process ended (ms)", longList.quitExitMs,
                shortList.quitExitMs, Ratio(longList.quitExitMs, shortList.quitExitMs).c_str(), "");
    std::printf("%-40s %10s %10s %16s %s\n", "", "100,000", "minimal", "ratio", "goal");
    std::printf("%-40s %10.1f %10.1f %16s %s\n", "resident online (MiB)", longList.residentMiB,
                minimalMiB, Ratio(longList.residentMiB, minimalMiB).c_str(), "<= 3");
    std::printf("%-40s %10.1f\n", "peak resident online (MiB)", longList.peakMiB);
}

int Measure(bool listsOnly) {
    if (const std::string missing = MissingDisplayTools(); !missing.empty()) {
        std::fprintf(stderr, "measure_startup: %s not installed\n", missing.c_str());
        return 1;
    }
    Bench bench;
    std::string why;
    if (!bench.ready(why)) {
        std::fprintf(stderr, "measure_startup: %s\n", why.c_str());
        return 1;
    }
    if (listsOnly) {
        PrintListCosts(bench, 0);
        return 0;
    }
    // The idle pair runs on its own display while the others start and stop.
    auto idle = std::async(std::launch::async, [&bench] { return bench.idleCpuSeconds(); });
    Measures client;
    Measures minimal;
    client.startupMs = bench.startupMs([&](int run) { return bench.startClientRun(run); });
    minimal.startupMs = bench.startupMs([&](int) { return bench.startMinimalRun(); });
    std::tie(client.residentMiB, minimal.residentMiB) = bench.residentMiB();
    const IdleCpu idleCpu = idle.get();

    std::printf("%-40s %10s %10s %16s %s\n", "", "client", "minimal", "ratio", "goal");
    std::printf("%-40s %10.1f %10.1f %16s %s\n", "start to first window (ms)", client.startupMs,
                minimal.startupMs, Ratio(client.startupMs, minimal.startupMs).c_str(), "<= 2");
    std::printf("%-40s %10.1f %10.1f %16s %s\n", "resident, 1,000 contacts (MiB)",
                client.residentMiB, minimal.residentMiB,
                Ratio(client.residentMiB, minimal.residentMiB).c_str(), "<= 1.5");
    const std::pair<const char*, double> idleRows[] = {
        {"CPU over 30 s idle offline (s)", idleCpu.offlineEmpty},
        {"CPU, 30 s idle, 1,000 shown, online (s)", idleCpu.onlineLongList},
        {"CPU, 30 s idle, 1,000 shown, offline (s)", idleCpu.offlineLongList}};
    for (const auto& [label, seconds] : idleRows) {
        std::printf("%-40s %10.2f %10.2f %16s %s\n", label, seconds, idleCpu.minimal,
                    Ratio(seconds, idleCpu.minimal).c_str(), "client 0");
    }
    PrintListCosts(bench, minimal.residentMiB);
    return 0;
}

}  // namespace
}  // namespace vastren::e2e

int main(int argc, char** argv) {
    return vastren::e2e::Measure(argc == 2 && std::strcmp(argv[1], "lists") == 0);
}
