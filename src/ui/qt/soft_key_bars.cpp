/*
 * Keeps a record for each soft-key bar, keyed by the handle of a message-only window that stands
 * for it. Create fills the record from the resource tables and loads its menu; WM_DESTROY frees
 * the menu and drops the record. The other methods look records up by bar, owner or command.
 * chromeChanged_ is called when a bar comes, goes or gets a new label, so that the keys can be
 * shown anew.
 */
#include "ui/qt/soft_key_bars.h"

#include "resources/softkeys.h"
#include "resources/strings.h"
#include "ui/qt/backend_support.h"
#include "ui/qt/menus.h"

namespace vastren::backend {

SoftKeyBars::SoftKeyBars(IWindowBackend& backend, MenuTable& menus,
                         std::function<void()> registerClasses, std::function<void()> chromeChanged)
    : backend_(backend),
      menus_(menus),
      registerClasses_(std::move(registerClasses)),
      chromeChanged_(std::move(chromeChanged)) {}

HWND SoftKeyBars::Create(HWND owner, int resourceId) {
    WindowSystem* sys = SystemOf(backend_);
    const resources::SoftKeyBar* resource = resources::FindSoftKeyBar(resourceId);
    if (!sys || !resource || !sys->IsWindow(owner)) {
        return nullptr;
    }
    // Has to come first, since the window below is created from the class it registers.
    registerClasses_();
    WindowCreateInfo info;
    info.className = kMenuBarClass;
    info.parent = owner;
    info.messageOnly = true;
    const HWND bar = sys->CreateWindow(info);
    if (!bar) {
        return nullptr;
    }
    Bar record;
    record.owner = owner;
    record.menu = menus_.Load(resource->menuId);
    for (size_t i = 0; i < record.keys.size(); ++i) {
        const resources::SoftKeyButton& button = resource->buttons[i];
        record.keys[i].command = static_cast<UINT>(button.command);
        record.keys[i].label = resources::LoadString(button.labelStringId);
        record.keys[i].dropDown = button.dropDown;
        record.keys[i].submenuIndex = button.submenuIndex;
    }
    // Stored once complete, so chromeChanged_ already finds the new bar with both labels in place.
    bars_[bar] = std::move(record);
    chromeChanged_();
    return bar;
}

LRESULT SoftKeyBars::Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        if (const auto it = bars_.find(window); it != bars_.end()) {
            menus_.Destroy(it->second.menu);
            bars_.erase(it);
            chromeChanged_();
        }
        return 0;
    }
    // WM_CLOSE is not passed on and just returns 0, so a bar stays until it is destroyed itself.
    if (WindowSystem* sys = SystemOf(backend_); sys && message != WM_CLOSE) {
        return sys->DefWindowProc(window, message, wParam, lParam);
    }
    return 0;
}

const SoftKeyBars::Bar* SoftKeyBars::Of(HWND owner) const {
    if (!owner) {
        return nullptr;
    }
    // A search by owner, as the map is keyed by bar; if an owner has several bars, the first in
    // handle order is returned.
    for (const auto& [handle, bar] : bars_) {
        if (bar.owner == owner) {
            return &bar;
        }
    }
    return nullptr;
}

HMENU SoftKeyBars::Menu(HWND bar) const {
    const auto it = bars_.find(bar);
    return it == bars_.end() ? HMENU() : it->second.menu;
}

bool SoftKeyBars::SetButtonText(HWND bar, UINT command, const std::u16string& text) {
    const auto it = bars_.find(bar);
    if (it == bars_.end()) {
        return false;
    }
    for (Key& key : it->second.keys) {
        // A drop-down key is passed over even if its command matches, so its label stays as loaded
        // and the call returns false unless the other key fits.
        if (!key.dropDown && key.command == command) {
            key.label = text;
            chromeChanged_();
            return true;
        }
    }
    return false;
}

bool SoftKeyBars::OverrideBackKey(HWND bar) {
    const auto it = bars_.find(bar);
    if (it == bars_.end()) {
        return false;
    }
    it->second.backOverride = true;
    return true;
}

HWND SoftKeyBars::OwnerOfLeftKey(UINT command) const {
    for (const auto& [handle, bar] : bars_) {
        if (bar.keys[0].command == command) {
            return bar.owner;
        }
    }
    return nullptr;
}

}  // namespace vastren::backend
