// The soft-key bars: one message-only window per bar, owned by the window whose keys it
// holds, with the two keys' commands and labels and the menu behind a drop-down key.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "winsys/window_backend.h"

namespace vastren {
class MenuTable;
}

namespace vastren::backend {

class SoftKeyBars {
public:
    struct Key {
        UINT command = 0;
        std::u16string label;
        bool dropDown = false;
        int submenuIndex = -1;
    };
    struct Bar {
        HWND owner;
        HMENU menu;
        std::array<Key, 2> keys;
        bool backOverride = false;
    };

    // registerClasses: makes sure the bar's window class is there; chromeChanged: a
    // label may show differently now.
    SoftKeyBars(IWindowBackend& backend, MenuTable& menus, std::function<void()> registerClasses,
                std::function<void()> chromeChanged);
    SoftKeyBars(const SoftKeyBars&) = delete;
    SoftKeyBars& operator=(const SoftKeyBars&) = delete;

    HWND Create(HWND owner, int resourceId);
    // The procedure of the bar's window class.
    LRESULT Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    const Bar* Of(HWND owner) const;
    HMENU Menu(HWND bar) const;
    bool SetButtonText(HWND bar, UINT command, const std::u16string& text);
    bool OverrideBackKey(HWND bar);
    // The owner of a bar whose left key is that command, or null.
    HWND OwnerOfLeftKey(UINT command) const;

private:
    IWindowBackend& backend_;
    MenuTable& menus_;
    std::function<void()> registerClasses_;
    std::function<void()> chromeChanged_;
    std::map<HWND, Bar> bars_;
};

}  // namespace vastren::backend
