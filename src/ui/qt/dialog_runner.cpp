/*
 * Runs template dialogs modally: Run creates the window, registers it in dialogs_, builds the
 * controls, sends WM_INITDIALOG and then blocks in a nested event loop. Meanwhile Message looks
 * the window up in dialogs_ and offers each message to the dialog's procedure before the default
 * one. End only records the result and stops the loop; Run then removes the entry and destroys the
 * window. Because dialogs_ holds one entry per running dialog, a procedure may open a further
 * dialog from inside its own.
 */
#include "ui/qt/dialog_runner.h"

#include <algorithm>

#include "resources/dialogs.h"
#include "ui/qt/backend_support.h"
#include "ui/qt/control_widgets.h"
#include "ui/qt/controls.h"
#include "ui/qt/window_visuals.h"

namespace vastren::backend {

// Scales x by 11/6 with rounding and y by 2. The right edge is converted from x + width, not from
// the width alone, so controls that touch in the template still touch in pixels. For x 10 and
// width 20, left is 113 / 6 = 18 and right is 333 / 6 = 55, which makes 37 pixels.
RECT DialogUnitsToPixels(int x, int y, int width, int height) {
    const auto horizontal = [](int units) { return (units * 11 + 3) / 6; };
    return RECT{horizontal(x), y * 2, horizontal(x + width), (y + height) * 2};
}

DialogRunner::DialogRunner(IWindowBackend& backend, ControlWidgets& controls,
                           WindowVisuals& visuals, const bool& quitting,
                           std::function<void()> registerClasses)
    : backend_(backend),
      controls_(controls),
      visuals_(visuals),
      quitting_(quitting),
      registerClasses_(std::move(registerClasses)) {}

bool DialogRunner::MakeFullScreen(HWND dialog) {
    WindowSystem* sys = SystemOf(backend_);
    return sys &&
           sys->MoveWindow(dialog, 0, 0, WindowSystem::kScreenWidth, WindowSystem::kScreenHeight);
}

bool DialogRunner::IsRunning(HWND dialog) const {
    return std::any_of(dialogs_.begin(), dialogs_.end(),
                       [dialog](const auto& run) { return run->window == dialog; });
}

LRESULT DialogRunner::Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                                 [window](const auto& run) { return run->window == window; });
    if (it != dialogs_.end() && (*it)->procedure) {
        // Copied out before the call, because the procedure may open or end dialogs and so change
        // dialogs_, after which the iterator can no longer be used.
        const DLGPROC procedure = (*it)->procedure;
        if (const LRESULT result = procedure(window, message, wParam, lParam)) {
            return result;
        }
    }
    // A dialog ends through EndDialog, never by a close request.
    if (message == WM_CLOSE) {
        return 0;
    }
    WindowSystem* sys = SystemOf(backend_);
    return sys ? sys->DefWindowProc(window, message, wParam, lParam) : 0;
}

HWND DialogRunner::createControls(HWND dialog, int templateId) {
    WindowSystem* sys = SystemOf(backend_);
    const resources::DialogTemplate* tpl = resources::FindDialogTemplate(templateId);
    const HFONT font = CreateFont(kDefaultControlFont, FW_NORMAL, tpl->fontFace);
    HWND first;
    for (const resources::DialogControl& control : tpl->controls) {
        WindowCreateInfo c;
        c.className = std::u16string(resources::ControlClassName(control.kind));
        c.title = std::u16string(control.text);
        c.parent = dialog;
        c.style = WS_CHILD | WS_VISIBLE;
        switch (control.kind) {
            case resources::ControlKind::Edit:
                c.style |= WS_BORDER;
                c.style |= (control.style & resources::style::kDigitsOnly) ? ES_NUMBER : 0;
                c.style |= (control.style & resources::style::kPassword) ? ES_PASSWORD : 0;
                c.style |= (control.style & resources::style::kAutoHScroll) ? ES_AUTOHSCROLL : 0;
                break;
            case resources::ControlKind::CheckBox:
                c.style |= BS_AUTOCHECKBOX;
                break;
            case resources::ControlKind::GroupBox:
                c.style |= BS_GROUPBOX;
                break;
            case resources::ControlKind::Label:
                break;
        }
        const RECT r = DialogUnitsToPixels(control.x, control.y, control.width, control.height);
        c.x = r.left;
        c.y = r.top;
        c.width = r.width();
        c.height = r.height();
        // Created hidden, so the id and the font are there when the widget is made.
        const DWORD visible = c.style & WS_VISIBLE;
        c.style &= ~WS_VISIBLE;
        const HWND handle = sys->CreateWindow(c);
        // A control that cannot be created is skipped; the rest of the dialog is still built.
        if (!handle) {
            continue;
        }
        if (ControlState* state = controls_.State(handle)) {
            state->id = control.id == resources::kNoControlId ? 0 : control.id;
            state->font = font;
        }
        if (visible) {
            sys->ShowWindow(handle, SW_SHOW);
        }
        // Labels and group boxes take no input, so the initial focus goes to the first edit or
        // check box in template order.
        if (!first && (control.kind == resources::ControlKind::Edit ||
                       control.kind == resources::ControlKind::CheckBox)) {
            first = handle;
        }
    }
    return first;
}

