/*
 * Follows messages from the WindowSystem to the virtuals of window and dialog objects, and checks
 * the order of calls during creation, closing and destruction. A handle is mapped to its object,
 * the object decodes the message for one virtual, and what it leaves unhandled goes to default
 * processing or to the control class underneath. Dialogs take another path: DoModal has the
 * backend run the dialog procedure, which finds its object through a stack. Small backends derived
 * from HeadlessBackend play the shell and record what they are asked.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "winsys/dialog_base.h"
#include "winsys/window_base.h"

namespace vastren {
namespace {

// Records which virtual each message reached, with its decoded arguments.
class RecordingWindow : public WindowBase {
public:
    std::vector<std::string> calls;
    // Zero lets default processing destroy the window on WM_CLOSE; any other value keeps it open.
    LRESULT closeResult = 0;
    // Non-zero marks a key as handled. Zero passes it on to the control class, if the window has
    // one.
    LRESULT keyResult = 1;

protected:
    LRESULT OnCreate(const CREATESTRUCT* cs) override {
        calls.push_back("create " + std::to_string(cs ? cs->cx : -1));
        // Returns the base result, so recording the call does not change whether creation
        // succeeds.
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
        return 1;
    }
    LRESULT OnDraw(HDC, PAINTSTRUCT&, const RECT& client) override {
        calls.push_back("draw " + std::to_string(client.width()) + "x" +
                        std::to_string(client.height()));
        // Differs from the 1 used elsewhere, so the table below can tell that a paint result is
        // really passed back.
        return 7;
    }
    LRESULT OnKeyDown(WPARAM key, LPARAM data) override {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(data));
        return keyResult;
    }
    LRESULT OnCommand(WORD code, WORD id, HWND control) override {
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
    HWND make(const t_ptr<RecordingWindow>& w, std::u16string cls = u"TestWnd",
              std::u16string title = u"t") {
        WindowCreateInfo info;
        info.className = std::move(cls);
        info.title = std::move(title);
        return w->Create(info);
    }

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
    // This class names no menu bar, so none is made and both handles stay null.
    EXPECT_FALSE(w->GetMenuBar());
    EXPECT_FALSE(w->GetMenu());
}

TEST_F(WindowDispatchTest, MessagesReachTheirVirtuals) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    // Creation has already logged calls, which would spoil the comparisons below.
    w->calls.clear();
    struct Row {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        const char* call;
    };
    // MAKELONG puts its first argument in the low word: width 176 and height 170 for the size, id
    // 9 and code EN_CHANGE (768) for the command. The paint row still shows 176x182, because
    // sending WM_SIZE reports a size without moving the window.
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
    // This number lies below WM_USER, so it does not count as a user message and no virtual is
    // called.
    EXPECT_EQ(system.SendMessage(h, 0x0333, 1, 2), 0);
    EXPECT_TRUE(w->calls.empty());
}

TEST_F(WindowDispatchTest, DestroyCallsOnDestroyThenOnCloseAndLeavesTheMap) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    w->calls.clear();
    EXPECT_TRUE(system.DestroyWindow(h));
    // OnClose also runs at the end of a destruction that no WM_CLOSE started.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"destroy", "close"}));
    EXPECT_FALSE(WindowFromHandle(h));
    EXPECT_FALSE(system.IsWindow(h));
    // The handle map holds a reference while the window exists, and it must be released here or
    // the object would leak.
    EXPECT_EQ(w->refCount(), 1);  // only the test's reference is left
    EXPECT_FALSE(system.DestroyWindow(h));
}

TEST_F(WindowDispatchTest, CloseWithZeroResultDestroysTheWindow) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    w->calls.clear();
    system.SendMessage(h, WM_CLOSE, 0, 0);
    // OnClose runs twice: first for WM_CLOSE, where its zero result leads to destruction, then
    // again after OnDestroy. An override must therefore cope with a second call.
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

TEST_F(WindowDispatchTest, InputForADisabledWindowIsDropped) {
    auto w = make_t<RecordingWindow>();
    const HWND h = make(w);
    // EnableWindow tells whether the window was disabled before the call: false here, and true
    // when it is enabled again below.
    EXPECT_FALSE(system.EnableWindow(h, false));
    w->calls.clear();
    EXPECT_EQ(system.SendMessage(h, WM_KEYDOWN, VK_DOWN, 0), 0);
    // The post itself succeeds. Input is dropped on delivery, so the drain is needed to show that
    // nothing arrives.
    EXPECT_TRUE(system.PostMessage(h, WM_KEYDOWN, VK_UP, 0));
    EXPECT_TRUE(system.DrainMessages());
    EXPECT_TRUE(w->calls.empty());
    // Commands and timers are not input: they still arrive.
    system.SendMessage(h, WM_COMMAND, 41001, 0);
    EXPECT_EQ(w->calls, std::vector<std::string>{"command 0 41001 0"});

    EXPECT_TRUE(system.EnableWindow(h, true));
    w->calls.clear();
    system.SendMessage(h, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(w->calls, std::vector<std::string>{"key 40 0"});
}

TEST_F(WindowDispatchTest, WindowCreatedDisabledDropsInput) {
    auto w = make_t<RecordingWindow>();
    WindowCreateInfo info;
    info.className = u"TestWnd";
    // The style alone disables the window, with no call to EnableWindow.
    info.style = WS_DISABLED;
    const HWND h = w->Create(info);
    ASSERT_TRUE(h);
    EXPECT_FALSE(system.IsWindowEnabled(h));
    w->calls.clear();
    system.SendMessage(h, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(w->calls.empty());
}

TEST_F(WindowDispatchTest, MessageForAHandleNotInTheMapGetsDefaultProcessing) {
    // A class must be registered before system.CreateWindow can use it; the other tests here leave
    // this to Create on the window object.
    ASSERT_TRUE(RegisterFrameworkClass(u"Bare"));
    WindowCreateInfo info;
    info.className = u"Bare";
    const HWND h = system.CreateWindow(info);  // no object behind it
    ASSERT_TRUE(h);
    EXPECT_FALSE(WindowFromHandle(h));
    EXPECT_EQ(system.SendMessage(h, WM_KEYDOWN, VK_UP, 0), 0);
    system.SendMessage(h, WM_CLOSE, 0, 0);  // default processing closes it
    EXPECT_FALSE(system.IsWindow(h));
}

// A backend that can make soft-key bars and knows one control class.
class ShellBackend : public HeadlessBackend {
public:
    bool refuseBars = false;
    std::vector<std::string> editCalls;

    HWND CreateMenuBar(HWND, int id) override {
        // The offset keeps handles apart from bar numbers: bar 1534 becomes window 51534, and its
        // menu becomes 51535.
        return refuseBars ? HWND() : HWND(static_cast<uint32_t>(id + 50000));
    }
    HMENU GetMenuBarMenu(HWND bar) override { return HMENU(bar.id() + 1); }
    WNDPROC GetControlClassProcedure(const std::u16string& name) override {
        if (name != u"EDIT") {
            // An empty procedure means that the control class is unknown, which makes the creation
            // fail.
            return {};
        }
        // The lambda holds a pointer to this backend, so it must not be called after the system
        // that owns the backend is gone.
        return [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            editCalls.push_back(std::to_string(message) + " " + std::to_string(wParam));
            return 5;
        };
    }
};

TEST(MenuHelperTest, SearchItemGetsItsText) {
    class MenuBackend : public HeadlessBackend {
    public:
        UINT command = 0;
        std::u16string text;
        bool SetMenuCommandText(HMENU, UINT c, const std::u16string& t) override {
            command = c;
            text = t;
            return true;
        }
    };
    auto owned = std::make_unique<MenuBackend>();
    // Taken before ownership moves into the system, so the test can still read what was recorded.
    MenuBackend& backend = *owned;
    WindowSystem system(std::move(owned));
    // A null menu is refused before any text is set.
    EXPECT_FALSE(SetSearchItemText(nullptr));
    EXPECT_TRUE(SetSearchItemText(HMENU(3)));
    EXPECT_EQ(backend.command, 41020u);
    EXPECT_EQ(backend.text, u"Search");
}

class BarWindow : public RecordingWindow {
public:
    int barId = 1534;
    int GetMenuBarId() override { return barId; }
};

class WindowShellTest : public ::testing::Test {
protected:
    // Here too MakeBackend fills in backend, so that member must stay declared before system.
    WindowShellTest() : system(MakeBackend(), nullptr) {}
    std::unique_ptr<IWindowBackend> MakeBackend() {
        auto b = std::make_unique<ShellBackend>();
        backend = b.get();
        return b;
    }

    ShellBackend* backend = nullptr;
    WindowSystem system;
};

TEST_F(WindowShellTest, SoftKeyBarAndItsMenuAreStored) {
    auto w = make_t<BarWindow>();
    WindowCreateInfo info;
    info.className = u"ChatWindow";
    ASSERT_TRUE(w->Create(info));
    EXPECT_EQ(w->GetMenuBar(), HWND(51534));
    EXPECT_EQ(w->GetMenu(), HMENU(51535));
}

TEST_F(WindowShellTest, RefusedSoftKeyBarFailsCreation) {
    backend->refuseBars = true;
    auto w = make_t<BarWindow>();
    WindowCreateInfo info;
    info.className = u"ChatWindow";
    // OnCreate has run by the time the bar is refused, which is why "create 176" is in the log
    // while "created" is not.
    EXPECT_FALSE(w->Create(info));
    // Not in the map, and OnDestroy never ran: the window never existed for the object.
    EXPECT_EQ(w->calls, std::vector<std::string>{"create 176"});
    // The failed creation must not keep a reference to the object.
    EXPECT_EQ(w->refCount(), 1);
    EXPECT_FALSE(system.FindWindow(u"ChatWindow", std::nullopt));
}

TEST_F(WindowShellTest, SuperclassGetsWhatTheWindowLeavesUnhandled) {
    auto w = make_t<RecordingWindow>();
    w->keyResult = 0;  // keys are offered, then left to the control
    WindowCreateInfo info;
    info.className = u"TextBoxWindow";
    const HWND h = w->Create(info, u"EDIT");
    ASSERT_TRUE(h);
    // Clears whatever the control was sent during creation, so that only the three sends below are
    // counted.
    backend->editCalls.clear();
    // OnKeyDown returns 0 for the key, so the control's procedure runs and its 5 becomes the
    // result.
    EXPECT_EQ(system.SendMessage(h, WM_KEYDOWN, VK_LEFT, 0), 5);
    EXPECT_EQ(system.SendMessage(h, WM_COMMAND, 7, 0), 1);  // handled: control not asked
    // The recording class has no handler for characters, so WM_CHAR goes straight to the control,
    // logged as message 258 with 97 for 'a'.
    EXPECT_EQ(system.SendMessage(h, WM_CHAR, 'a', 0), 5);
    EXPECT_EQ(backend->editCalls, (std::vector<std::string>{"256 37", "258 97"}));
}

TEST_F(WindowShellTest, UnknownControlClassMeansNoWindow) {
    auto w = make_t<RecordingWindow>();
    WindowCreateInfo info;
    info.className = u"ListScrollBar";
    EXPECT_FALSE(w->Create(info, u"SCROLLBAR"));
    // A creation that fails on its control class must not leave the new class registered.
    EXPECT_FALSE(system.IsClassRegistered(u"ListScrollBar"));
}

// Runs dialogs the way a modal loop would: init, then scripted commands.
class DialogBackend : public HeadlessBackend {
public:
    std::vector<std::pair<int, WORD>> script;  // (template, command to send)
    uint32_t nextDialog = 900;
    // Results by dialog handle. Nested dialogs have different handles, so the end of the inner one
    // does not stop the outer one.
    std::map<uint32_t, intptr_t> ended;

    bool MakeDialogFullScreen(HWND) override { return true; }
    HWND CreateMenuBar(HWND, int id) override { return HWND(static_cast<uint32_t>(id)); }
    // Can be entered again: a command may open a second dialog, which then walks the same script
    // from its start and picks the entries for its own template. The script must not change while
    // a dialog runs.
    intptr_t RunDialog(int templateId, const DLGPROC& proc) override {
        const HWND dialog(nextDialog++);
        // A zero answer to WM_INITDIALOG counts as a failed start, and DoModal's caller sees -1.
        if (proc(dialog, WM_INITDIALOG, 0, 0) == 0) {
            return -1;
        }
        for (const auto& [t, command] : script) {
            if (t == templateId && !ended.contains(dialog.id())) {
                proc(dialog, WM_COMMAND, command, 0);
            }
        }
        // A dialog whose script runs out before it is ended returns 0.
        return ended.contains(dialog.id()) ? ended[dialog.id()] : 0;
    }
    bool EndDialog(HWND dialog, intptr_t result) override {
        ended[dialog.id()] = result;
        return true;
    }
};

class TestDialog : public DialogBase {
public:
    TestDialog(int templateId, std::vector<std::string>& log)
        : templateId_(templateId), log_(log) {}
    TestDialog* inner = nullptr;
    intptr_t innerResult = 0;

protected:
    int GetMenuBarId() override { return 1538; }
    int GetTemplateId() override { return templateId_; }
    LRESULT OnCommand(WORD id) override {
        log_.push_back(std::to_string(templateId_) + ":" + std::to_string(id));
        if (id == 1 && inner) {
            // Blocks inside the outer dialog's command until the inner dialog has ended.
            innerResult = inner->DoModal();
        } else if (id == 2002) {
            // The template number serves as the result, so the test can tell which dialog returned
            // it.
            EndDialog(templateId_);
        }
        return 1;
    }

private:
    int templateId_;
    std::vector<std::string>& log_;
};

TEST(DialogTest, DialogInsideADialogUsesTheInnerOneUntilItEnds) {
    auto owned = std::make_unique<DialogBackend>();
    DialogBackend& backend = *owned;
    WindowSystem system(std::move(owned));
    // The outer dialog gets command 1 and opens the inner one, which skips to its own 2002 and
    // ends with 1010. The outer dialog then resumes, skips the inner entry, and ends with 1000 on
    // the last one.
    backend.script = {{1000, 1}, {1010, 2002}, {1000, 2002}};
    std::vector<std::string> log;
    TestDialog outer(1000, log);
    TestDialog inner(1010, log);
    outer.inner = &inner;

    EXPECT_EQ(outer.DoModal(), 1000);
    EXPECT_EQ(outer.innerResult, 1010);
    EXPECT_EQ(log, (std::vector<std::string>{"1000:1", "1010:2002", "1000:2002"}));
    // Each DoModal must take its dialog off the stack, or a later message would go to an object
    // that may be gone.
    EXPECT_TRUE(system.framework().dialogStack.empty());
    // The bar handle stays readable on the object after the dialog has ended.
    EXPECT_EQ(outer.GetMenuBar(), HWND(1538));
}

TEST(DialogTest, CommandCodesFollowTheirKinds) {
    auto owned = std::make_unique<DialogBackend>();
    WindowSystem system(std::move(owned));
    std::vector<std::string> log;
    TestDialog dialog(1000, log);
    // DialogProcedure is static and finds its object on this stack. DoModal is not used here, so
    // the test pushes the dialog itself.
    system.framework().dialogStack.push_back(&dialog);
    // The high word tells the kinds apart: 1 marks an accelerator, which is reported as handled,
    // while the notification EN_CHANGE returns 0.
    EXPECT_EQ(DialogBase::DialogProcedure(HWND(5), WM_COMMAND, MAKELONG(7, 1), 0), 1);
    EXPECT_EQ(DialogBase::DialogProcedure(HWND(5), WM_COMMAND, MAKELONG(7, EN_CHANGE), 0), 0);
    // The high word of lParam holds the key, 0x1B for Escape.
    EXPECT_EQ(DialogBase::DialogProcedure(HWND(5), WM_HOTKEY, 0, MAKELONG(0, 0x1B)), 1);
    EXPECT_EQ(DialogBase::DialogProcedure(HWND(5), WM_PAINT, 0, 0), 0);
    EXPECT_TRUE(log.empty());  // accelerators and notifications are not commands
    // The stack holds a plain pointer to a local object, so it is emptied before that object goes
    // out of scope.
    system.framework().dialogStack.clear();
}

TEST(DialogTest, HeadlessDialogCannotRun) {
    WindowSystem system;
    std::vector<std::string> log;
    TestDialog dialog(1000, log);
    // The default backend runs no dialogs. The failure must still leave the stack as it was before
    // the call.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_TRUE(system.framework().dialogStack.empty());
}

}  // namespace
}  // namespace vastren
