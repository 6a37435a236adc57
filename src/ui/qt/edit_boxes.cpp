/*
 * Handles the messages of text boxes and keeps two copies of the text equal: the window text and
 * the text of the Qt widget. Keys and characters go through replayKey, typeChar and insert to the
 * widget, or straight to the window text when there is no widget. OnChanged carries widget edits
 * to the window text and SetTitle carries window text to the widget. Both hold syncing_ while they
 * write, so that the change they cause does not come back, and then tell the parent once through
 * sendChange.
 */
#include "ui/qt/edit_boxes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

#include "ui/qt/backend_support.h"
#include "ui/qt/control_widgets.h"
#include "ui/qt/controls.h"
#include "ui/qt/qt_dc.h"
#include "ui/qt/window_visuals.h"
#include "winsys/window_base.h"

namespace vastren::backend {

EditBoxes::EditBoxes(IWindowBackend& backend, ControlWidgets& controls,
                     const WindowVisuals& visuals)
    : backend_(backend), controls_(controls), visuals_(visuals) {}

LRESULT EditBoxes::Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* sys = SystemOf(backend_);
    ControlState* state = controls_.State(window);
    if (!sys || !state) {
        return 0;
    }
    switch (message) {
        case WM_KEYDOWN: {
            // The parent sees the key first; a non-zero answer consumes it.
            if (const t_ptr<WindowBase> parent = WindowFromHandle(sys->GetParent(window))) {
                if (parent->OnChildKey(wParam, lParam) != 0) {
                    return 1;
                }
            }
            // Looked up again because the parent's OnChildKey may have destroyed the window, which
            // would leave the earlier state pointer stale.
            const ControlState* current = controls_.State(window);
            if (!IsWindow(window) || !current) {
                return 1;
            }
            const bool multiLine = (current->style & ES_MULTILINE) != 0;
            // Up and Down have no use in a single-line box, so they move between the dialog's
            // controls. When MoveDialogFocus reports no move, the key goes on to the box.
            if (!multiLine && (wParam == VK_UP || wParam == VK_DOWN) &&
                controls_.MoveDialogFocus(window, wParam == VK_UP ? -1 : 1)) {
                return 1;
            }
            replayKey(window, wParam);
            return 1;
        }
        case WM_CHAR:
            typeChar(window, static_cast<char16_t>(wParam));
            return 1;
        case EM_REPLACESEL:
            // A null pointer inserts nothing. The message answers 1 even when insert refuses the
            // text.
            if (const auto* text = reinterpret_cast<const char16_t*>(lParam)) {
                insert(window, std::u16string(text));
            }
            return 1;
        case EM_SETSEL:
            select(window, wParam, lParam);
            return 1;
        case EM_LIMITTEXT:
            // A limit of 0 means no limit, as insert checks only positive values.
            state->limit = static_cast<int>(wParam);
            controls_.Apply(window);
            return 1;
        case EM_SETREADONLY:
            state->readOnly = wParam != 0;
            controls_.Apply(window);
            return 1;
        case EM_SETINPUTMODE:
            return 1;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(sys->GetWindowText(window).size());
        default:
            return sys->DefWindowProc(window, message, wParam, lParam);
    }
}

void EditBoxes::select(HWND window, WPARAM wParam, LPARAM lParam) {
    // Going through intptr_t turns a -1 that was passed as an unsigned WPARAM back into -1. A
    // negative start clears the selection of a single-line box, while a negative end stands for
    // the end of the text: 0 and -1 on "hello" select all five characters.
    const int start = static_cast<int>(static_cast<intptr_t>(wParam));
    const int end = static_cast<int>(lParam);
    QWidget* widget = visuals_.Widget(window);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (start < 0) {
            line->deselect();
        } else {
            const int stop = end < 0 ? static_cast<int>(line->text().size()) : end;
            line->setSelection(start, stop - start);
        }
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        QTextCursor cursor = text->textCursor();
        // The count includes the document's closing paragraph separator, which is no valid
        // selection end: "hello" counts 6, so the last position is 5.
        const int length = text->document()->characterCount() - 1;
        cursor.setPosition(std::clamp(start < 0 ? length : start, 0, length));
        // KeepAnchor leaves the anchor at the start set just before, so the selection spans both
        // positions and the caret sits at the end.
        cursor.setPosition(std::clamp(end < 0 ? length : end, 0, length), QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
}

void EditBoxes::replayKey(HWND window, WPARAM key) {
    QWidget* widget = visuals_.Widget(window);
    const int qtKey = QtKeyOf(key);
    const ControlState* state = controls_.State(window);
    if (!state || qtKey == 0) {
        return;
    }
    // Enter has no meaning in a single-line box and is dropped before it reaches the widget.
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
    // sendEvent delivers before it returns, so the flag covers exactly the handling of these two
    // events. Replaying() reports it to keep the screen from taking them as fresh input.
    replaying_ = true;
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier,
                    key == VK_RETURN ? QStringLiteral("\r") : QString());
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    replaying_ = false;
}

