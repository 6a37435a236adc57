/*
 * Gives the control classes their message handling and keeps a ControlState per window beside the
 * Qt widget that shows it. ControlMessage creates the state on WM_CREATE, drops it on WM_DESTROY
 * and in between answers by kind. Text boxes go on to editMessage, which hands keys to editKey,
 * characters to editChar and replacement text to editInsert. Changes in the widget come back
 * through OnEditChanged, which stores the text in the framework window and then tells the parent
 * with EN_CHANGE.
 */
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "ui/qt/backend_internal.h"
#include "ui/qt/qt_dc.h"
#include "winsys/window_base.h"

namespace vastren {

using namespace backend;

// ---- controls ----

WNDPROC QtBackend::GetControlClassProcedure(const std::u16string& className) {
    const ControlKind kind = KindOfClass(className);
    if (kind == ControlKind::None) {
        return {};
    }
    registerClasses();
    return ControlProcedure{kind};
}

LRESULT QtBackend::ControlMessage(ControlKind kind, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
    WindowSystem* sys = system();
    if (!sys) {
        return 0;
    }
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        ControlState state;
        state.style = cs ? cs->style : 0;
        state.kind = kind;
        // The button type is a value within the masked bits, not a flag, so it is compared whole.
        // As a GroupBox the window matches no case further down and gets default handling instead
        // of check marks and key presses.
        if (kind == ControlKind::CheckBox && (state.style & BS_TYPEMASK) == BS_GROUPBOX) {
            state.kind = ControlKind::GroupBox;
        }
        state.readOnly = (state.style & ES_READONLY) != 0;
        controls_[window] = std::move(state);
        return 0;
    }
    if (message == WM_DESTROY) {
        controls_.erase(window);
        return 0;
    }
    ControlState* state = Control(window);
    // There is no state before WM_CREATE or after WM_DESTROY, and the code below dereferences it
    // freely.
    if (!state) {
        return sys->DefWindowProc(window, message, wParam, lParam);
    }
    if (message == WM_SETFONT) {
        state->font = HFONT(reinterpret_cast<Font*>(wParam));
        applyControlState(window);
        return 0;
    }
    switch (state->kind) {
        case ControlKind::Edit:
            return editMessage(window, message, wParam, lParam);
        case ControlKind::ScrollBar:
            switch (message) {
                case SBM_SETRANGE:
                    state->minPos = static_cast<int>(wParam);
                    state->maxPos = static_cast<int>(lParam);
                    // std::clamp needs an upper bound no lower than the lower one, hence the inner
                    // max. An empty list that sets the range 0 to -1 gives clamp(pos, 0, 0), so
                    // the position becomes 0, while SBM_GETRANGE still reports -1.
                    state->pos = std::clamp(state->pos, state->minPos,
                                            std::max(state->minPos, state->maxPos));
                    applyControlState(window);
                    return 1;
                case SBM_SETPOS: {
                    // The answer is the position before the move. In a range of 0 to 100 with the
                    // bar at 30, setting 120 stores 100 and returns 30.
                    const int previous = state->pos;
                    state->pos = std::clamp(static_cast<int>(wParam), state->minPos,
                                            std::max(state->minPos, state->maxPos));
                    applyControlState(window);
                    return previous;
                }
                case SBM_GETPOS:
                    return state->pos;
                case SBM_GETRANGE:
                    if (auto* low = reinterpret_cast<int*>(wParam)) {
                        *low = state->minPos;
                    }
                    if (auto* high = reinterpret_cast<int*>(lParam)) {
                        *high = state->maxPos;
                    }
                    return 1;
                default:
                    break;
            }
            break;
        case ControlKind::CheckBox:
            if (message == BM_GETCHECK) {
                return state->checked ? BST_CHECKED : BST_UNCHECKED;
            }
            if (message == BM_SETCHECK) {
                // Two states only: a value other than BST_CHECKED clears the mark.
                state->checked = wParam == BST_CHECKED;
                applyControlState(window);
                return 0;
            }
            // Space toggles on its character and Enter on its key press, so each press is counted
            // once.
            if (message == WM_CHAR && wParam == u' ') {
                state->checked = !state->checked;
                applyControlState(window);
                return 1;
            }
            if (message == WM_KEYDOWN) {
                if (wParam == VK_RETURN) {
                    state->checked = !state->checked;
                    applyControlState(window);
                    return 1;
                }
                // Outside a running dialog moveDialogFocus returns false and the arrow goes on to
                // DefWindowProc.
                if ((wParam == VK_UP || wParam == VK_DOWN) &&
                    moveDialogFocus(window, wParam == VK_UP ? -1 : 1)) {
                    return 1;
                }
            }
            break;
        default:
            break;
    }
    return sys->DefWindowProc(window, message, wParam, lParam);
}

