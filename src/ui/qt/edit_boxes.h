// The text boxes: their messages, keys and typed characters replayed on the Qt widget,
// and the window text kept in step with the widget's text both ways (a change sends the
// parent EN_CHANGE).
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "winsys/window_backend.h"

namespace vastren::backend {

class ControlWidgets;
class WindowVisuals;

class EditBoxes {
public:
    EditBoxes(IWindowBackend& backend, ControlWidgets& controls, const WindowVisuals& visuals);
    EditBoxes(const EditBoxes&) = delete;
    EditBoxes& operator=(const EditBoxes&) = delete;

    LRESULT Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The window text changed: a text box's widget shows it; false for other widgets.
    bool SetTitle(HWND window, QWidget* widget, const std::u16string& title);
    // The widget's text changed.
    void OnChanged(HWND window);
    // The line of a multi-line box the caret is on, counting wrapped lines; 0 otherwise.
    int32_t CaretLine(HWND window) const;
    // True while a key is replayed on a widget, so the screen does not take it as input.
    bool Replaying() const { return replaying_; }

private:
    void replayKey(HWND window, WPARAM key);
    void typeChar(HWND window, char16_t ch);
    void insert(HWND window, const std::u16string& text);
    void select(HWND window, WPARAM wParam, LPARAM lParam);
    void sendChange(HWND window);

    IWindowBackend& backend_;
    ControlWidgets& controls_;
    const WindowVisuals& visuals_;
    bool replaying_ = false;
    bool syncing_ = false;
    char16_t highSurrogate_ = 0;
};

}  // namespace vastren::backend
