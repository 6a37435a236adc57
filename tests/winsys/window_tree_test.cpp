/*
 * Checks how windows relate to each other and to the screen: lookup by class and title, parents
 * and children, visibility, activation, focus and size. The fixture creates windows that write to
 * one shared log under short names, while a second log in the backend shows which windows get a
 * visible part. Comparing the order of entries in these logs is how most tests here see their
 * results, so they clear a log after setup when creation could have added to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "winsys/message_window.h"
#include "winsys/window_base.h"

namespace vastren {
namespace {

// Logs what the backend is asked to do, to see which windows get a visible part.
class VisualBackend : public HeadlessBackend {
public:
    std::vector<std::string> log;
    void CreateVisual(HWND w, const VisualInfo& info) override {
        log.push_back("create " + std::to_string(w.id()) + " " +
                      std::to_string(info.bounds.width()) + "x" +
                      std::to_string(info.bounds.height()));
    }
    void DestroyVisual(HWND w) override { log.push_back("destroy " + std::to_string(w.id())); }
    void ShowVisual(HWND w, bool v) override {
        log.push_back((v ? "show " : "hide ") + std::to_string(w.id()));
    }
};

class LoggingWindow : public WindowBase {
public:
    // Keeps a reference to the caller's log, which must therefore outlive the window.
    LoggingWindow(std::vector<std::string>& log, std::string name) : log_(log), name_(name) {}

    // Writes its log entry first and then passes the message on, so logging does not change how
    // the window behaves.
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_ACTIVATE) {
            // The low word of wParam holds the activation state, and any value but WA_INACTIVE
            // counts as active.
            log_.push_back(name_ + (LOWORD(w) == WA_INACTIVE ? " inactive" : " active"));
        } else if (message == WM_SETFOCUS) {
            log_.push_back(name_ + " focus");
        } else if (message == WM_KILLFOCUS) {
            log_.push_back(name_ + " unfocus");
        }
        return WindowBase::WindowProc(message, w, l);
    }

protected:
    void OnDestroy() override { log_.push_back(name_ + " destroyed"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class WindowTreeTest : public ::testing::Test {
protected:
    WindowTreeTest() : system(MakeBackend()) {}
    std::unique_ptr<IWindowBackend> MakeBackend() {
        auto b = std::make_unique<VisualBackend>();
        backend = b.get();
        return b;
    }

    HWND make(const std::string& name, std::u16string cls, std::u16string title,
              HWND parent = nullptr, DWORD style = 0) {
        // This pointer goes away when make returns. After a successful creation, the reference
        // held by the handle map keeps the object alive until its window is destroyed.
        auto w = make_t<LoggingWindow>(log, name);
        WindowCreateInfo info;
        info.className = std::move(cls);
        info.title = std::move(title);
        info.parent = parent;
        // A parent makes the window a child. Without one it is top level, which is what FindWindow
        // searches.
        info.style = style | (parent ? WS_CHILD : 0);
        // Children get an explicit area of 176x170, while top-level windows keep the default size.
        if (parent) {
            info.x = 0;
            info.y = 0;
            info.width = 176;
            info.height = 170;
        }
        return w->Create(info);
    }

    VisualBackend* backend = nullptr;
    // Declared before system and so destroyed after it: windows that end together with the system
    // can still write here.
    std::vector<std::string> log;
    WindowSystem system;
};

TEST_F(WindowTreeTest, FindWindowMatchesClassAndTitleOfTopLevelWindows) {
    const HWND main = make("main", u"VastrenMainWnd", u"Vastren");
    const HWND dispatcher = make("disp", u"UIDispatcherWnd", u"dispatcher_window");
    const HWND conn = make("conn", u"MyConnMgrWindow", u"");
    const HWND list = make("list", u"MainList", u"", main);
    struct Row {
        std::optional<std::u16string_view> cls;
        std::optional<std::u16string_view> title;
        HWND expected;
    };
    // std::nullopt leaves that part out of the match, while a given text has to be equal.
    const Row rows[] = {
        {u"VastrenMainWnd", u"Vastren", main},
        {u"VastrenMainWnd", std::nullopt, main},
        {std::nullopt, u"dispatcher_window", dispatcher},
        {u"MyConnMgrWindow", u"", conn},
        {u"VastrenMainWnd", u"vastren", nullptr},  // titles compare exactly
        {u"MainList", std::nullopt, nullptr},      // children are not top level
        {u"ChatWindow", std::nullopt, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FindWindow(row.cls, row.title), row.expected);
    }
    EXPECT_EQ(GetParent(list), main);
    // The lookup uses the current title, so the old one stops matching as soon as the text
    // changes.
    SetWindowText(main, u"Other");
    EXPECT_FALSE(FindWindow(u"VastrenMainWnd", u"Vastren"));
    DestroyWindow(dispatcher);
    EXPECT_FALSE(FindWindow(u"UIDispatcherWnd", std::nullopt));
}

TEST_F(WindowTreeTest, ChildrenGoWithTheirParentAfterIt) {
    const HWND main = make("main", u"VastrenMainWnd", u"Vastren");
    const HWND list = make("list", u"MainList", u"", main);
    const HWND bar = make("bar", u"ListScrollBar", u"", list);
    // Only direct children are listed: bar belongs to list and does not appear under main.
    EXPECT_EQ(system.GetChildren(main), std::vector<HWND>{list});
    log.clear();
    DestroyWindow(main);
    // Parents are told first, so the children still exist while the parent's OnDestroy runs.
    EXPECT_EQ(log, (std::vector<std::string>{"main destroyed", "list destroyed", "bar destroyed"}));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_FALSE(WindowFromHandle(bar));
}

TEST_F(WindowTreeTest, DestroyingAChildDetachesIt) {
    const HWND main = make("main", u"VastrenMainWnd", u"Vastren");
    const HWND list = make("list", u"MainList", u"", main);
    DestroyWindow(list);
    // The parent must forget the child, or its own destruction would later work on a dead handle.
    EXPECT_TRUE(system.GetChildren(main).empty());
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(WindowTreeTest, OnlyShownWindowsReachTheBackend) {
    const HWND hidden = make("disp", u"UIDispatcherWnd", u"dispatcher_window");
    // A window without WS_VISIBLE is created without the backend being asked for anything.
    EXPECT_TRUE(backend->log.empty());
    const HWND chat = make("chat", u"ChatWindow", u"1234", nullptr, WS_VISIBLE);
    const std::string id = std::to_string(chat.id());
    EXPECT_EQ(backend->log, (std::vector<std::string>{"create " + id + " 176x182", "show " + id}));
    EXPECT_TRUE(IsWindowVisible(chat));
    EXPECT_FALSE(IsWindowVisible(hidden));
    backend->log.clear();
    DestroyWindow(hidden);
    DestroyWindow(chat);
    // The hidden window had no visible part, so its destruction is not passed to the backend
    // either.
    EXPECT_EQ(backend->log, std::vector<std::string>{"destroy " + id});
}

TEST_F(WindowTreeTest, MessageOnlyWindowIsNeverShown) {
    // The arguments after the title go to the LoggingWindow constructor.
    const auto w = MakeMessageOnlyWindow<LoggingWindow>(u"MyConnMgrWindow", u"conn", log, "conn");
    ASSERT_TRUE(w);
    const HWND h = w->GetHandle();
    EXPECT_EQ(FindWindow(u"MyConnMgrWindow", u"conn"), h);
    // Showing a message-only window has no effect, although FindWindow does find it.
    ShowWindow(h, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(h));
    // The style asks for a visible child, but under a message-only parent it stays hidden and gets
    // no visible part.
    const HWND child = make("child", u"Inner", u"", h, WS_VISIBLE);
    ASSERT_TRUE(child);
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_TRUE(backend->log.empty());
}

TEST_F(WindowTreeTest, ForegroundAndFocusTellTheWindowsInvolved) {
    const HWND main = make("main", u"VastrenMainWnd", u"Vastren");
    const HWND chat = make("chat", u"ChatWindow", u"1234");
    const HWND box = make("box", u"TextBoxWindow", u"", chat);
    log.clear();
    SetForegroundWindow(main);
    // The window that loses the foreground is told before the one that gains it. The first call
    // had no earlier window to tell, so it logged a single entry.
    SetForegroundWindow(chat);
    EXPECT_EQ(GetForegroundWindow(), chat);
    SetFocus(box);
    EnableWindow(box, false);  // a disabled window loses the focus and cannot take it
    EXPECT_FALSE(GetFocus());
    // SetFocus returns the window that had the focus before, which is none here, so the GetFocus
    // check after it is what shows the refusal.
    EXPECT_FALSE(SetFocus(box));
    EXPECT_FALSE(GetFocus());
    EXPECT_EQ(log, (std::vector<std::string>{"main active", "main inactive", "chat active",
                                             "box focus", "box unfocus"}));
    DestroyWindow(chat);
    // The foreground becomes empty when its window is destroyed; main is not activated in its
    // place.
    EXPECT_FALSE(GetForegroundWindow());
}

TEST_F(WindowTreeTest, MoveChangesTheClientArea) {
    const HWND main = make("main", u"VastrenMainWnd", u"Vastren");
    // The client area equals the full window size, with nothing taken off for a frame, so moving
    // to a height of 170 gives a client height of 170.
    EXPECT_EQ(GetClientRect(main), (RECT{0, 0, 176, 182}));
    EXPECT_TRUE(system.MoveWindow(main, 0, 0, 176, 170));
    EXPECT_EQ(GetClientRect(main), (RECT{0, 0, 176, 170}));
    // An unknown handle is refused with false.
    EXPECT_FALSE(system.MoveWindow(HWND(4242), 0, 0, 1, 1));
}

}  // namespace
}  // namespace vastren
