/*
 * Runs a ClientCore against recording handlers in its chain and a recording window queue, all
 * writing to one shared Journal, and compares the order of the entries. Post is called on the test
 * thread while the handlers run on the engine's worker, so a test has to synchronise before it
 * reads. Drain sends a marker through the chain behind everything posted so far, and Gate holds a
 * handler in mid-pass while more events queue up. Time comes from a ManualClock, so delayed posts
 * move when a test advances it and calls FlushTimers.
 */
#include "engine/client_core.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journal.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

using testing::Gate;
using testing::Journal;

// Records "name:type" for every event; an optional action runs before recording.
class RecordingHandler : public EngineHandler<IEngine> {
public:
    using Action = std::function<void(const t_ptr<Event>&)>;
    RecordingHandler(IEngine* engine, Journal& journal, std::string name, Action action = {})
        : EngineHandler(engine), journal_(journal), name_(std::move(name)), action_(action) {}
    ~RecordingHandler() override {
        if (destroyed_) {
            *destroyed_ = true;
        }
    }

    void Handle(t_ptr<Event> event) override {
        // Runs first so that an action which blocks also holds back the entry: an entry in the
        // journal means the action has finished.
        if (action_) {
            action_(event);
        }
        journal_.Add(name_ + ":" + std::to_string(event->type()));
    }
    std::string Name() const override { return name_; }
    void NoteDestruction(std::atomic<bool>* flag) { destroyed_ = flag; }
    IEngine* engineForTest() const { return engine(); }

private:
    Journal& journal_;
    const std::string name_;
    const Action action_;
    std::atomic<bool>* destroyed_ = nullptr;
};

class RecordingUI : public IUIQueue {
public:
    explicit RecordingUI(Journal& journal) : journal_(journal) {}
    // Writes on the calling thread with no queue in between, so the place of a ui: entry shows
    // when the engine handed the event over.
    void PostToUI(t_ptr<Event> event) override {
        journal_.Add("ui:" + std::to_string(event->type()));
    }

private:
    Journal& journal_;
};

// An event of any number, routed as the catalogue says.
t_ptr<Event> Ev(int32_t type) {
    return make_t<Event>(type);
}

// Drains the engine: type 21 is not used by the tests otherwise.
constexpr int32_t kMarker = EventProtocolNegotiationComplete::kType;

class ClientCoreTest : public ::testing::Test {
protected:
    ClientCoreTest() : ui(journal) {
        ClientCoreOptions options;
        options.clock = &clock;
        options.ui = &ui;
        options.bearerStatusDirect = true;
        core = std::make_unique<ClientCore>(std::move(options));
    }

    // The fixture keeps ownership and the core gets a raw pointer; the unique_ptr keeps that
    // address stable when the vector grows.
    RecordingHandler* Add(std::string name, RecordingHandler::Action action = {}) {
        handlers.push_back(
            std::make_unique<RecordingHandler>(core.get(), journal, std::move(name), action));
        core->AddHandler(handlers.back().get());
        return handlers.back().get();
    }

    // Posts a marker and waits until the last test handler has seen it.
    void Drain() {
        ASSERT_FALSE(handlers.empty());
        // Handlers run in chain order, so the last one added seeing the marker means the others
        // are done with it too. That handler must still be in the chain, or the wait runs out and
        // fails.
        const std::string entry = handlers.back()->Name() + ":" + std::to_string(kMarker);
        // Taken before the post so that a second drain waits for a second marker instead of
        // finding the first.
        const size_t before = journal.Count(entry);
        core->Post(Ev(kMarker));
        ASSERT_TRUE(journal.WaitForCount(entry, before + 1));
    }

    // The journal without the drain marker's entries.
    std::vector<std::string> Seen() const {
        std::vector<std::string> out;
        for (const auto& e : journal.Entries()) {
            if (e.find(":" + std::to_string(kMarker)) == std::string::npos) {
                out.push_back(e);
            }
        }
        return out;
    }

