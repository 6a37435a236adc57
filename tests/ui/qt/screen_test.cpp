// The phone screen: geometry and chrome at each scale, soft-key labels, key mapping,
// clicks on the soft keys, and a loop that stays asleep when idle.
#include <QEventLoop>
#include <QTimer>

#include "qt_test_support.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/qt/controls.h"

namespace vastren::testing {
namespace {

// Opens windows on a simulated phone screen and checks both directions of the Qt backend: what the
// screen shows for a window, and which messages a window records for Qt input, timers and posts.
// The geometry test builds its own backend for each scale, while the other tests share QtFixture.
// Their usual path is to open a recording window with a menu bar id, send Qt events or framework
// calls, pump the loop, and only then read the recorded messages or the chrome. Pixel checks work
// on grabbed images, which are snapshots and must be taken again after a change.
class ScreenGeometryTest : public ::testing::TestWithParam<int> {};

TEST_P(ScreenGeometryTest, TitleClientAndSoftKeyBarAtTheScale) {
    App();
    const int s = GetParam();
    auto backend = std::make_unique<QtBackend>(s);
    // The reference is taken before the move because the pointer is empty afterwards; moving a
    // unique_ptr leaves the backend itself at the same address.
    QtBackend& qt = *backend;
    WindowSystem system(std::move(backend));
    PhoneScreen& screen = qt.screen();
    screen.show();

    // The three bands fill the height exactly: 18 + 182 + 20 = 220 logical pixels, so scale 2
    // gives a screen of 352 by 440.
    EXPECT_EQ(screen.size(), QSize(176 * s, 220 * s));
    EXPECT_EQ(screen.client().geometry(), QRect(0, 18 * s, 176 * s, 182 * s));
    EXPECT_EQ(screen.titleRect(), QRect(0, 0, 176 * s, 18 * s));
    // The two soft keys halve the width, 88 + 88 = 176, so no column of the bar belongs to neither
    // key.
    EXPECT_EQ(screen.softKeyRect(0), QRect(0, 200 * s, 88 * s, 20 * s));
    EXPECT_EQ(screen.softKeyRect(1), QRect(88 * s, 200 * s, 88 * s, 20 * s));

    // A top-level window fills the client area.
    auto window = make_t<RecordingWindow>();
    // No position or size is given, so the full client size expected below has to come from the
    // backend.
    WindowCreateInfo info;
    info.className = u"RecordingWindow";
    info.style = WS_VISIBLE;
    window->Create(info);
    QCoreApplication::processEvents();
    ASSERT_NE(qt.WidgetOf(window->GetHandle()), nullptr);
    // The window's geometry is relative to the client area, hence y 0 here and not 18 * s.
    EXPECT_EQ(qt.WidgetOf(window->GetHandle())->geometry(), QRect(0, 0, 176 * s, 182 * s));

    const QImage image = screen.grab().toImage();
    // Forcing the alpha byte to 0xFF leaves only the colour to compare. The sample points lie near
    // the left edge, just inside each band: at scale 2 the rows are 1, 37 and 439, the last being
    // the bottom row of the screen.
    EXPECT_EQ(image.pixel(1, 1) | 0xFF000000, PhoneScreen::kTitleBackground);
    EXPECT_EQ(image.pixel(1, 18 * s + 1) | 0xFF000000, PhoneScreen::kClientBackground);
    EXPECT_EQ(image.pixel(1, 220 * s - 1) | 0xFF000000, PhoneScreen::kSoftKeyBackground);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreenGeometryTest, ::testing::Values(1, 2));

// Fixed pixel numbers in these tests, such as 18 * 2 or x 342, hold for scale 2; a fixture with
// another scale would break them.
class ScreenTest : public QtFixture {};

TEST_F(ScreenTest, TitleAndSoftKeysFollowTheForegroundWindow) {
    const auto main = Open(resources::kMainBarId, u"Vastren");
    EXPECT_EQ(qt().chrome().title, u"Vastren");
    EXPECT_EQ(qt().chrome().labels[0], u"Quit");
    EXPECT_EQ(qt().chrome().labels[1], u"Menu");

    // The newly opened window goes on top without a call to SetForegroundWindow, and the window it
    // covers is hidden, not just overlapped.
    const auto dialogLike = Open(resources::kWarningBarId, u"Notice");
    EXPECT_EQ(qt().TopWindow(), dialogLike->GetHandle());
    EXPECT_EQ(qt().chrome().labels[0], u"OK");
    EXPECT_EQ(qt().chrome().labels[1], u"Hide");
    EXPECT_FALSE(qt().WidgetOf(main->GetHandle())->isVisible());

    system().SetForegroundWindow(main->GetHandle());
    EXPECT_EQ(qt().chrome().title, u"Vastren");
    EXPECT_TRUE(qt().WidgetOf(main->GetHandle())->isVisible());

    // Closing the top window uncovers the one below.
    system().SetForegroundWindow(dialogLike->GetHandle());
    DestroyWindow(dialogLike->GetHandle());
    EXPECT_EQ(qt().TopWindow(), main->GetHandle());
    EXPECT_EQ(qt().chrome().labels[1], u"Menu");
}

TEST_F(ScreenTest, SoftKeyLabelsAreDrawnAndChangeWithTheirText) {
    const auto window = Open(resources::kChatBarId, u"Bob");
    QImage image = Grab();
    // Labels: left starts at the left edge, right ends at the right edge.
    const int s = screen().scale();
    // The bar is cut into 60 + 56 + 60 = 176 logical pixels. The empty middle proves that the
    // labels are drawn at the outer edges and not centred in their halves.
    const QRect leftLabel(0, 200 * s, 60 * s, 20 * s);
    const QRect rightLabel(116 * s, 200 * s, 60 * s, 20 * s);
    const QRect middle(60 * s, 200 * s, 56 * s, 20 * s);
    EXPECT_TRUE(HasInk(image, leftLabel, PhoneScreen::kSoftKeyBackground));
    EXPECT_TRUE(HasInk(image, rightLabel, PhoneScreen::kSoftKeyBackground));
    EXPECT_FALSE(HasInk(image, middle, PhoneScreen::kSoftKeyBackground));
    EXPECT_TRUE(HasInk(image, QRect(0, 0, 60 * s, 18 * s), PhoneScreen::kTitleBackground));

    // The button is found by its command id, not by its position; kBack is the left key of this
    // bar, so labels[0] changes.
    ASSERT_TRUE(qt().SetMenuBarButtonText(window->GetMenuBar(), resources::cmd::kBack, u"Send"));
    EXPECT_EQ(qt().chrome().labels[0], u"Send");
    ASSERT_TRUE(qt().SetMenuBarButtonText(window->GetMenuBar(), resources::cmd::kBack, u""));
    // A fresh grab is needed, since the earlier image still shows the old label.
    image = Grab();
    EXPECT_FALSE(HasInk(image, leftLabel, PhoneScreen::kSoftKeyBackground));
    // The drop-down key is not changed through a command.
    EXPECT_FALSE(qt().SetMenuBarButtonText(window->GetMenuBar(), 999, u"X"));
}

TEST_F(ScreenTest, HostileTitleStaysInTheTitleBar) {
    // 500 wide letters cannot fit into 176 logical pixels, so the title has to be cut or clipped.
    std::u16string title(500, u'W');
    // Hebrew and Arabic run from right to left, and the three combining accents stack on one
    // letter, which tests the height of the title as well as its width.
    title += u"\u05E9\u05DC\u05D5\u05DD \u0627\u0644\u0633\u0644\u0627\u0645 e\u0301\u0301\u0301";
    title += u'\xDB80';  // a lone surrogate
    const auto window = Open(resources::kMainBarId, title);
    const QImage image = Grab();
    // Below the title bar the client area is untouched.
    EXPECT_FALSE(HasInk(image, QRect(0, 18 * 2, 176 * 2, 4), PhoneScreen::kClientBackground));
}

TEST_F(ScreenTest, KeysBecomeWindowMessages) {
    const auto window = Open(resources::kDialogBarId);
    // F1 and F2 stand for the left and right soft key. They arrive as the commands of the bar's
    // buttons and do not show up among the recorded key presses.
    Key(Qt::Key_F1);
    Key(Qt::Key_F2);
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Backspace);
    Type(QStringLiteral("a1"));
    Pump();
    EXPECT_EQ(window->Commands(),
              (std::vector<WORD>{resources::cmd::kOk, resources::cmd::kCancel}));
    EXPECT_EQ(window->KeysDown(), (std::vector<WPARAM>{VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN,
                                                       VK_ESCAPE, VK_BACK}));
    std::vector<WPARAM> chars;
    for (const MSG& m : window->Of(WM_CHAR)) {
        chars.push_back(m.wParam);
    }
    // Return, Escape and Backspace were pressed too but add no character here; only the typed text
    // yields WM_CHAR.
    EXPECT_EQ(chars, (std::vector<WPARAM>{u'a', u'1'}));
}

TEST_F(ScreenTest, BackKeyBecomesAHotKeyOnceTheBarLetsItThrough) {
    const auto window = Open(resources::kChatBarId);
    // Without this call Escape would arrive as a plain key press, as in the test above.
    ASSERT_TRUE(qt().OverrideBackKey(window->GetMenuBar()));
    Key(Qt::Key_Escape);
    Pump();
    ASSERT_EQ(window->Of(WM_HOTKEY).size(), 1u);
    // WM_HOTKEY carries the virtual key in the high word of lParam. The empty key list after it
    // shows that the hot key replaces the key press and does not come in addition.
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(window->Of(WM_HOTKEY)[0].lParam)), VK_ESCAPE);
    EXPECT_TRUE(window->KeysDown().empty());
}

