// The platform controls ("EDIT", "SCROLLBAR", "STATIC", "BUTTON"): their state, kept
// while the control lives whether it is shown or not, their widgets, and the messages
// of scroll bars and check boxes. Text boxes' own messages go to the edit hooks.
#pragma once

#include <QStyle>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/qt/gdi.h"
#include "winsys/window_backend.h"

namespace vastren::backend {

class WindowVisuals;

enum class ControlKind { None, Edit, ScrollBar, Static, CheckBox, GroupBox };

ControlKind KindOfClass(std::u16string_view name);

struct ControlState {
    ControlKind kind = ControlKind::None;
    DWORD style = 0;
    int id = 0;
    HFONT font;
    bool readOnly = false;
    int limit = 0;
    int minPos = 0;
    int maxPos = 100;
    int pos = 0;
    bool checked = false;
};

class ControlWidgets {
public:
    struct Hooks {
        // A text box's message past the ones all controls share.
        std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> editMessage;
        // The text in a text box's widget changed.
        std::function<void(HWND)> editChanged;
        // The window is a dialog that runs now.
        std::function<bool(HWND)> isDialog;
    };
    ControlWidgets(IWindowBackend& backend, const WindowVisuals& visuals, QStyle& style, int scale,
                   Hooks hooks);
    ControlWidgets(const ControlWidgets&) = delete;
    ControlWidgets& operator=(const ControlWidgets&) = delete;

    ControlState* State(HWND window);
    ControlKind KindOf(HWND window) const;
    // A new widget for a control of that kind (not None).
    QWidget* Make(HWND window, ControlKind kind, const VisualInfo& info, QWidget* parent);
    // Shows the state on the control's widget, when it has one.
    void Apply(HWND window);
    // Labels, check boxes and group boxes show the title; false for other widgets.
    static bool SetTitle(QWidget* widget, const std::u16string& title);
    LRESULT Message(ControlKind kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Up and Down walk the text boxes and check boxes of a dialog; false outside one.
    bool MoveDialogFocus(HWND control, int step);

private:
    QWidget* makeEdit(HWND window, DWORD style, const VisualInfo& info, QWidget* parent);
    LRESULT scrollBarMessage(ControlState& state, HWND window, UINT message, WPARAM wParam,
                             LPARAM lParam);
    // Null when the check box leaves the message to the default procedure.
    std::optional<LRESULT> checkBoxMessage(ControlState& state, HWND window, UINT message,
                                           WPARAM wParam);

    IWindowBackend& backend_;
    const WindowVisuals& visuals_;
    QStyle& style_;
    int scale_;
    Hooks hooks_;
    std::map<HWND, ControlState> controls_;
};

}  // namespace vastren::backend