    Journal journal;
    ManualClock clock;
    RecordingUI ui;
    std::vector<std::unique_ptr<RecordingHandler>> handlers;
    // Declared last so that it is destroyed first: its worker is joined while the handlers, ui,
    // clock and journal it points to still exist.
    std::unique_ptr<ClientCore> core;
};

using Entries = std::vector<std::string>;

TEST_F(ClientCoreTest, InitialChainStateAndStatus) {
    const auto chain = core->Handlers();
    ASSERT_EQ(chain.size(), 1u);  // SHLast; the session handlers are wired by their owner
    EXPECT_EQ(core->GetState(), kBearerDisconnected);
    EXPECT_EQ(core->GetDesiredStatus(), kStatusOffline);
    EXPECT_TRUE(core->NoConnections());
    EXPECT_EQ(core->loginAddress().sin_family, 0);
}

TEST_F(ClientCoreTest, ChainHandlersFromOptionsComeBeforeSHLast) {
    Journal local;
    ClientCoreOptions options;
    options.clock = &clock;
    options.ui = &ui;
    options.chainHandlers = [&local](IEngine& engine) {
        std::vector<std::unique_ptr<SequenceHandler>> list;
        list.push_back(std::make_unique<RecordingHandler>(&engine, local, "connector"));
        return list;
    };
    ClientCore engine(std::move(options));
    const auto chain = engine.Handlers();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->Name(), "connector");
    EXPECT_NE(dynamic_cast<SHLast*>(chain[1]), nullptr);
    EXPECT_EQ(static_cast<RecordingHandler*>(chain[0])->engineForTest(), &engine);
}

TEST_F(ClientCoreTest, EveryHandlerSeesEachEventInChainAndPostingOrder) {
    Add("a");
    Add("b");
    core->Post(make_t<EventUserChangedDesiredStatus>(0));
    core->Post(make_t<EventOutputFLAPBOS>(nullptr));
    Drain();
    EXPECT_EQ(Seen(), (Entries{"a:1", "b:1", "a:18", "b:18"}));
}

TEST_F(ClientCoreTest, RoutesDecideBetweenChainAndWindows) {
    Add("a");
    core->Post(Ev(EventLoggingOn::kType));    // U
    core->Post(Ev(EventNeedConnect::kType));  // E
    core->Post(Ev(EventOnline::kType));       // E+U
    core->Post(Ev(28));                       // no route
    core->Post(Ev(77));                       // outside the table
    // The marker queues behind 28 and 77, so either would have left an entry by now had it entered
    // the chain.
    Drain();
    // The U event is handed over at once by Post; the E+U one after the whole chain.
    EXPECT_EQ(Seen(), (Entries{"ui:8", "a:2", "a:22", "ui:22"}));
}

TEST_F(ClientCoreTest, UEventReachesWindowsAtOnceAndNeverTheChain) {
    Add("a");
    core->Post(Ev(EventContactListUpdated::kType));
    // Read with no wait: the window entry must exist when Post returns. The drain below then rules
    // out a late arrival in the chain.
    EXPECT_EQ(journal.Entries(), (Entries{"ui:26"}));
    Drain();
    EXPECT_EQ(Seen(), (Entries{"ui:26"}));
}

TEST_F(ClientCoreTest, WindowsEventCanOvertakeOneStillInTheChain) {
    Gate gate;
    Gate entered;
    Add("a", [&](const t_ptr<Event>& e) {
        if (e->type() == EventOnline::kType) {
            entered.Open();
            gate.Wait();
        }
    });
    core->Post(Ev(EventOnline::kType));
    // Makes sure 22 is inside the chain, not merely queued, before 26 is posted. The entry a:22 is
    // written after the gate opens, which puts ui:26 first.
    entered.Wait();
    core->Post(Ev(EventContactListUpdated::kType));
    gate.Open();
    Drain();
    EXPECT_EQ(Seen(), (Entries{"ui:26", "a:22", "ui:22"}));
}

