/*
 * Runs modal dialogs through one static procedure that finds its object on a stack shared through
 * the window system. DoModal pushes the dialog, blocks in the backend until it ends, then removes
 * it. Meanwhile DialogProcedure hands each message to the top of the stack, so a dialog opened
 * from another takes over until it returns.
 */
#include "winsys/dialog_base.h"

#include <algorithm>
#include <iterator>

#include "winsys/messages.h"
#include "winsys/window_base.h"
#include "winsys/window_system.h"

namespace vastren {

intptr_t DialogBase::DoModal() {
    WindowSystem* system = WindowSystem::Current();
    if (!system) {
        return -1;
    }
    auto& stack = system->framework().dialogStack;
    // Must precede RunDialog, since the first messages arrive inside that call.
    stack.push_back(this);
    const intptr_t result = system->backend().RunDialog(GetTemplateId(), DialogProcedure);
    // Inner dialogs have popped themselves; take this one off wherever it is.
    if (const auto it = std::find(stack.rbegin(), stack.rend(), this); it != stack.rend()) {
        // A reverse iterator's base() is one element further on, hence the next(): for [A, B] with
        // `it` at B, this erases B.
        stack.erase(std::next(it).base());
    }
    // From here EndDialog returns false instead of reaching the backend with an old handle.
    dialog_ = nullptr;
    return result;
}

bool DialogBase::EndDialog(intptr_t result) {
    WindowSystem* system = WindowSystem::Current();
    return system && dialog_ && system->backend().EndDialog(dialog_, result);
}

LRESULT DialogBase::DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* system = WindowSystem::Current();
    if (!system || system->framework().dialogStack.empty()) {
        return 0;
    }
    DialogBase* current = system->framework().dialogStack.back();
    switch (message) {
        case WM_INITDIALOG:
            // Stored first because OnInitDialog and EndDialog work on dialog_.
            current->dialog_ = dialog;
            return current->OnInitDialog(wParam, lParam);
        case WM_COMMAND: {
            const WORD code = HIWORD(wParam);
            if (code == 0) {
                return current->OnCommand(LOWORD(wParam));
            }
            if (code == 1) {
                return 1;  // accelerators are not used
            }
            return current->OnNotify(LOWORD(wParam), LParamToHandle(lParam));
        }
        case WM_HOTKEY:
            return ForwardBackHotKey(lParam);
        default:
            return 0;
    }
}

LRESULT DialogBase::OnInitDialog(WPARAM, LPARAM) {
    WindowSystem* system = WindowSystem::Current();
    if (!system || !system->backend().MakeDialogFullScreen(dialog_)) {
        return 0;
    }
    const int barId = GetMenuBarId();
    // A bar number of 0 means the dialog has no bar, which still counts as success.
    if (barId != 0) {
        menuBar_ = system->backend().CreateMenuBar(dialog_, barId);
        if (!menuBar_) {
            return 0;
        }
    }
    return 1;
}

}  // namespace vastren
