/*
 * Follows events from PostToUI, which queues them and calls the waker, to DispatchUIEvents, which
 * hands them to the registered windows in posting order. The first fixture's waker just counts, so
 * a test picks the moment of each dispatch. The second puts a dispatcher window behind a
 * WindowSystem, where a wake-up is a message and pumping the queue does the dispatching. Several
 * tests have a window register, unregister, post or dispatch again while it is being called.
 */
#include "engine/ui_dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui_dispatcher_wnd.h"
#include "winsys/window_system.h"

namespace vastren {
namespace {

using Entries = std::vector<std::string>;

class RecordingWindow : public IUIHandler {
public:
    RecordingWindow(Entries& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Handle(t_ptr<Event> event) override {
        log_.push_back(name_ + ":" + std::to_string(event->type()));
        // Called after the entry is written, so whatever a nested dispatch records comes later in
        // the log.
        if (onEvent) {
            onEvent(event);
        }
    }
    std::function<void(const t_ptr<Event>&)> onEvent;

private:
    Entries& log_;
    const std::string name_;
};

class UIDispatcherTest : public ::testing::Test {
protected:
    UIDispatcherTest() {
        dispatcher.SetWaker([this] { ++wakes; });
    }

    UIDispatcher dispatcher;
    Entries log;
    int wakes = 0;
    RecordingWindow a{log, "a"};
    RecordingWindow b{log, "b"};
    RecordingWindow c{log, "c"};
};

TEST_F(UIDispatcherTest, OneDispatchHandsQueuedEventsInOrderToEveryWindow) {
    dispatcher.RegisterUIHandler(&a);
    dispatcher.RegisterUIHandler(&b);
    dispatcher.PostToUI(make_t<EventOnline>());
    dispatcher.PostToUI(make_t<EventOffline>());
    EXPECT_EQ(wakes, 2);
    dispatcher.DispatchUIEvents();
    EXPECT_EQ(log, (Entries{"a:22", "b:22", "a:24", "b:24"}));
    // The second wake-up finds nothing left.
    log.clear();
    dispatcher.DispatchUIEvents();
    EXPECT_TRUE(log.empty());
}

TEST_F(UIDispatcherTest, WindowRegisteredDuringADispatchSeesOnlyLaterEvents) {
    dispatcher.RegisterUIHandler(&a);
    a.onEvent = [&](const t_ptr<Event>& e) {
        if (e->type() == 22) {
            // c joins while 22 is handled and gets neither that nor 24, which was already queued;
            // 26, posted afterwards, reaches it.
            dispatcher.RegisterUIHandler(&c);
        }
    };
    dispatcher.PostToUI(make_t<EventOnline>());
    dispatcher.PostToUI(make_t<EventOffline>());
    dispatcher.DispatchUIEvents();
    EXPECT_EQ(log, (Entries{"a:22", "a:24"}));
    dispatcher.PostToUI(make_t<EventContactListUpdated>());
    dispatcher.DispatchUIEvents();
    EXPECT_EQ(log, (Entries{"a:22", "a:24", "a:26", "c:26"}));
}

TEST_F(UIDispatcherTest, WindowUnregisteredDuringADispatchIsNotCalledAgain) {
    dispatcher.RegisterUIHandler(&a);
    dispatcher.RegisterUIHandler(&b);
    // b is still due for 22 when a removes it and must be skipped at once. The engine's chain
    // differs: there a removed handler still gets the current event.
    a.onEvent = [&](const t_ptr<Event>&) { dispatcher.UnregisterUIHandler(&b); };
    dispatcher.PostToUI(make_t<EventOnline>());
    dispatcher.PostToUI(make_t<EventOffline>());
    dispatcher.DispatchUIEvents();
    EXPECT_EQ(log, (Entries{"a:22", "a:24"}));
}

TEST_F(UIDispatcherTest, WindowMayPostWhileHandling) {
    dispatcher.RegisterUIHandler(&a);
    a.onEvent = [&](const t_ptr<Event>& e) {
        if (e->type() == 22) {
            dispatcher.PostToUI(make_t<EventOffline>());
        }
    };
    dispatcher.PostToUI(make_t<EventOnline>());
    dispatcher.DispatchUIEvents();
    // 24 was posted during the dispatch and is left for the next one, so a window that posts on
    // every event cannot keep a single dispatch running for ever.
    EXPECT_EQ(log, (Entries{"a:22"}));
    EXPECT_EQ(dispatcher.QueuedCount(), 1u);
    dispatcher.DispatchUIEvents();
    EXPECT_EQ(log, (Entries{"a:22", "a:24"}));
}

TEST_F(UIDispatcherTest, NestedDispatchInsideAWindowKeepsThePostingOrderForEveryWindow) {
    dispatcher.RegisterUIHandler(&a);
    dispatcher.RegisterUIHandler(&b);
    // A modal box opened by a's handler runs its own loop while a later event arrives.
    a.onEvent = [&](const t_ptr<Event>& e) {
        if (e->type() == 38) {
            dispatcher.PostToUI(make_t<EventMessageNotSent>(nullptr));
            // 26 and 30 are waiting at this point, and b has not seen 38 yet. Handing 26 to a
            // straight away would break the order, since b's 38 has to come before it.
            dispatcher.DispatchUIEvents();
        }
    };
    dispatcher.PostToUI(make_t<EventICQErrorReceived>(0x15, 0x01, nullptr));
    dispatcher.PostToUI(make_t<EventContactListUpdated>());
    dispatcher.DispatchUIEvents();
    EXPECT_EQ(log, (Entries{"a:38", "b:38", "a:26", "b:26", "a:30", "b:30"}));
    // 30 is delivered before the outer dispatch returns, unlike a post without a nested dispatch,
    // which stays queued.
    EXPECT_EQ(dispatcher.QueuedCount(), 0u);
}

TEST_F(UIDispatcherTest, EventWithoutWindowsIsReleasedByTheDispatch) {
    auto event = make_t<EventOnline>();
    dispatcher.PostToUI(event);
    // One reference is the local, the other the queue's; the dispatch gives the queue's back even
    // with no window to call.
    EXPECT_EQ(event->refCount(), 2);
    dispatcher.DispatchUIEvents();
    EXPECT_EQ(event->refCount(), 1);
    EXPECT_EQ(dispatcher.QueuedCount(), 0u);
}

TEST_F(UIDispatcherTest, UnregisterRemovesEveryOccurrence) {
    dispatcher.RegisterUIHandler(&a);
    dispatcher.RegisterUIHandler(&a);
    dispatcher.UnregisterUIHandler(&a);
    dispatcher.PostToUI(make_t<EventOnline>());
    dispatcher.DispatchUIEvents();
    EXPECT_TRUE(log.empty());
}

class DispatcherWindowTest : public ::testing::Test {
protected:
    // Runs what the message queue holds now.
    void Pump() {
        MSG msg;
        // PM_REMOVE takes each message off the queue; without it the loop would find the same one
        // again.
        while (system.PeekMessage(msg, PM_REMOVE)) {
            system.DispatchMessage(msg);
        }
    }