TEST_F(ClientCoreTest, UnroutedEventIsFreedByThePost) {
    Add("a");
    auto event = Ev(28);
    core->Post(event);
    // The local variable holds the last reference as soon as Post returns, so nothing was queued.
    EXPECT_EQ(event->refCount(), 1);
    Drain();
    EXPECT_TRUE(Seen().empty());
}

TEST_F(ClientCoreTest, EventPostedByAHandlerFollowsTheQueuedOnes) {
    Gate gate;
    Add("a", [&](const t_ptr<Event>& e) {
        // Holds the worker on 2 until 3 and 9 are both queued. Without this the worker could reach
        // 3 early, and 7 might be queued ahead of 9.
        if (e->type() == 2) {
            gate.Wait();
        }
        if (e->type() == 3) {
            core->Post(Ev(7));
        }
    });
    Add("b");
    core->Post(Ev(2));
    core->Post(Ev(3));
    core->Post(Ev(9));
    gate.Open();
    // Waits for 7 before draining, because a marker posted before 3 was handled would queue ahead
    // of 7 and end the drain too soon.
    ASSERT_TRUE(journal.WaitFor("b:7"));
    Drain();
    EXPECT_EQ(Seen(), (Entries{"a:2", "b:2", "a:3", "b:3", "a:9", "b:9", "a:7", "b:7"}));
}

TEST_F(ClientCoreTest, HandlerAddedDuringAPassFirstSeesTheNextEvent) {
    RecordingHandler late(core.get(), journal, "late");
    Add("a", [&](const t_ptr<Event>& e) {
        if (e->type() == 2) {
            core->AddHandler(&late);
        }
    });
    Add("b");
    core->Post(Ev(2));
    core->Post(Ev(3));
    ASSERT_TRUE(journal.WaitFor("late:3"));
    EXPECT_EQ(journal.Entries(), (Entries{"a:2", "b:2", "a:3", "b:3", "late:3"}));
    // late is a local and dies before the core, so it must leave the chain, and the drain lets
    // passes that may still hold it finish.
    core->RemoveHandler(&late);
    Drain();
}

TEST_F(ClientCoreTest, HandlerRemovedDuringAPassStillGetsThatEvent) {
    RecordingHandler* b = nullptr;
    Add("a", [&](const t_ptr<Event>& e) {
        if (e->type() == 24) {
            // b is captured by reference because it is still null when the lambda is made; it is
            // set before the first Post.
            core->RemoveHandler(b);
        }
    });
    b = Add("b");
    Add("c");
    core->Post(Ev(24));
    core->Post(Ev(2));
    Drain();
    EXPECT_EQ(Seen(), (Entries{"a:24", "b:24", "c:24", "ui:24", "a:2", "c:2"}));
}

TEST_F(ClientCoreTest, RemovingAHandlerNotInTheChainChangesNothing) {
    Add("a");
    RecordingHandler stranger(core.get(), journal, "x");
    const auto before = core->Handlers();
    core->RemoveHandler(&stranger);
    core->RemoveHandler(nullptr);
    EXPECT_EQ(core->Handlers(), before);
}

TEST_F(ClientCoreTest, RemovalTakesEveryOccurrence) {
    auto* a = Add("a");
    core->AddHandler(a);
    core->RemoveHandler(a);
    Add("b");
    core->Post(Ev(2));
    Drain();
    EXPECT_EQ(Seen(), (Entries{"b:2"}));
}