void EditBoxes::typeChar(HWND window, char16_t ch) {
    const ControlState* state = controls_.State(window);
    if (!state || state->readOnly) {
        return;
    }
    // Backspace and Enter arrive as characters too; they are turned into keys so that both routes
    // edit the text the same way. Other control characters are dropped below.
    if (ch == u'\b') {
        replayKey(window, VK_BACK);
        return;
    }
    if (ch == u'\r') {
        replayKey(window, VK_RETURN);
        return;
    }
    if (ch < 0x20 || ch == 0x7F) {
        return;
    }
    // A character outside the basic plane comes as two halves; insert them together.
    if (QChar::isHighSurrogate(ch)) {
        // Only remembered here. U+1F600 comes as 0xD83D and then 0xDE00: the first call stores the
        // high half, the second inserts both as one text.
        highSurrogate_ = ch;
        return;
    }
    std::u16string text;
    if (QChar::isLowSurrogate(ch)) {
        // A low half with no stored high half is not a character and is dropped. The exchange
        // below also clears the stored half, so it cannot pair twice.
        if (highSurrogate_ == 0) {
            return;
        }
        text = {std::exchange(highSurrogate_, char16_t{0}), ch};
    } else {
        // An ordinary character ends a pending pair, so a stale high half does not join a later
        // low one.
        highSurrogate_ = 0;
        text = {ch};
    }
    if ((state->style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) {
        return;
    }
    insert(window, text);
}

void EditBoxes::insert(HWND window, const std::u16string& text) {
    const ControlState* state = controls_.State(window);
    if (!state || state->readOnly) {
        return;
    }
    const std::u16string current = GetWindowText(window);
    // Text that does not fit is refused whole, not cut. With a limit of 10 and 8 units present, 2
    // more go in and 3 do not. Sizes are UTF-16 units, so a surrogate pair counts as 2.
    if (state->limit > 0 && current.size() + text.size() > static_cast<size_t>(state->limit)) {
        return;
    }
    QWidget* widget = visuals_.Widget(window);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->insert(ToQString(text));
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        edit->insertPlainText(FromWindowText(text, true));
        // Typing keeps the caret line in view, as keys pressed in the box do.
        edit->ensureCursorVisible();
    } else {
        // Without a widget there is no caret, so the text is appended to the window text.
        SetWindowText(window, current + text);
    }
}

// Returns true for a text box even when syncing_ skips the update, because true says the widget is
// of a kind handled here. During OnChanged the widget already holds the new text, and setting it
// again would move the caret.
bool EditBoxes::SetTitle(HWND window, QWidget* widget, const std::u16string& title) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (!syncing_) {
            syncing_ = true;
            line->setText(ToQString(title));
            syncing_ = false;
            // Sent after syncing_ is cleared, so a parent that sets the text again in answer to
            // EN_CHANGE still reaches the widget.
            sendChange(window);
        }
        return true;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        if (!syncing_) {
            syncing_ = true;
            text->setPlainText(FromWindowText(title, true));
            text->moveCursor(QTextCursor::End);
            syncing_ = false;
            sendChange(window);
        }
        return true;
    }
    return false;
}

void EditBoxes::OnChanged(HWND window) {
    WindowSystem* sys = SystemOf(backend_);
    if (syncing_ || !sys) {
        return;
    }
    QWidget* widget = visuals_.Widget(window);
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
    // Keeps a SetTitle call caused by this window text change from writing back to the widget the
    // user is editing.
    syncing_ = true;
    sys->SetWindowText(window, ToWindowText(text, multiLine));
    syncing_ = false;
    sendChange(window);
}

void EditBoxes::sendChange(HWND window) {
    WindowSystem* sys = SystemOf(backend_);
    const ControlState* state = controls_.State(window);
    if (!sys || !state) {
        return;
    }
    const HWND parent = sys->GetParent(window);
    if (parent) {
        // The low word carries the control id, cut to 16 bits, the high word EN_CHANGE, and lParam
        // the box itself.
        sys->SendMessage(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(state->id), EN_CHANGE),
                         HandleToLParam(window));
    }
}

// Counts from 0: adds the displayed lines of the blocks above the caret's, then the caret's line
// within its own block. If the first paragraph wraps to 3 lines and the caret is on the second
// line of the next, the result is 3 + 1 = 4.
int32_t EditBoxes::CaretLine(HWND window) const {
    const auto* edit = qobject_cast<const QPlainTextEdit*>(visuals_.Widget(window));
    if (!edit) {
        return 0;
    }
    const QTextCursor cursor = edit->textCursor();
    const QTextBlock current = cursor.block();
    int32_t line = 0;
    for (QTextBlock block = edit->document()->begin(); block.isValid() && block != current;
         block = block.next()) {
        // A block that has not been laid out reports 0 lines but still takes up one.
        line += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    }
    if (const QTextLayout* layout = current.layout()) {
        const QTextLine inBlock = layout->lineForTextPosition(cursor.positionInBlock());
        if (inBlock.isValid()) {
            line += inBlock.lineNumber();
        }
    }
    return line;
}

}  // namespace vastren::backend