TEST_F(ScreenTest, ClickOnASoftKeyLabelPressesIt) {
    const auto window = Open(resources::kWarningBarId);
    const int s = screen().scale();
    // Row 210 is the middle of the bar, 200 to 220; column 10 lies in the left key and column 170
    // in the right one, which starts at 88. No release is sent, so the press alone has to trigger
    // the command.
    for (const QPoint at : {QPoint(10 * s, 210 * s), QPoint(170 * s, 210 * s)}) {
        QMouseEvent press(QEvent::MouseButtonPress, at, screen().mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen(), &press);
    }
    Pump();
    EXPECT_EQ(window->Commands(), (std::vector<WORD>{resources::cmd::kOk, resources::cmd::kHide}));
}

TEST_F(ScreenTest, ClicksAndWheelOnAWindowArriveInLogicalPixels) {
    const auto window = Open(0);
    QWidget* widget = qt().WidgetOf(window->GetHandle());
    const QPoint at(40, 60);  // screen pixels at scale 2
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &twice);
    // The movement is in the angle delta, where 120 is one notch and a negative value turns
    // towards the user; the pixel delta stays empty.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    Pump();
    ASSERT_EQ(window->Of(WM_LBUTTONDOWN).size(), 1u);
    // Screen pixels are divided by the scale: (40, 60) becomes (20, 30). The count of one above
    // also shows that the double click did not arrive as a second WM_LBUTTONDOWN.
    EXPECT_EQ(window->Of(WM_LBUTTONDOWN)[0].lParam, static_cast<LPARAM>(MAKELONG(20, 30)));
    EXPECT_EQ(window->Of(WM_LBUTTONDBLCLK).size(), 1u);
    ASSERT_EQ(window->Of(WM_MOUSEWHEEL).size(), 1u);
    // HIWORD is unsigned, so -120 reads as 65416 until the cast restores the sign.
    EXPECT_EQ(static_cast<int16_t>(HIWORD(window->Of(WM_MOUSEWHEEL)[0].wParam)), -120);
}