TEST_F(ClientCoreTest, AdoptedHandlerIsFreedOnlyAfterThePassThatRemovedIt) {
    std::atomic<bool> destroyed{false};
    // Starts true so that the check below fails if a's action never runs.
    std::atomic<bool> destroyedDuringPass{true};
    auto owned = std::make_unique<RecordingHandler>(core.get(), journal, "owned",
                                                    [&](const t_ptr<Event>&) {});
    RecordingHandler* raw = owned.get();
    raw->NoteDestruction(&destroyed);
    core->AdoptHandler(std::move(owned));
    Add("a", [&](const t_ptr<Event>& e) {
        if (e->type() == 2) {
            core->RemoveHandler(raw);
            destroyedDuringPass = destroyed.load();
        }
    });
    core->Post(Ev(2));
    // The marker travels in a later pass, so once a has seen it the removing pass is over and the
    // handler must be gone.
    Drain();
    EXPECT_FALSE(destroyedDuringPass);
    EXPECT_TRUE(destroyed);
}

TEST_F(ClientCoreTest, DelayedPostWaitsAFullSecondOnTheClock) {
    Add("a");
    core->PostDelayed(Ev(7));
    core->Post(Ev(2));
    // 999 is one short of due: the drain shows 2 alone, though 7 was posted first. One more makes
    // 1000 and 7 is released.
    clock.advance(999);
    core->FlushTimers();
    Drain();
    EXPECT_EQ(Seen(), (Entries{"a:2"}));
    clock.advance(1);
    core->FlushTimers();
    ASSERT_TRUE(journal.WaitFor("a:7"));
}

TEST_F(ClientCoreTest, DelayedPostsKeepTheirOrder) {
    Add("a");
    core->PostDelayed(Ev(7));
    clock.advance(500);
    core->PostDelayed(Ev(9));
    clock.advance(1000);
    // The clock now stands 1500 past the first post: 7 fell due at 1000, and 9, posted at 500,
    // falls due just now. Both must be released in that order before the flush returns, or the
    // marker could overtake them.
    core->FlushTimers();
    Drain();
    EXPECT_EQ(Seen(), (Entries{"a:7", "a:9"}));
}

TEST_F(ClientCoreTest, NothingIsHandledAfterShutdown) {
    Gate gate;
    Gate entered;
    Add("a", [&](const t_ptr<Event>& e) {
        if (e->type() == 2) {
            entered.Open();
            gate.Wait();
        }
    });
    core->Post(Ev(2));
    entered.Wait();
    core->Post(Ev(3));
    core->Post(Ev(9));
    // Called while the worker is blocked in a, so it has to return without waiting for that pass;
    // the reset below does the waiting. Event 2 is finished, while the queued 3 and 9 are dropped.
    core->Shutdown();
    gate.Open();
    core.reset();  // joins the worker
    EXPECT_EQ(journal.Entries(), (Entries{"a:2"}));
}

// Tells when the engine drops it: a delayed one still pending goes with the timers.
class WatchedEvent : public Event {
public:
    explicit WatchedEvent(std::promise<void>& gone) : Event(7), gone_(gone) {}
    ~WatchedEvent() override { gone_.set_value(); }

private:
    std::promise<void>& gone_;
};

TEST_F(ClientCoreTest, HandlerMayPostDelayedWhileTheEngineIsDestroyed) {
    std::promise<void> timersGone;
    std::future<void> timersGoneSeen = timersGone.get_future();
    Gate entered;
    Gate destroying;
    // The handler uses this copy because core.reset() clears the unique_ptr before it destroys the
    // engine, and does so on another thread.
    IEngine* const engine = core.get();
    Add("a", [&](const t_ptr<Event>& e) {
        if (e->type() != 2) {
            return;
        }
        entered.Open();
        destroying.Wait();
        // The timers must outlive the worker; if they went first this post would reach
        // a freed timer thread.
        timersGoneSeen.wait_for(std::chrono::milliseconds(300));
        engine->PostDelayed(Ev(9));
    });
    // Due in a second on a clock that is not advanced here, so it stays pending and its
    // destruction tells when the timers go.
    core->PostDelayed(make_t<WatchedEvent>(timersGone));
    core->Post(Ev(2));
    entered.Wait();
    std::thread destroyer([&] {
        destroying.Open();
        core.reset();
    });
    destroyer.join();
    EXPECT_EQ(journal.Entries(), (Entries{"a:2"}));
}