// Up and Down walk the text boxes and check boxes of a dialog.
bool QtBackend::moveDialogFocus(HWND control, int step) {
    WindowSystem* sys = system();
    const HWND dialog = sys ? sys->GetParent(control) : HWND();
    // Only direct children of a dialog in dialogs_ take part; for other controls the false answer
    // leaves the key to the caller.
    const bool inDialog = std::any_of(dialogs_.begin(), dialogs_.end(),
                                      [dialog](const auto& run) { return run->window == dialog; });
    if (!inDialog) {
        return false;
    }
    // The walk follows the order of GetChildren and leaves out disabled and hidden controls, which
    // could not use the focus.
    std::vector<HWND> stops;
    for (const HWND child : sys->GetChildren(dialog)) {
        const ControlState* s = Control(child);
        if (s && (s->kind == ControlKind::Edit || s->kind == ControlKind::CheckBox) &&
            sys->IsWindowEnabled(child) && sys->IsWindowVisible(child)) {
            stops.push_back(child);
        }
    }
    const auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end()) {
        return false;
    }
    // The walk does not wrap. With three stops, Down on the last gives index 3, which is out of
    // range, so the focus stays; the answer is still true and the key counts as used.
    const auto index = (it - stops.begin()) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(stops.size())) {
        sys->SetFocus(stops[static_cast<size_t>(index)]);
    }
    return true;
}

LRESULT QtBackend::editMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* sys = system();
    // ControlMessage has already found this state, so it is not null here. It may be gone once
    // other code has run, so the key branch looks it up again after asking the parent.
    ControlState* state = Control(window);
    switch (message) {
        case WM_KEYDOWN: {
            // The parent sees the key first; a non-zero answer consumes it.
            if (const t_ptr<WindowBase> parent = WindowFromHandle(sys->GetParent(window))) {
                if (parent->OnChildKey(wParam, lParam) != 0) {
                    return 1;
                }
            }
            // The parent's handler may have destroyed this very box, for example by closing its
            // window; Control(window) would then be null on the next line.
            if (!IsWindow(window)) {
                return 1;
            }
            const bool multiLine = (Control(window)->style & ES_MULTILINE) != 0;
            // A multi-line box keeps Up and Down for moving its caret between lines.
            if (!multiLine && (wParam == VK_UP || wParam == VK_DOWN) &&
                moveDialogFocus(window, wParam == VK_UP ? -1 : 1)) {
                return 1;
            }
            editKey(window, wParam);
            return 1;
        }
        case WM_CHAR:
            editChar(window, static_cast<char16_t>(wParam));
            return 1;
        case EM_REPLACESEL:
            if (const auto* text = reinterpret_cast<const char16_t*>(lParam)) {
                editInsert(window, std::u16string(text));
            }
            return 1;
        case EM_SETSEL:
            if (auto* line = qobject_cast<QLineEdit*>(WidgetOf(window))) {
                const int start = static_cast<int>(static_cast<intptr_t>(wParam));
                const int end = static_cast<int>(lParam);
                // A negative start drops the selection and a negative end means the end of the
                // text: 0 and -1 on "hello" become setSelection(0, 5), since Qt takes a length and
                // not an end position.
                if (start < 0) {
                    line->deselect();
                } else {
                    const int stop = end < 0 ? static_cast<int>(line->text().size()) : end;
                    line->setSelection(start, stop - start);
                }
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(WidgetOf(window))) {
                QTextCursor cursor = text->textCursor();
                const int start = static_cast<int>(static_cast<intptr_t>(wParam));
                const int end = static_cast<int>(lParam);
                // Qt counts the closing paragraph mark as a character, so "hello" reports 6 and
                // the last caret place is 5. Here a negative start also means the end, so -1 and
                // -1 put the caret after the text.
                const int length = text->document()->characterCount() - 1;
                cursor.setPosition(std::clamp(start < 0 ? length : start, 0, length));
                // Moving with KeepAnchor leaves the anchor at the start, and the span between the
                // two becomes the selection.
                cursor.setPosition(std::clamp(end < 0 ? length : end, 0, length),
                                   QTextCursor::KeepAnchor);
                text->setTextCursor(cursor);
            }
            return 1;
        case EM_LIMITTEXT:
            state->limit = static_cast<int>(wParam);
            applyControlState(window);
            return 1;
        case EM_SETREADONLY:
            state->readOnly = wParam != 0;
            applyControlState(window);
            return 1;
        case EM_SETINPUTMODE:
            return 1;
        case WM_GETTEXTLENGTH:
            // Counted on the window text, where a multi-line box holds CR LF, so each line end
            // adds two.
            return static_cast<LRESULT>(sys->GetWindowText(window).size());
        default:
            return sys->DefWindowProc(window, message, wParam, lParam);
    }
}

