/*
 * Exercises the posted-message queue of a WindowSystem: order, bounds, quit, peeking, posts from
 * other threads, and what the free functions answer when there is no system. The fixture builds a
 * system for each of its tests, and PostMessage, PeekMessage and the rest work on that current
 * system without being given it. A message travels from a post on some thread to the test thread,
 * which takes it with a loop, a drain or a single get, and ends in OnUserMessage of the window
 * whose handle it carries. The system has to exist before windows are made, and worker threads are
 * joined before their captured state goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "winsys/message_window.h"
#include "winsys/window_base.h"

namespace vastren {
namespace {

constexpr UINT kAppMessage = WM_APP + 1;

// Keeps every private message it gets, in arrival order.
class SinkWindow : public WindowBase {
public:
    std::vector<MSG> received;
    // Both fields are set before posting starts. The count is compared for equality, so the quit
    // is posted once, when exactly quitAfter messages have arrived.
    bool quitOnCount = false;
    size_t quitAfter = 0;

protected:
    LRESULT OnUserMessage(UINT message, WPARAM w, LPARAM l) override {
        received.push_back(MSG{GetHandle(), message, w, l, 0});
        if (quitOnCount && received.size() == quitAfter) {
            PostQuitMessage(0);
        }
        return 1;
    }
};

// A message-only window as the engine's windows are made: never shown, no display.
HWND MakeHidden(const t_ptr<WindowBase>& w, std::u16string cls = u"Sink") {
    // A failed creation becomes a null handle. Posts to a null handle are accepted as thread
    // messages, so the failure would show up later as messages that do not reach the window.
    return CreateMessageOnlyWindow(*w, std::move(cls)) ? w->GetHandle() : HWND();
}

// Counts wake-ups and posts, as a Qt event loop would see them.
class CountingBackend : public HeadlessBackend {
public:
    // Atomic because some tests post from worker threads while the test thread is in its loop.
    std::atomic<int> wakes{0};
    void Wake() override { ++wakes; }
};

class MessageQueueTest : public ::testing::Test {
protected:
    // MakeBackend runs while system is being initialised and writes to backend. That member must
    // stay declared before system, or its nullptr initialiser would run afterwards and wipe the
    // pointer.
    MessageQueueTest() : system(MakeBackend()) {}
    std::unique_ptr<IWindowBackend> MakeBackend() {
        auto b = std::make_unique<CountingBackend>();
        // The raw pointer is taken before ownership moves to the system, and is valid for as long
        // as the system lives.
        backend = b.get();
        return b;
    }

    CountingBackend* backend = nullptr;
    WindowSystem system;
};

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderThroughTheLoop) {
    auto w = make_t<SinkWindow>();
    const HWND h = MakeHidden(w);
    for (WPARAM i = 0; i < 5; ++i) {
        EXPECT_TRUE(PostMessage(h, kAppMessage, i, 999));
    }
    // The quit is posted last, so the loop delivers the five messages first and then returns the
    // quit code, 4.
    PostQuitMessage(4);
    EXPECT_EQ(system.RunMessageLoop(), 4);
    ASSERT_EQ(w->received.size(), 5u);
    for (WPARAM i = 0; i < 5; ++i) {
        EXPECT_EQ(w->received[i].wParam, i);
        EXPECT_EQ(w->received[i].lParam, 999);
    }
    // Five posts and one quit need at least six wake-ups. Extra ones are allowed, so the test does
    // not ask for an exact number.
    EXPECT_GE(backend->wakes.load(), 6);
}

TEST_F(MessageQueueTest, PostToADestroyedWindowIsDropped) {
    auto w = make_t<SinkWindow>();
    const HWND h = MakeHidden(w);
    EXPECT_TRUE(PostMessage(h, kAppMessage, 1, 0));  // queued before the end: dropped too
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(PostMessage(h, kAppMessage, 2, 0));
    EXPECT_EQ(system.PendingMessageCount(), 0u);
    // Draining an empty queue returns true, since false is the answer for a quit.
    EXPECT_TRUE(system.DrainMessages());
    EXPECT_TRUE(w->received.empty());
    // A handle that never existed is refused the same way.
    EXPECT_FALSE(PostMessage(HWND(123456), kAppMessage, 0, 0));
}

TEST_F(MessageQueueTest, PostsFromManyThreadsArriveOncePerMessageInOrderPerThread) {
    auto w = make_t<SinkWindow>();
    const HWND h = MakeHidden(w);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    w->quitOnCount = true;
    // 4 threads times 2000 messages: the window asks for the quit on message 8000.
    w->quitAfter = kThreads * kPerThread;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // Both captures are copies: t changes while the threads run. Each message carries the
        // thread number in wParam and its sequence number in lParam.
        posters.emplace_back([h, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // A full queue refuses; the poster tries again, as a bounded queue asks.
                while (!PostMessage(h, kAppMessage, static_cast<WPARAM>(t), i)) {
                    std::this_thread::yield();
                }
            }
        });
    }
    // This thread blocks in GetMessage while the posters run.
    EXPECT_EQ(system.RunMessageLoop(), 0);
    // The loop ends only after 8000 messages have arrived, so every post has been accepted by now
    // and no poster can still be waiting on a full queue.
    for (auto& p : posters) {
        p.join();
    }

    ASSERT_EQ(w->received.size(), static_cast<size_t>(kThreads * kPerThread));
    // next[t] is the sequence number expected from thread t. Arrivals such as (0,0), (1,0), (0,1)
    // pass, because threads may interleave freely and order counts only within one thread.
    std::vector<LRESULT> next(kThreads, 0);
    for (const MSG& m : w->received) {
        // Guards the index into next on the following lines.
        ASSERT_LT(m.wParam, static_cast<WPARAM>(kThreads));
        EXPECT_EQ(m.lParam, next[m.wParam]) << "thread " << m.wParam;
        // Continues from the number that did arrive, so one lost message gives one failure and not
        // a failure for each message after it.
        next[m.wParam] = m.lParam + 1;
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(next[t], kPerThread);
    }
}

TEST_F(MessageQueueTest, QuitFromAnotherThreadEndsABlockedLoop) {
    // The quit may come before or after GetMessage starts to wait, and both orders must give the
    // same result.
    std::thread quitter([] { PostQuitMessage(7); });
    MSG msg;
    // GetMessage returns false for the quit but still fills in msg, with the exit code in wParam.
    EXPECT_FALSE(system.GetMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    quitter.join();
}

TEST_F(MessageQueueTest, QuitComesAfterMessagesPostedBeforeIt) {
    auto w = make_t<SinkWindow>();
    const HWND h = MakeHidden(w);
    PostMessage(h, kAppMessage, 1, 0);
    PostQuitMessage(0);
    MSG msg;
    // The quit is already pending here, yet the older message comes out first.
    ASSERT_TRUE(system.GetMessage(msg));
    EXPECT_EQ(msg.message, kAppMessage);
    EXPECT_FALSE(system.GetMessage(msg));
    EXPECT_EQ(system.QuitCode(), 0);
}

TEST_F(MessageQueueTest, QueueIsBounded) {
    auto w = make_t<SinkWindow>();
    const HWND h = MakeHidden(w);
    // Nothing is taken out during the loop, so the queue ends up exactly full and the next post is
    // refused.
    for (size_t i = 0; i < WindowSystem::kMaxPostedMessages; ++i) {
        ASSERT_TRUE(PostMessage(h, kAppMessage, 0, 0));
    }
    EXPECT_FALSE(PostMessage(h, kAppMessage, 0, 0));
    // Messages without a window count against the same limit.
    EXPECT_FALSE(PostMessage(nullptr, kAppMessage, 0, 0));
}

TEST_F(MessageQueueTest, PeekWithoutRemoveLeavesTheMessage) {
    auto w = make_t<SinkWindow>();
    const HWND h = MakeHidden(w);
    MSG msg;
    // With an empty queue PeekMessage returns false at once, where GetMessage would wait.
    EXPECT_FALSE(PeekMessage(msg, PM_REMOVE));
    PostMessage(h, kAppMessage, 3, 0);
    ASSERT_TRUE(PeekMessage(msg, PM_NOREMOVE));
    EXPECT_EQ(system.PendingMessageCount(), 1u);
    ASSERT_TRUE(PeekMessage(msg, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, h);
    EXPECT_EQ(msg.wParam, 3u);
    // Removing a message does not deliver it. The window sees it only through DispatchMessage.
    DispatchMessage(msg);
    EXPECT_EQ(w->received.size(), 1u);
    EXPECT_EQ(system.PendingMessageCount(), 0u);
}

TEST_F(MessageQueueTest, ThreadMessageIsQueuedButReachesNoWindow) {
    EXPECT_TRUE(PostMessage(nullptr, kAppMessage, 1, 1));
    MSG msg;
    ASSERT_TRUE(PeekMessage(msg, PM_REMOVE));
    EXPECT_FALSE(msg.hwnd);
    // With no window to call, dispatching returns 0.
    EXPECT_EQ(DispatchMessage(msg), 0);
}

// Posts one more message each time it gets one, forever.
class EchoWindow : public WindowBase {
public:
    int count = 0;

protected:
    LRESULT OnUserMessage(UINT message, WPARAM, LPARAM) override {
        ++count;
        // This post is made while a drain is running, which is the case the next test depends on.
        PostMessage(GetHandle(), message, 0, 0);
        return 1;
    }
};

TEST_F(MessageQueueTest, DrainHandlesWhatIsThereAndLeavesNewPostsForTheNextRound) {
    auto w = make_t<EchoWindow>();
    const HWND h = MakeHidden(w, u"Echo");
    PostMessage(h, kAppMessage, 0, 0);
    PostMessage(h, kAppMessage, 0, 0);
    const int wakesBefore = backend->wakes.load();
    // Two messages wait and each is echoed once, so the round ends with count 2 and two new
    // messages pending. A drain that also took the new posts would never return.
    EXPECT_TRUE(system.DrainMessages());
    EXPECT_EQ(w->count, 2);
    EXPECT_EQ(system.PendingMessageCount(), 2u);
    EXPECT_GT(backend->wakes.load(), wakesBefore);  // the backend is asked to come back
    EXPECT_TRUE(system.DrainMessages());
    EXPECT_EQ(w->count, 4);

    // Quit waits for an empty queue, so it ends the echoes only once they stop.
    PostQuitMessage(2);
    // The two echoes come before the quit, so this round still returns true and raises count from
    // 4 to 6.
    EXPECT_TRUE(system.DrainMessages());
    EXPECT_EQ(w->count, 6);
    // Destroying the window throws away the two echoes still waiting. The queue is then empty and
    // the pending quit comes through.
    DestroyWindow(h);
    EXPECT_FALSE(system.DrainMessages());
    // The quit is not used up by the first report: later drains keep returning false.
    EXPECT_FALSE(system.DrainMessages());
    EXPECT_EQ(system.QuitCode(), 2);
}

TEST_F(MessageQueueTest, SendFromAnotherThreadDoesNotTouchTheWindow) {
    auto w = make_t<SinkWindow>();
    const HWND h = MakeHidden(w);
    // Starts at a value the call should not return, so the 0 below proves that the thread stored
    // its result. Joining first makes the read well ordered.
    LRESULT result = -1;
    std::thread other([&] { result = SendMessage(h, kAppMessage, 0, 0); });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(w->received.empty());
    // The same send from the test thread does arrive, and passes back the 1 from OnUserMessage.
    EXPECT_EQ(SendMessage(h, kAppMessage, 0, 0), 1);
}

// A hidden window woken from a worker thread, the way the engine's windows work.
class WakeWindow : public WindowBase {
public:
    int wakes = 0;
    // Catches the wake-up before the base class sorts messages into virtuals. Both parameters must
    // be 999, and everything else goes on to the base.
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_APP + 1 && w == 999 && l == 999) {
            ++wakes;
            return 1;
        }
        return WindowBase::WindowProc(message, w, l);
    }
};

TEST_F(MessageQueueTest, HiddenWindowIsWokenFromAWorkerThread) {
    auto w = make_t<WakeWindow>();
    WindowCreateInfo info;
    info.className = u"UIDispatcherWnd";
    info.title = u"dispatcher_window";
    info.style = WS_CLIPCHILDREN;
    const HWND h = w->Create(info);
    ASSERT_TRUE(h);
    std::thread worker([h] {
        PostMessage(h, WM_APP + 1, 999, 999);
        PostMessage(h, WM_APP + 1, 1, 999);  // not a wake-up: default handling
        // Posted after the other two messages, so both have been handled when the loop ends.
        PostQuitMessage(0);
    });
    EXPECT_EQ(system.RunMessageLoop(), 0);
    worker.join();
    EXPECT_EQ(w->wakes, 1);
}

// A plain TEST, because the fixture would create a system. Handles, timers and lookups must then
// answer with null, zero or false and not crash.
TEST(WithoutSystemTest, CallsFailSoftly) {
    ASSERT_EQ(WindowSystem::Current(), nullptr);
    MSG msg;
    EXPECT_FALSE(PostMessage(HWND(1), WM_APP, 0, 0));
    EXPECT_FALSE(GetMessage(msg));
    EXPECT_EQ(SendMessage(HWND(1), WM_APP, 0, 0), 0);
    EXPECT_EQ(SetTimer(HWND(1), 1, 100), 0u);
    EXPECT_FALSE(FindWindow(u"UIDispatcherWnd", std::nullopt));
}

TEST(WithoutSystemTest, OnlyOneSystemAtATime) {
    WindowSystem first;
    // The failed constructor must leave first registered as the current system, which the next
    // check confirms.
    EXPECT_THROW(WindowSystem second, std::logic_error);
    EXPECT_EQ(WindowSystem::Current(), &first);
}

}  // namespace
}  // namespace vastren
