/*
 * Sends window messages through a WindowSystem to a class derived from WindowBase and checks which
 * virtual runs, with which decoded arguments and which result. RecordingWindow turns each call
 * into one string, and the tests compare the whole list, so a missing, extra or misplaced call
 * fails as well. Creation records calls of its own, so tests that look at later messages clear the
 * list after make().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/window_base.h"

namespace vastren {
namespace {

// Records which virtual each message reached, with its decoded arguments.
class RecordingWindow : public WindowBase {
public:
    std::vector<std::string> calls;
    // Decides what WM_CLOSE leads to: zero lets the close go on to destroy the window, nonzero
    // keeps it.
    LRESULT closeResult = 0;
    LRESULT keyResult = 1;

protected:
    LRESULT OnCreate(const CREATESTRUCT* cs) override {
        // A null CREATESTRUCT is recorded as width -1, which no expected string contains.
        calls.push_back("create " + std::to_string(cs ? cs->cx : -1));
        return WindowBase::OnCreate(cs);
    }
    void OnCreated() override { calls.push_back("created"); }
    void OnDestroy() override { calls.push_back("destroy"); }
    LRESULT OnClose() override {
        calls.push_back("close");
        return closeResult;
    }
    LRESULT OnSize(UINT kind, int w, int h) override {
        calls.push_back("size " + std::to_string(kind) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
        // Default processing gives 0 in these tests, so a nonzero result shows that the override's
        // own value came back to the sender.
        return 1;
    }
    LRESULT OnDraw(HDC, PAINTSTRUCT&, const RECT& client) override {
        calls.push_back("draw " + std::to_string(client.width()) + "x" +
                        std::to_string(client.height()));
        return 7;
    }
    LRESULT OnKeyDown(WPARAM key, LPARAM data) override {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(data));
        return keyResult;
    }
    LRESULT OnCommand(WORD code, WORD id, HWND control) override {
        // The code comes before the id here, although WM_COMMAND packs the id in the low word of
        // wParam and the code in the high word.
        calls.push_back("command " + std::to_string(code) + " " + std::to_string(id) + " " +
                        std::to_string(control.id()));
        return 1;
    }
    LRESULT OnTimer(UINT_PTR id) override {
        calls.push_back("timer " + std::to_string(id));
        return 1;
    }
    LRESULT OnUserMessage(UINT message, WPARAM w, LPARAM l) override {
        calls.push_back("user " + std::to_string(message) + " " + std::to_string(w) + " " +
                        std::to_string(l));
        return 1;
    }
};

class WindowDispatchTest : public ::testing::Test {
protected:
    // The window object stays owned by the caller's pointer; only the two strings are taken by
    // value and moved on.
    HWND make(const t_ptr<RecordingWindow>& w, std::u16string cls = u"TestWnd",
              std::u16string title = u"t") {
        WindowCreateInfo info;
        info.className = std::move(cls);
        info.title = std::move(title);
        return w->Create(info);
    }

    // A new one for each test, since gtest builds the fixture anew; it outlives the windows held
    // in a test body.
    WindowSystem system;
};

TEST_F(WindowDispatchTest, CreationReachesOnCreateThenEntersMapAndCallsOnCreated) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    ASSERT_TRUE(h);
    EXPECT_EQ(w->GetHandle(), h);
    EXPECT_EQ(w->GetClassName(), u"TestWnd");
    EXPECT_EQ(WindowFromHandle(h), t_ptr<WindowBase>(w));
    // The size message during creation comes before the map entry: default processing.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"create 176", "created"}));
    EXPECT_FALSE(w->GetMenuBar());
    EXPECT_FALSE(w->GetMenu());
}

TEST_F(WindowDispatchTest, MessagesReachTheirVirtuals) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    w->calls.clear();
    struct Row {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        const char* call;
    };
    // The packed rows show the decoding: MAKELONG(9, EN_CHANGE) gives id 9 and code 768, WM_USER +
    // 1 is 1025 and WM_APP + 1 is 32769. The draw row expects 7 where the others expect 1, so a
    // fixed result would not pass.
    const Row rows[] = {
        {WM_SIZE, 0, static_cast<LPARAM>(MAKELONG(176, 170)), 1, "size 0 176x170"},
        {WM_PAINT, 0, 0, 7, "draw 176x182"},
        {WM_KEYDOWN, VK_UP, 5, 1, "key 38 5"},
        {WM_COMMAND, MAKELONG(2000, 0), 0, 1, "command 0 2000 0"},
        {WM_COMMAND, MAKELONG(9, EN_CHANGE), 42, 1, "command 768 9 42"},
        {WM_TIMER, 777, 0, 1, "timer 777"},
        {WM_USER + 1, 16, 0, 1, "user 1025 16 0"},
        {WM_APP + 1, 999, 999, 1, "user 32769 999 999"},
    };
    for (const Row& row : rows) {
        w->calls.clear();
        EXPECT_EQ(system.SendMessage(h, row.message, row.wParam, row.lParam), row.result)
            << row.call;
        EXPECT_EQ(w->calls, std::vector<std::string>{row.call});
    }
}

TEST_F(WindowDispatchTest, UnknownMessageGoesToDefaultProcessing) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    w->calls.clear();
    // 0x0333 is 819, below WM_USER (1024), so it must not reach OnUserMessage either.
    EXPECT_EQ(system.SendMessage(h, 0x0333, 1, 2), 0);
    EXPECT_TRUE(w->calls.empty());
}

TEST_F(WindowDispatchTest, DestroyCallsOnDestroyThenOnCloseAndLeavesTheMap) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    w->calls.clear();
    EXPECT_TRUE(system.DestroyWindow(h));
    EXPECT_EQ(w->calls, (std::vector<std::string>{"destroy", "close"}));
    EXPECT_FALSE(WindowFromHandle(h));
    EXPECT_FALSE(system.IsWindow(h));
    EXPECT_EQ(w->refCount(), 1);  // only the test's reference is left
    // The handle is dead by now, so a second destroy reports failure and calls nothing on the
    // window.
    EXPECT_FALSE(system.DestroyWindow(h));
}

TEST_F(WindowDispatchTest, CloseWithZeroResultDestroysTheWindow) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    w->calls.clear();
    system.SendMessage(h, WM_CLOSE, 0, 0);
    // The first "close" answers WM_CLOSE with 0; the destruction that follows adds "destroy" and
    // "close", as in the direct DestroyWindow test.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"close", "destroy", "close"}));
    EXPECT_FALSE(system.IsWindow(h));
}

TEST_F(WindowDispatchTest, CloseHandledKeepsTheWindow) {
    auto w = make_t<RecordingWindow>();
    w->closeResult = 1;
    const HWND h = make(w);
    system.SendMessage(h, WM_CLOSE, 0, 0);
    EXPECT_TRUE(system.IsWindow(h));
}

}  // namespace
}  // namespace vastren