TEST_F(ClientCoreTest, ShutdownTwiceAndPostAfterwardsAreHarmless) {
    core->Shutdown();
    core->Shutdown();
    core->Post(Ev(2));
    core->PostDelayed(Ev(2));
    core.reset();
}

TEST_F(ClientCoreTest, StateWordKeepsBearerAndOnlineApart) {
    core->SetOnline(true);
    EXPECT_EQ(core->GetState(), kBearerDisconnected | kStateOnline);
    core->SetBearerState(kBearerConnected);
    EXPECT_EQ(core->GetState(), kBearerConnected | kStateOnline);
    core->SetBearerState(0x33);  // only the low four bits count
    // 0x33 is cut to 0x03; its upper 3 must not spill into the rest of the word.
    EXPECT_EQ(core->GetState(), 0x03u | kStateOnline);
    core->SetOnline(false);
    EXPECT_EQ(core->GetState(), 0x03u);
}

TEST_F(ClientCoreTest, LockIsTheEngineLockAndReenters) {
    auto outer = core->Lock();
    auto inner = core->Lock();
    // A lock that did not re-enter would block here for good. Both locks are released at the end
    // of the test body, before the fixture joins the worker.
    core->Post(Ev(2));  // takes it again
    EXPECT_TRUE(outer.holds());
}

TEST_F(ClientCoreTest, BearerStatusesBecomeStateAndEvents) {
    Add("a");
    core->EstablishBearer();  // the stand-in reports 64, then 16
    // No wait here: the state has to be updated by the time EstablishBearer returns, while the
    // events still make their way through the worker.
    EXPECT_EQ(core->GetState() & kStateBearerMask, kBearerConnected);
    EXPECT_EQ(core->BearerLastStatus(), 16u);
    ASSERT_TRUE(journal.WaitFor("ui:5"));
    core->ReleaseBearer();
    EXPECT_EQ(core->GetState() & kStateBearerMask, kBearerDisconnected);
    EXPECT_EQ(core->BearerLastStatus(), 32u);
    ASSERT_TRUE(journal.WaitFor("ui:6"));
    Drain();
    EXPECT_EQ(Seen(), (Entries{"a:4", "ui:4", "a:5", "ui:5", "a:6", "ui:6"}));
}

struct StatusRow {
    std::vector<uint32_t> statuses;
    Entries events;
};

TEST_F(ClientCoreTest, StatusCallbackPostsOnlyChanges) {
    Add("a");
    // A change is judged by the status number, not by the event it leads to: 37 then 38 gives
    // event 4 twice, 16 then 16 gives event 5 once. 128 and 17 differ from the 32 before them and
    // still post nothing.
    const StatusRow rows[] = {
        {{16, 16}, {"a:5"}}, {{64, 64}, {"a:4"}}, {{37, 38}, {"a:4", "a:4"}}, {{128}, {}},
        {{17}, {}},          {{0}, {"a:6"}},      {{33, 33}, {"a:6"}},
    };
    for (const StatusRow& row : rows) {
        // Each row starts from "disconnected" so the first status counts as a change.
        core->OnBearerStatus(32);
        // Flushes out the event the reset itself may post, so that Clear leaves the row an empty
        // journal.
        Drain();
        journal.Clear();
        for (uint32_t s : row.statuses) {
            core->OnBearerStatus(s);
        }
        Drain();
        Entries seen;
        for (const auto& e : Seen()) {
            if (e.rfind("a:", 0) == 0) {
                seen.push_back(e);
            }
        }
        EXPECT_EQ(seen, row.events) << "first status " << row.statuses.front();
    }
}

}  // namespace
}  // namespace vastren
