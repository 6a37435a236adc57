/*
 * Wraps an edit control: CreateChild makes it, and the other methods read or change it through its
 * window handle, so the text is held by the control alone.
 */
#include "ui/text_box_window.h"

#include "ui/qt/controls.h"
#include "winsys/window_system.h"

namespace vastren {

t_ptr<TextBoxWindow> TextBoxWindow::CreateChild(HWND parent, DWORD style, const RECT& bounds,
                                                int32_t controlId) {
    auto box = make_t<TextBoxWindow>();
    WindowCreateInfo info;
    info.className = kClassName;
    info.parent = parent;
    info.style = WS_CHILD | style;
    info.x = bounds.left;
    info.y = bounds.top;
    // The create call wants a size, not edges: left 40 and right 172 give 132.
    info.width = bounds.width();
    info.height = bounds.height();
    if (!box->Create(info, u"EDIT")) {
        return nullptr;
    }
    if (controlId != 0) {
        SetDlgCtrlID(box->GetHandle(), controlId);
    }
    return box;
}

std::u16string TextBoxWindow::Text() const {
    return GetWindowText(GetHandle());
}

bool TextBoxWindow::IsEmpty() const {
    // Asks for the length only, so no text is fetched.
    return SendMessage(GetHandle(), WM_GETTEXTLENGTH, 0, 0) == 0;
}

void TextBoxWindow::SetText(const std::u16string& text) {
    SetWindowText(GetHandle(), text);
}

int32_t TextBoxWindow::CaretLine() const {
    WindowSystem* system = WindowSystem::Current();
    return system ? system->backend().GetCaretLine(GetHandle()) : 0;
}

}  // namespace vastren
