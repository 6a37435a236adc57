/*
 * Takes queued keys one at a time and gives each to the first that wants it: the message box on
 * show, the top window's soft-key bar, or the window that has the keys. Boxes are answered and
 * menus opened directly, but whatever goes to a window is posted, so its handler has not yet run
 * when HandleNext returns. PressSoftKey can also be called directly, past the queue.
 */
#include "ui/qt/key_input.h"

#include <optional>

#include "ui/qt/backend_support.h"
#include "ui/qt/menu_popups.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/soft_key_bars.h"
#include "ui/qt/window_visuals.h"
#include "winsys/window_system.h"

namespace vastren::backend {

KeyInput::KeyInput(MessageBoxes& boxes, SoftKeyBars& bars, MenuPopups& menus,
                   const WindowVisuals& visuals)
    : boxes_(boxes), bars_(bars), menus_(menus), visuals_(visuals) {}

void KeyInput::Push(int key, std::u16string text) {
    input_.push_back(Input{key, std::move(text)});
}

void KeyInput::HandleNext() {
    if (input_.empty()) {
        return;
    }
    // Moved out and popped before handling, so a HandleNext called while this key is still being
    // handled takes the next key, not this one again.
    const Input input = std::move(input_.front());
    input_.pop_front();
    handle(input);
}

void KeyInput::handle(const Input& input) {
    const int key = input.key;
    if (boxes_.Shown()) {
        if (key == Qt::Key_F1 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            boxes_.Answer(0);
        } else if (key == Qt::Key_F2 || key == Qt::Key_Escape) {
            boxes_.AnswerBack();
        }
        return;
    }
    if (key == Qt::Key_F1 || key == Qt::Key_F2) {
        PressSoftKey(key == Qt::Key_F1 ? 0 : 1);
        return;
    }
    if (key == Qt::Key_Escape) {
        backKey();
        return;
    }
    const HWND target = visuals_.KeyTarget();
    if (const std::optional<WPARAM> vk = VirtualKeyOf(key)) {
        if (target) {
            PostMessage(target, WM_KEYDOWN, *vk, 1);
        }
        return;
    }
    // Keys without a virtual key arrive as text, one WM_CHAR per UTF-16 unit; control characters
    // are dropped.
    for (const char16_t ch : input.text) {
        if (target && ch >= 0x20 && ch != 0x7F) {
            PostMessage(target, WM_CHAR, ch, 1);
        }
    }
}

void KeyInput::backKey() {
    const HWND top = visuals_.Top();
    const SoftKeyBars::Bar* bar = bars_.Of(top);
    if (bar && bar->backOverride) {
        PostMessage(top, WM_HOTKEY, 0, static_cast<LPARAM>(MAKELONG(0, VK_ESCAPE)));
    } else if (const HWND target = visuals_.KeyTarget()) {
        PostMessage(target, WM_KEYDOWN, VK_ESCAPE, 1);
    }
}

void KeyInput::PressSoftKey(int index) {
    if (index < 0 || index > 1) {
        return;
    }
    // Checked again because direct callers do not come through handle.
    if (boxes_.Shown()) {
        boxes_.Answer(index);
        return;
    }
    const SoftKeyBars::Bar* bar = bars_.Of(visuals_.Top());
    if (!bar) {
        return;
    }
    const SoftKeyBars::Key& key = bar->keys[static_cast<size_t>(index)];
    if (key.dropDown) {
        menus_.Open(bar->menu, key.submenuIndex, bar->owner);
    } else if (key.command != 0) {
        PostMessage(bar->owner, WM_COMMAND, MAKELONG(static_cast<WORD>(key.command), 0), 0);
    }
}

}  // namespace vastren::backend
