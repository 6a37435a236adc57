/*
 * Finds a dialog's controls by id and reads or changes them through window messages and window
 * text. Ids live in the Qt backend's control state: SetDlgCtrlID writes there, and GetDlgItem
 * compares what GetDlgCtrlID reads back. The other dialog helpers start from GetDlgItem. With no
 * current backend or window system, or no matching child, the lookups and helpers answer null, 0,
 * false or empty text.
 */
#include "ui/qt/controls.h"

#include "ui/qt/qt_backend.h"
#include "winsys/window_system.h"

namespace vastren {

void SetWindowFont(HWND window, const HFONT& font) {
    SendMessage(window, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), 1);
}

void SetDlgCtrlID(HWND control, int id) {
    QtBackend* backend = QtBackend::Current();
    if (backend::ControlState* state = backend ? backend->controls().State(control) : nullptr) {
        state->id = id;
    }
}

int GetDlgCtrlID(HWND control) {
    QtBackend* backend = QtBackend::Current();
    const backend::ControlState* state = backend ? backend->controls().State(control) : nullptr;
    return state ? state->id : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
    WindowSystem* system = WindowSystem::Current();
    if (!system) {
        return nullptr;
    }
    // The first match in GetChildren order wins when ids repeat. GetDlgCtrlID gives 0 for a window
    // without control state, so looking up id 0 can find such a window as well as a control stored
    // with id 0.
    for (const HWND child : system->GetChildren(dialog)) {
        if (GetDlgCtrlID(child) == id) {
            return child;
        }
    }
    return nullptr;
}

std::u16string GetDlgItemText(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    return item ? GetWindowText(item) : std::u16string();
}

bool SetDlgItemText(HWND dialog, int id, std::u16string_view text) {
    const HWND item = GetDlgItem(dialog, id);
    return item && SetWindowText(item, std::u16string(text));
}

bool CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND item = GetDlgItem(dialog, id);
    if (!item) {
        return false;
    }
    SendMessage(item, BM_SETCHECK, check, 0);
    return true;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

int MessageBox(HWND, std::u16string_view text, std::u16string_view caption, UINT type) {
    QtBackend* backend = QtBackend::Current();
    return backend ? backend->RunMessageBox(text, caption, type) : 0;
}

}  // namespace vastren