TEST_F(ScreenTest, WindowsPaintThroughTheirPaintMessage) {
    const auto window = Open(0);
    // Drops what was recorded while the window opened, so a WM_PAINT found at the end comes from
    // the repaint below.
    window->messages.clear();
    InvalidateRect(window->GetHandle(), true);
    const QImage image = Grab();
    (void)image;
    EXPECT_FALSE(window->Of(WM_PAINT).empty());
}

TEST_F(ScreenTest, IdleLoopHasNoWakeUps) {
    const auto window = Open(resources::kMainBarId);
    Pump();
    // Read only after pumping, so that work left over from opening the window does not count as a
    // wake-up.
    const uint64_t before = qt().WakeCount();
    EXPECT_FALSE(qt().TimerActive());
    // An idle stretch of the real loop: nothing is posted, so nothing may wake it.
    QEventLoop loop;
    // This timer belongs to Qt and not to the framework, so ending the loop must not raise the
    // wake count.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(qt().WakeCount(), before);
    EXPECT_FALSE(qt().TimerActive());
}

TEST_F(ScreenTest, AFrameworkTimerArmsOneSingleShotQtTimer) {
    const auto window = Open(0);
    ASSERT_NE(SetTimer(window->GetHandle(), 777, 60000), 0u);
    Pump();
    EXPECT_TRUE(qt().TimerActive());
    // The bound leaves ten seconds of slack below the 60000 ms asked for, so a slow machine does
    // not fail the test.
    EXPECT_GT(qt().TimerInterval(), 50000);
    ASSERT_TRUE(KillTimer(window->GetHandle(), 777));
    // The posted message takes the loop round once more after the kill; the timer state is read
    // after that turn.
    PostMessage(window->GetHandle(), WM_USER, 0, 0);
    Pump();
    EXPECT_FALSE(qt().TimerActive());
}

