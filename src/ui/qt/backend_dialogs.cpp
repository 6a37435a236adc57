/*
 * Runs dialogs and message boxes modally: the caller's function stays inside a nested event loop
 * until an answer arrives. Each run has a record, in dialogs_ or boxes_, that holds its result and
 * a pointer to its loop. EndDialog and answerMessageBox only fill in the result and quit that
 * loop; the function that started the run then cleans up and returns. Message boxes nest and share
 * one panel, which shows the innermost. Once quitting_ is set no new run starts.
 */
#include "ui/qt/qt_backend.h"

#include <QEventLoop>
#include <algorithm>

#include "resources/dialogs.h"
#include "resources/strings.h"
#include "ui/qt/backend_internal.h"
#include "ui/qt/qt_dc.h"

namespace vastren {

using namespace backend;

// ---- dialogs ----

bool QtBackend::MakeDialogFullScreen(HWND dialog) {
    WindowSystem* sys = system();
    return sys &&
           sys->MoveWindow(dialog, 0, 0, WindowSystem::kScreenWidth, WindowSystem::kScreenHeight);
}

LRESULT QtBackend::dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                                 [window](const auto& run) { return run->window == window; });
    if (it != dialogs_.end() && (*it)->procedure) {
        // A copy, because the procedure may open or end dialogs and so change dialogs_, after
        // which the iterator must not be used.
        const DLGPROC procedure = (*it)->procedure;
        if (const LRESULT result = procedure(window, message, wParam, lParam)) {
            return result;
        }
    }
    // A dialog ends through EndDialog, never by a close request.
    if (message == WM_CLOSE) {
        return 0;
    }
    WindowSystem* sys = system();
    return sys ? sys->DefWindowProc(window, message, wParam, lParam) : 0;
}

intptr_t QtBackend::RunDialog(int templateId, const DLGPROC& procedure) {
    WindowSystem* sys = system();
    const resources::DialogTemplate* tpl = resources::FindDialogTemplate(templateId);
    if (!sys || !tpl || !procedure || quitting_) {
        return -1;
    }
    registerClasses();
    WindowCreateInfo info;
    info.className = kDialogClass;
    info.title = std::u16string(tpl->caption);
    const HWND dialog = sys->CreateWindow(info);
    if (!dialog) {
        return -1;
    }
    auto owned = std::make_unique<DialogRun>();
    // The record is on the heap, so this reference survives changes to dialogs_ by nested dialogs.
    // It is added before the controls are made, so that messages they cause already reach the
    // procedure.
    DialogRun& run = *owned;
    run.window = dialog;
    run.procedure = procedure;
    dialogs_.push_back(std::move(owned));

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
        // A control that cannot be created is left out and the dialog runs without it.
        if (!handle) {
            continue;
        }
        if (ControlState* state = Control(handle)) {
            state->id = control.id == resources::kNoControlId ? 0 : control.id;
            state->font = font;
        }
        if (visible) {
            sys->ShowWindow(handle, SW_SHOW);
        }
        // The first text box or check box in template order becomes the candidate for the focus.
        if (!first && (control.kind == resources::ControlKind::Edit ||
                       control.kind == resources::ControlKind::CheckBox)) {
            first = handle;
        }
    }
    // A non-zero answer asks for the default focus; zero means the procedure has dealt with it.
    // The procedure may also call EndDialog here, so ended is tested again before each later step.
    if (dialogMessage(dialog, WM_INITDIALOG, HandleToLParam(first), 0) != 0 && first &&
        !run.ended) {
        sys->SetFocus(first);
    }
    if (!run.ended && sys->IsWindow(dialog)) {
        sys->ShowWindow(dialog, SW_SHOW);
        sys->SetForegroundWindow(dialog);
        // The focus was given while the dialog was still hidden, so the visual side is updated now
        // that it is shown.
        if (first && sys->GetFocus() == first) {
            FocusVisual(first);
        }
    }
    // A dialog that ended during WM_INITDIALOG must not enter the loop: EndDialog found no loop to
    // quit then, and a second call is refused, so exec would not return.
    if (!run.ended && !quitting_ && sys->IsWindow(dialog)) {
        QEventLoop loop;
        run.loop = &loop;
        loop.exec();
        run.loop = nullptr;
    }
    // Read before the record is erased, since run dangles afterwards. A loop that stopped without
    // EndDialog gives -1.
    const intptr_t result = run.ended ? run.result : -1;
    // Erased before the window goes, so the messages of its destruction no longer reach the
    // procedure.
    std::erase_if(dialogs_, [dialog](const auto& r) { return r->window == dialog; });
    sys->DestroyWindow(dialog);
    return result;
}

bool QtBackend::EndDialog(HWND dialog, intptr_t result) {
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                                 [dialog](const auto& run) { return run->window == dialog; });
    // The first result stands; a second call changes nothing and returns false.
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

// ---- message boxes ----

int QtBackend::RunMessageBox(HWND, std::u16string_view text, std::u16string_view caption,
                             UINT type) {
    if (quitting_) {
        return 0;
    }
    auto owned = std::make_unique<MessageBoxRun>();
    MessageBoxRun& box = *owned;
    box.text = std::u16string(text);
    box.caption = std::u16string(caption);
    box.type = type;
    // The low four bits choose the buttons and higher ones the icon: MB_YESNO with MB_ICONQUESTION
    // is 0x24, and masked it is 4, MB_YESNO.
    switch (type & 0x0F) {
        case MB_OKCANCEL:
            box.labels = {resources::LoadString(resources::str::kOk),
                          resources::LoadString(resources::str::kCancel)};
            box.results = {IDOK, IDCANCEL};
            break;
        case MB_YESNO:
            box.labels = {u"Yes", u"No"};
            box.results = {IDYES, IDNO};
            break;
        default:
            // An empty second label marks a missing button, which answerMessageBox refuses to
            // press.
            box.labels = {resources::LoadString(resources::str::kOk), u""};
            box.results = {IDOK, IDOK};
            break;
    }
    boxes_.push_back(std::move(owned));
    auto* panel = static_cast<MessageBoxPanel*>(boxPanel_);
    panel->set(box.text, box.type);
    panel->show();
    panel->raise();
    if (openMenu_) {
        openMenu_->close();
    }
    updateChrome();
    if (!quitting_) {
        QEventLoop loop;
        box.loop = &loop;
        loop.exec();
        box.loop = nullptr;
    }
    // A loop that ended without an answer gives 0, which is no button's result.
    const int result = box.answered ? box.result : 0;
    // The last record is this box's own: only the innermost box can be answered, and a box opened
    // during the loop has removed its record before exec returns here.
    boxes_.pop_back();
    if (boxes_.empty()) {
        panel->hide();
    } else {
        panel->set(boxes_.back()->text, boxes_.back()->type);
    }
    updateChrome();
    return result;
}

void QtBackend::answerMessageBox(int button) {
    if (boxes_.empty() || button < 0 || button > 1) {
        return;
    }
    MessageBoxRun& box = *boxes_.back();
    // Also covers a second press that comes after the answer but before the loop has returned.
    if (box.answered || box.labels[static_cast<size_t>(button)].empty()) {
        return;
    }
    box.answered = true;
    box.result = box.results[static_cast<size_t>(button)];
    if (box.loop) {
        box.loop->quit();
    }
}

}  // namespace vastren
