// A real engine with the session handlers, logging in over loopback TCP against the
// test server. The connector's retry timer is fired by the test, so pacing is seen
// without waiting for it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "contacts/contact_list_factory.h"
#include "engine/client_core.h"
#include "session/session_wiring.h"
#include "session/sh_login.h"
#include "session/sh_startup.h"
#include "session_fixture.h"
#include "test_server.h"

namespace vastren::testing {

namespace ts = vastren::testserver;
using namespace std::chrono_literals;

constexpr auto kWaitLimit = 10s;

// Wake-ups the connector asked for; the test runs them when it wants time to pass.
class TimerBox {
public:
    struct Job {
        uint32_t delayMs;
        std::function<void()> run;
    };

    void Add(uint32_t delayMs, std::function<void()> job) {
        const std::lock_guard guard(mutex_);
        jobs_.push_back({delayMs, std::move(job)});
        delays_.push_back(delayMs);
    }
    // Runs every wake-up asked for so far, as if their time had come.
    void FireAll() {
        std::vector<Job> due;
        {
            const std::lock_guard guard(mutex_);
            due.swap(jobs_);
        }
        for (Job& job : due) {
            job.run();
        }
    }
    std::vector<uint32_t> Delays() const {
        const std::lock_guard guard(mutex_);
        return delays_;
    }
    void ForgetDelays() {
        const std::lock_guard guard(mutex_);
        delays_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Job> jobs_;
    std::vector<uint32_t> delays_;
};

class BoxTimer : public IRetryTimer {
public:
    explicit BoxTimer(std::shared_ptr<TimerBox> box) : box_(std::move(box)) {}
    void Schedule(uint32_t delayMs, std::function<void()> job) override {
        box_->Add(delayMs, std::move(job));
    }

private:
    std::shared_ptr<TimerBox> box_;
};

// Sees every chain event after the session handlers of the start of the chain.
class Probe : public SequenceHandler {
public:
    void Handle(t_ptr<Event> event) override {
        {
            const std::lock_guard guard(mutex_);
            seen_.push_back(event);
        }
        changed_.notify_all();
    }
    int Count(int32_t type) const {
        const std::lock_guard guard(mutex_);
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(),
                                              [type](const auto& e) { return e->type() == type; }));
    }
    // The last event of that type seen so far; null when none came.
    t_ptr<Event> Last(int32_t type) const {
        const std::lock_guard guard(mutex_);
        const auto it = std::find_if(seen_.rbegin(), seen_.rend(),
                                     [type](const auto& e) { return e->type() == type; });
        return it == seen_.rend() ? nullptr : *it;
    }
    // The types seen so far, for failure messages.
    std::string Trace() const {
        const std::lock_guard guard(mutex_);
        std::string out;
        for (const auto& e : seen_) {
            out += std::to_string(e->type()) + " ";
        }
        return out;
    }
    bool Seen(const Event* event) const {
        const std::lock_guard guard(mutex_);
        return std::any_of(seen_.begin(), seen_.end(),
                           [event](const auto& e) { return e.get() == event; });
    }
    template <typename Condition>
    bool WaitFor(Condition condition) const {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        std::unique_lock lock(mutex_);
        for (;;) {
            // The condition takes the lock itself; an event seen while it runs must still
            // wake the wait, so the wait is for a change from what the condition saw.
            const size_t seen = seen_.size();
            lock.unlock();
            if (condition()) {
                return true;
            }
            lock.lock();
            if (!changed_.wait_until(lock, deadline, [&] { return seen_.size() != seen; })) {
                lock.unlock();
                return condition();
            }
        }
    }
    bool WaitForCount(int32_t type, int count) const {
        return WaitFor([&] { return Count(type) >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<t_ptr<Event>> seen_;
};

// Keeps what reaches the windows.
class RecordingUIQueue : public IUIQueue {
public:
    void PostToUI(t_ptr<Event> event) override {
        const std::lock_guard guard(mutex_);
        types_.push_back(event->type());
    }
    int Count(int32_t type) const {
        const std::lock_guard guard(mutex_);
        return static_cast<int>(std::count(types_.begin(), types_.end(), type));
    }

private:
    mutable std::mutex mutex_;
    std::vector<int32_t> types_;
};

class LiveSessionTest : public ::testing::Test {
protected:
    static constexpr char kUin[] = "123456";
    static constexpr char kPassword[] = "secret";

    void TearDown() override {
        if (core) {
            core->Shutdown();
            core.reset();
        }
        if (server) {
            server->stop();
        }
    }

    ts::Account DefaultAccount() const {
        ts::Account account(kUin, kPassword);
        account.group(1, "Friends").contact("1001", 1, 10, "Alice").contact("1002", 1, 11);
        account.group(2, "Work").contact("2001", 2, 20, "Carol");
        account.listParts = {2, 2};
        return account;
    }

    // Starts the server (on loginPort when given) with the default account.
    void StartServer(ts::ServerOptions options = {}) {
        server = std::make_unique<ts::TestServer>(std::move(options));
        server->addAccount(DefaultAccount());
        ASSERT_TRUE(server->start()) << ::testing::PrintToString(server->errors());
        loginPort = server->loginPort();
    }

    void StartClient(const std::function<void(Config&)>& settings = {}) {
        home.SetAccount(u"123456", clientPassword, settings);
        ClientCoreOptions options;
        options.ui = &ui;
        options.bearerStatusDirect = true;
        const uint16_t port = loginPort;
        options.loginServer = [port] { return LoginServer{"127.0.0.1", port}; };
        SessionOptions session;
        session.makeRetryTimer = [box = timers] { return std::make_unique<BoxTimer>(box); };
        session.clock = connectorClock;
        // These tests look at the way online alone, so nothing else joins once there.
        session.onlineHandler = [](IChainHost*, ContactList*) {
            return std::unique_ptr<SequenceHandler>();
        };
        AddSessionHandlers(options, std::move(session));
        if (adjustClient) {
            adjustClient(options);
        }
        core = std::make_unique<ClientCore>(std::move(options));
        probe = std::make_unique<Probe>();
        core->AddHandler(probe.get());
    }

    void Choose(int32_t status) { core->Post(make_t<EventUserChangedDesiredStatus>(status)); }

    // Every event posted so far has been through the chain.
    void Drain() {
        const t_ptr<Event> marker = make_t<EventConnectedLogin>();
        core->Post(marker);
        ASSERT_TRUE(probe->WaitFor([&] { return probe->Seen(marker.get()); }));
    }

    bool Online() const { return (core->GetState() & kStateOnline) != 0; }

    // Waits until the client and the server both see the session online.
    void ExpectOnline(int onlineEvents) {
        ASSERT_TRUE(probe->WaitForCount(EventOnline::kType, onlineEvents));
        ASSERT_TRUE(server->waitFor([&] { return server->isOnline(kUin); }))
            << ::testing::PrintToString(server->errors());
        Drain();
        EXPECT_TRUE(Online());
        ExpectCleanChain(false);
    }

    // No handler twice; outside a login neither a login nor a start-up handler.
    void ExpectCleanChain(bool loginMayRun) {
        const auto chain = core->Handlers();
        const std::set<SequenceHandler*> unique(chain.begin(), chain.end());
        EXPECT_EQ(unique.size(), chain.size());
        int logins = 0;
        int startups = 0;
        int lists = 0;
        int connectors = 0;
        for (SequenceHandler* h : chain) {
            logins += dynamic_cast<SHLogin*>(h) != nullptr;
            startups += dynamic_cast<SHStartup*>(h) != nullptr;
            lists += dynamic_cast<SHInternalContactListHandler*>(h) != nullptr;
            connectors += dynamic_cast<SHConnector*>(h) != nullptr;
        }
        EXPECT_LE(logins + startups, loginMayRun ? 1 : 0);
        EXPECT_EQ(lists, 1);
        EXPECT_EQ(connectors, 1);
    }

    size_t LoginConnections() const {
        return server ? server->connections(ts::ConnectionKind::Login).size() : 0;
    }

    SessionHome home;
    RecordingUIQueue ui;
    // The password StartClient configures.
    std::u16string clientPassword = u"secret";
    // Changes the engine's options just before StartClient makes it.
    std::function<void(ClientCoreOptions&)> adjustClient;
    // The connector's clock for the times it measures; null: the system clock.
    const IClock* connectorClock = nullptr;
    ManualClock manualClock;
    std::shared_ptr<TimerBox> timers = std::make_shared<TimerBox>();
    std::unique_ptr<ts::TestServer> server;
    uint16_t loginPort = 0;
    std::unique_ptr<ClientCore> core;
    std::unique_ptr<Probe> probe;
};

}  // namespace vastren::testing