    // The dispatcher outlives the window system, whose teardown destroys the window.
    UIDispatcher dispatcher;
    WindowSystem system;
    Entries log;
    RecordingWindow a{log, "a"};
};

TEST_F(DispatcherWindowTest, PostedEventReachesWindowsThroughTheMessageLoop) {
    auto window = CreateUIDispatcherWindow(dispatcher);
    ASSERT_TRUE(window);
    EXPECT_EQ(system.GetClassName(window->GetHandle()), u"UIDispatcherWnd");
    EXPECT_EQ(system.GetWindowText(window->GetHandle()), u"dispatcher_window");
    EXPECT_FALSE(system.IsWindowVisible(window->GetHandle()));
    dispatcher.RegisterUIHandler(&a);
    dispatcher.PostToUI(make_t<EventOnline>());
    dispatcher.PostToUI(make_t<EventOffline>());
    // Posting leaves a message behind and calls no window; that happens when the loop runs.
    EXPECT_TRUE(log.empty());
    Pump();
    EXPECT_EQ(log, (Entries{"a:22", "a:24"}));
}

TEST_F(DispatcherWindowTest, OnlyTheExactWakeUpMessageDispatches) {
    auto window = CreateUIDispatcherWindow(dispatcher);
    ASSERT_TRUE(window);
    dispatcher.RegisterUIHandler(&a);
    dispatcher.SetWaker({});  // queue without waking
    dispatcher.PostToUI(make_t<EventOnline>());
    const HWND h = window->GetHandle();
    // Both parameters have to be 999: 998 with 999 and 999 with 0 return 0 and leave the event
    // queued.
    EXPECT_EQ(system.SendMessage(h, kDispatchMessage, 998, 999), 0);
    EXPECT_EQ(system.SendMessage(h, kDispatchMessage, 999, 0), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(system.SendMessage(h, kDispatchMessage, 999, 999), 1);
    EXPECT_EQ(log, (Entries{"a:22"}));
}

TEST_F(DispatcherWindowTest, DestroyedWindowIsNoLongerWoken) {
    auto window = CreateUIDispatcherWindow(dispatcher);
    ASSERT_TRUE(window);
    system.DestroyWindow(window->GetHandle());
    // The event is still queued, but with the window gone no message is posted for it.
    dispatcher.PostToUI(make_t<EventOnline>());
    MSG msg;
    EXPECT_FALSE(system.PeekMessage(msg, PM_REMOVE));
    EXPECT_EQ(dispatcher.QueuedCount(), 1u);
}

}  // namespace
}  // namespace vastren
