// Events that the chain only passes along must go through the worker far faster than
// any connection delivers them: at least half a million a second.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "common/temp_dir.h"
#include "config/program_directory.h"
#include "engine/client_core.h"
#include "engine/events.h"
#include "session/session_wiring.h"

namespace vastren {
namespace {

// Handled by no handler of the session chain and routed to the chain alone.
using PassingEvent = EventProtocolNegotiationComplete;
// Routed to the chain and then to the windows, where it tells that a batch is through.
constexpr int32_t kMarkerType = EventTypingNotificationReceived::kType;

// Counts the markers the engine hands to the windows after the chain.
class MarkerUI : public IUIQueue {
public:
    void PostToUI(t_ptr<Event> event) override {
        if (event->type() != kMarkerType) {
            return;
        }
        {
            const std::lock_guard guard(mutex_);
            ++markers_;
        }
        cv_.notify_all();
    }

    void WaitFor(int64_t markers) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return markers_ >= markers; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int64_t markers_ = 0;
};

// A program directory of its own, so that the configuration and the contact list
// cache the engine reads and writes stay out of the user's.
class ScratchDirectory {
public:
    ScratchDirectory() { SetProgramDirectory(dir_.path()); }
    ~ScratchDirectory() { SetProgramDirectory({}); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    const testing::TempDir dir_{"vastren-bench"};
};

void BM_EventChain(benchmark::State& state) {
    const ScratchDirectory directory;
    MarkerUI ui;
    ClientCoreOptions options;
    options.ui = &ui;
    options.bearerStatusDirect = true;
    AddSessionHandlers(options);
    const auto core = std::make_unique<ClientCore>(std::move(options));

    const int64_t batch = state.range(0);
    int64_t markers = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            core->Post(make_t<PassingEvent>());
        }
        core->Post(make_t<EventTypingNotificationReceived>(nullptr, 0));
        ui.WaitFor(++markers);
    }
    state.SetItemsProcessed(state.iterations() * (batch + 1));
}
BENCHMARK(BM_EventChain)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vastren