void QtBackend::editKey(HWND window, WPARAM key) {
    QWidget* widget = WidgetOf(window);
    const int qtKey = QtKeyOf(key);
    const ControlState* state = Control(window);
    if (!state || qtKey == 0) {
        return;
    }
    // Enter in a single-line box has no text to add and never reaches the widget.
    if (key == VK_RETURN && !(state->style & ES_MULTILINE)) {
        return;
    }
    if (!widget) {
        // Hidden: only deleting changes the text.
        if (key == VK_BACK && !state->readOnly) {
            std::u16string text = GetWindowText(window);
            if (!text.empty()) {
                text.pop_back();
                SetWindowText(window, text);
            }
        }
        return;
    }
    // sendEvent delivers at once, so replaying_ is true exactly while the widget handles these two
    // events and can tell them from keys that come from the user.
    replaying_ = true;
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier,
                    key == VK_RETURN ? QStringLiteral("\r") : QString());
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    replaying_ = false;
}

void QtBackend::editChar(HWND window, char16_t ch) {
    const ControlState* state = Control(window);
    if (!state || state->readOnly) {
        return;
    }
    // Backspace and Enter arriving as characters act as keys, so that they delete or break a line
    // instead of being inserted.
    if (ch == u'\b') {
        editKey(window, VK_BACK);
        return;
    }
    if (ch == u'\r') {
        editKey(window, VK_RETURN);
        return;
    }
    if (ch < 0x20 || ch == 0x7F) {
        return;
    }
    // A character outside the basic plane comes as two halves; insert them together.
    if (QChar::isHighSurrogate(ch)) {
        // Nothing is inserted yet; the half waits in highSurrogate_ for the next character.
        highSurrogate_ = ch;
        return;
    }
    std::u16string text;
    if (QChar::isLowSurrogate(ch)) {
        // A low half with no high half before it is dropped, as alone it is not a character.
        if (highSurrogate_ == 0) {
            return;
        }
        // U+1F600 arrives as D83D and then DE00 and goes in as one two-unit string. Inserted
        // singly, the halves could be split by the length limit. The exchange also empties
        // highSurrogate_ for the next pair.
        text = {std::exchange(highSurrogate_, char16_t{0}), ch};
    } else {
        // An ordinary character ends the wait, so a stale high half cannot join a later low one.
        highSurrogate_ = 0;
        text = {ch};
    }
    // Filters typed characters only; text from EM_REPLACESEL goes straight to editInsert.
    if ((state->style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) {
        return;
    }
    editInsert(window, text);
}

void QtBackend::editInsert(HWND window, const std::u16string& text) {
    const ControlState* state = Control(window);
    if (!state || state->readOnly) {
        return;
    }
    const std::u16string current = GetWindowText(window);
    // A limit of 0 means no limit. Text that does not fit is refused whole, not cut: with a limit
    // of 10 and 8 units present, inserting 3 changes nothing. Lengths are UTF-16 units of the
    // window text.
    if (state->limit > 0 && current.size() + text.size() > static_cast<size_t>(state->limit)) {
        return;
    }
    QWidget* widget = WidgetOf(window);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->insert(ToQString(text));
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        edit->insertPlainText(FromWindowText(text, true));
        // Typing keeps the caret line in view, as keys pressed in the box do.
        edit->ensureCursorVisible();
    } else {
        // With no widget there is no caret, so the text goes to the end of the stored window text.
        SetWindowText(window, current + text);
    }
}

void QtBackend::OnEditChanged(HWND window) {
    WindowSystem* sys = system();
    // Setting the window text below may change the widget again; the nested call stops here
    // instead of looping.
    if (syncing_ || !sys) {
        return;
    }
    QWidget* widget = WidgetOf(window);
    QString text;
    bool multiLine = false;
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        text = line->text();
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        text = edit->toPlainText();
        multiLine = true;
    } else {
        return;
    }
    syncing_ = true;
    sys->SetWindowText(window, ToWindowText(text, multiLine));
    syncing_ = false;
    // Sent last, when the window text already holds the edit, so a parent that reads the box in
    // its handler gets the new content.
    sendEditChange(window);
}

void QtBackend::sendEditChange(HWND window) {
    WindowSystem* sys = system();
    const ControlState* state = Control(window);
    if (!sys || !state) {
        return;
    }
    const HWND parent = sys->GetParent(window);
    if (parent) {
        // The low word carries the control's id and the high word the notification, the layout
        // WM_COMMAND handlers unpack.
        sys->SendMessage(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(state->id), EN_CHANGE),
                         HandleToLParam(window));
    }
}

}  // namespace vastren