TEST_F(ScreenTest, PostedMessagesFromAnotherThreadAreDelivered) {
    const auto window = Open(0);
    const HWND handle = window->GetHandle();
    std::thread poster([handle] {
        for (int i = 0; i < 100; ++i) {
            PostMessage(handle, WM_USER + 1, static_cast<WPARAM>(i), 0);
        }
    });
    // Joining before pumping means all 100 messages are queued before the count is taken, so the
    // result does not depend on how the threads are scheduled.
    poster.join();
    Pump();
    ASSERT_EQ(window->Of(WM_USER + 1).size(), 100u);
    EXPECT_EQ(window->Of(WM_USER + 1).back().wParam, 99u);
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(ScreenTest, TheWindowComingToTheTopGetsTheFocus) {
    const auto main = Open(resources::kMainBarId);
    Pump();
    EXPECT_EQ(GetFocus(), main->GetHandle());
    const auto other = Open(resources::kChatBarId);
    Pump();
    EXPECT_EQ(GetFocus(), other->GetHandle());
    // Exactly one WM_SETFOCUS: coming to the top must not hand out the focus twice.
    EXPECT_EQ(other->Of(WM_SETFOCUS).size(), 1u);
    DestroyWindow(other->GetHandle());
    Pump();
    EXPECT_EQ(GetFocus(), main->GetHandle());
}

TEST_F(ScreenTest, ScrollBarControlKeepsItsRangeAndPositionWhileHidden) {
    const auto list = Open(0);
    auto bar = make_t<RecordingWindow>();
    WindowCreateInfo info;
    info.className = u"ListScrollBarLike";
    info.parent = list->GetHandle();
    // WS_VISIBLE is left out on purpose, so range and position are set while the control is
    // hidden.
    info.style = WS_CHILD | SBS_VERT;
    info.x = 171;
    info.width = 5;
    info.height = 170;
    ASSERT_TRUE(bar->Create(info, u"SCROLLBAR"));
    const HWND h = bar->GetHandle();
    SendMessage(h, SBM_SETRANGE, 0, 24);
    SendMessage(h, SBM_SETPOS, 11, 1);
    // SBM_SETPOS returns the previous position, 11, not the new one. The 40 is cut to the upper
    // limit, which the next read shows as 24.
    EXPECT_EQ(SendMessage(h, SBM_SETPOS, 40, 1), 11);  // clamped to the range
    EXPECT_EQ(SendMessage(h, SBM_GETPOS, 0, 0), 24);
    SendMessage(h, SBM_SETPOS, 11, 1);
    ShowWindow(h, SW_SHOW);
    int low = -1;
    int high = -1;
    SendMessage(h, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 24);
    ASSERT_NE(qt().WidgetOf(h), nullptr);
    // Logical x 171, width 5 and height 170 double to 342, 10 and 340.
    EXPECT_EQ(qt().WidgetOf(h)->geometry(), QRect(342, 0, 10, 340));
    // The thumb sits a little above the middle of the track at position 11 of 0 ... 24.
    const QImage image = qt().WidgetOf(h)->grab().toImage();
    // 11 / 24 of the 340 pixel track is about 156, so this row has to fall on the thumb. Rows 338
    // and 2, near the two ends, must not show its colour.
    EXPECT_EQ(image.pixel(5, 156) & 0xFFFFFF, 0x4060A0u);
    EXPECT_NE(image.pixel(5, 338) & 0xFFFFFF, 0x4060A0u);
    EXPECT_NE(image.pixel(5, 2) & 0xFFFFFF, 0x4060A0u);
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(ScreenTest, ClosingTheDesktopWindowAsksTheQuitKeysWindow) {
    const auto other = Open(resources::kChatBarId);
    const auto main = Open(resources::kMainBarId);
    // Brings the window without a quit key to the front, so the command can reach the other one
    // only if the backend looks beyond the top window.
    system().SetForegroundWindow(other->GetHandle());
    screen().close();
    Pump();
    // Closing is only a request here: the screen stays visible and no quit code is set, since the
    // recording window does nothing more with the command.
    EXPECT_TRUE(screen().isVisible());
    EXPECT_EQ(main->Commands(), (std::vector<WORD>{resources::cmd::kQuit}));
    EXPECT_TRUE(other->Commands().empty());
    EXPECT_FALSE(system().QuitCode());
}

TEST_F(ScreenTest, ClosingTheDesktopWindowWithoutAQuitKeyEndsTheLoop) {
    const auto window = Open(resources::kChatBarId);
    screen().close();
    Pump();
    // Asserted, not expected, because the next line dereferences the value.
    ASSERT_TRUE(system().QuitCode());
    EXPECT_EQ(*system().QuitCode(), 0);
}

}  // namespace
}  // namespace vastren::testing
