// Drives the Qt backend for tests of windows without Qt in the tests: a window system with
// the Qt backend, keys as the desktop delivers them, the loop, and what the phone screen
// shows (its chrome, message boxes, the open menu, its pixels). No Qt here; the tests of
// the Qt parts themselves use qt_test_support.h.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "winsys/window_system.h"

class QApplication;

namespace vastren::testing {

// Where the screen's parts are, in logical pixels.
namespace phone {
inline constexpr int kClientTop = 18;
inline constexpr int kSoftKeyTop = 200;
}  // namespace phone

// The desktop keys the phone's keys are on.
enum class PhoneKey { Left, Right, Up, Down, Return, Backspace, Escape, F1, F2 };

// A colour as 0xRRGGBB.
using Rgb = uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) {
    return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8) |
           static_cast<Rgb>(b & 0xFF);
}
constexpr int Red(Rgb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int Green(Rgb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int Blue(Rgb c) {
    return static_cast<int>(c & 0xFF);
}

// A rectangle of pixels: its left and top and its size; right and bottom are the last
// column and row inside it.
struct Area {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    constexpr Area() = default;
    constexpr Area(int left, int top, int width, int height)
        : x(left), y(top), w(width), h(height) {}
    constexpr int left() const { return x; }
    constexpr int top() const { return y; }
    constexpr int right() const { return x + w - 1; }
    constexpr int bottom() const { return y + h - 1; }
    constexpr int width() const { return w; }
    constexpr int height() const { return h; }
    constexpr bool contains(const Area& other) const {
        return other.left() >= left() && other.top() >= top() && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    Area intersected(const Area& other) const;
};

// A grab of the phone screen: one pixel per screen pixel (logical pixels times the scale).
class ScreenImage {
public:
    ScreenImage() = default;
    ScreenImage(int width, int height, std::vector<Rgb> pixels);
    int width() const { return width_; }
    int height() const { return height_; }
    Area rect() const { return Area(0, 0, width_, height_); }
    // 0xRRGGBB; black outside the image.
    Rgb pixel(int x, int y) const;
    // As a PNG file; false when it cannot be written.
    bool save(const std::string& path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// What the screen shows around the client area.
struct PhoneChrome {
    std::u16string title;
    std::array<std::u16string, 2> labels;
};

// An item of the open menu as it shows.
struct MenuItemView {
    std::u16string text;
    bool enabled = true;
    bool checked = false;
    std::vector<MenuItemView> submenu;
};

// Where a text box and its caret are on the screen, in screen pixels.
struct TextBoxView {
    Area box;
    Area caret;
};

// The desktop application for a program whose main makes none: offscreen unless the
// session names a platform; it goes when the scope ends. None is made when one exists.
class ApplicationScope {
public:
    ApplicationScope(int& argc, char** argv);
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope&) = delete;
    ApplicationScope& operator=(const ApplicationScope&) = delete;

private:
    std::unique_ptr<QApplication> app_;
};

class PhoneDriver {
public:
    // Installs a window system with the Qt backend at that scale, on the clock when given,
    // and shows the phone screen. The test program's main makes the application.
    explicit PhoneDriver(int scale, IClock* clock = nullptr);
    ~PhoneDriver();
    PhoneDriver(const PhoneDriver&) = delete;
    PhoneDriver& operator=(const PhoneDriver&) = delete;

    WindowSystem& system() { return *system_; }

    // A key press and release, to whatever has the focus on the screen.
    void Key(PhoneKey key);
    // Each UTF-16 unit as a key that types it.
    void Type(std::u16string_view text);
    // Presses a soft key now (0 = left, 1 = right).
    void PressSoftKey(int index);

    // One round of the desktop's event loop.
    void ProcessEvents();
    // Runs the loop until the window system's queue is empty.
    void Pump();
    // Runs the loop, a few milliseconds apart, until the condition holds (bounded).
    bool PumpUntil(const std::function<bool()>& condition);
    // Runs the work from the loop as soon as it runs (inside a modal loop too).
    void RunSoon(std::function<void()> work);

    PhoneChrome chrome() const;
    HWND TopWindow() const;
    bool MessageBoxShown() const;
    std::u16string MessageBoxText() const;
    ScreenImage Grab() const;
    // Paints the whole screen as a grab does, without reading the pixels back.
    void PaintScreen();

    // The items of the menu that is open, or null when none is.
    std::optional<std::vector<MenuItemView>> OpenMenu() const;
    // Chooses the item at the path of texts through the open menu's submenus; false when
    // there is no such item.
    bool ChooseMenuItem(const std::vector<std::u16string>& path);
    void CloseMenu();

    // How often the window's widget was painted while the loop ran that many rounds.
    int PaintsDuring(HWND window, int rounds);
    // Null when the window is not a shown multi-line text box.
    std::optional<TextBoxView> TextBoxOnScreen(HWND window) const;

private:
    std::unique_ptr<WindowSystem> system_;
};

// A test with a phone: one driver per test.
class PhoneFixture : public ::testing::Test {
protected:
    explicit PhoneFixture(int scale = 2, IClock* clock = nullptr) : phone_(scale, clock) {}

    PhoneDriver& phone() { return phone_; }
    WindowSystem& system() { return phone_.system(); }
    void Pump() { phone_.Pump(); }
    void Key(PhoneKey key) { phone_.Key(key); }
    void Type(std::u16string_view text) { phone_.Type(text); }
    ScreenImage Grab() { return phone_.Grab(); }

private:
    PhoneDriver phone_;
};

}  // namespace vastren::testing
