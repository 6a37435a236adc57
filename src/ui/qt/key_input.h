// Keys from the phone screen. They wait in a queue of their own and are taken one at a
// time between drains of the framework's queue, so each key goes where the ones before
// it left the focus, and a key pressed while an earlier one opens a message box answers
// that box. F1 and F2 are the soft keys, Escape the Back key.
#pragma once

#include <deque>
#include <string>

#include "winsys/win_types.h"

namespace vastren::backend {

class MenuPopups;
class MessageBoxes;
class SoftKeyBars;
class WindowVisuals;

class KeyInput {
public:
    KeyInput(MessageBoxes& boxes, SoftKeyBars& bars, MenuPopups& menus,
             const WindowVisuals& visuals);
    KeyInput(const KeyInput&) = delete;
    KeyInput& operator=(const KeyInput&) = delete;

    // A Qt key and the text it typed.
    void Push(int key, std::u16string text);
    bool Pending() const { return !input_.empty(); }
    void HandleNext();
    // Presses a soft key now (0 = left, 1 = right).
    void PressSoftKey(int index);

private:
    struct Input {
        int key = 0;
        std::u16string text;
    };

    void handle(const Input& input);
    void backKey();

    MessageBoxes& boxes_;
    SoftKeyBars& bars_;
    MenuPopups& menus_;
    const WindowVisuals& visuals_;
    std::deque<Input> input_;
};

}  // namespace vastren::backend