intptr_t DialogRunner::Run(int templateId, const DLGPROC& procedure) {
    WindowSystem* sys = SystemOf(backend_);
    const resources::DialogTemplate* tpl = resources::FindDialogTemplate(templateId);
    if (!sys || !tpl || !procedure || quitting_) {
        return -1;
    }
    registerClasses_();
    WindowCreateInfo info;
    info.className = kDialogClass;
    info.title = std::u16string(tpl->caption);
    const HWND dialog = sys->CreateWindow(info);
    if (!dialog) {
        return -1;
    }
    // Held by pointer so that run stays valid when a nested dialog makes the vector grow. The
    // entry is added before the controls are created, so messages they cause already find the
    // procedure.
    auto owned = std::make_unique<Running>();
    Running& run = *owned;
    run.window = dialog;
    run.procedure = procedure;
    dialogs_.push_back(std::move(owned));

    const HWND first = createControls(dialog, templateId);
    // A non-zero answer asks for the default focus. The procedure may already have called End
    // here, and then neither focus nor showing is wanted.
    if (Message(dialog, WM_INITDIALOG, HandleToLParam(first), 0) != 0 && first && !run.ended) {
        sys->SetFocus(first);
    }
    if (!run.ended && sys->IsWindow(dialog)) {
        sys->ShowWindow(dialog, SW_SHOW);
        sys->SetForegroundWindow(dialog);
        if (first && sys->GetFocus() == first) {
            visuals_.Focus(first);
        }
    }
    // A dialog ended during WM_INITDIALOG never enters the loop, since End found no loop to quit
    // then. The loop lives on this stack frame, so its pointer is cleared as soon as exec returns.
    if (!run.ended && !quitting_ && sys->IsWindow(dialog)) {
        QEventLoop loop;
        run.loop = &loop;
        loop.exec();
        run.loop = nullptr;
    }
    // Read before the entry is erased, which frees run. End with IDOK yields 1; a loop stopped by
    // QuitAll leaves ended false and yields -1.
    const intptr_t result = run.ended ? run.result : -1;
    // Erased before the window is destroyed, so messages sent during destruction no longer reach
    // the procedure.
    std::erase_if(dialogs_, [dialog](const auto& r) { return r->window == dialog; });
    sys->DestroyWindow(dialog);
    return result;
}

// The first call decides the result; a second one, or one for a window that is not a running
// dialog, returns false. The window still exists on return, as Run destroys it once its loop has
// stopped.
bool DialogRunner::End(HWND dialog, intptr_t result) {
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                                 [dialog](const auto& run) { return run->window == dialog; });
    if (it == dialogs_.end() || (*it)->ended) {
        return false;
    }
    (*it)->ended = true;
    (*it)->result = result;
    if ((*it)->loop) {
        (*it)->loop->quit();
    }
    return true;
}

void DialogRunner::QuitAll() {
    for (const auto& run : dialogs_) {
        if (run->loop) {
            run->loop->quit();
        }
    }
}

}  // namespace vastren::backend
