#include "ui/text_box_window.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "ui/qt/controls.h"
#include "ui/qt/qt_backend.h"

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
    return SendMessage(GetHandle(), WM_GETTEXTLENGTH, 0, 0) == 0;
}

void TextBoxWindow::SetText(const std::u16string& text) {
    SetWindowText(GetHandle(), text);
}

int32_t TextBoxWindow::CaretLine() const {
    // The edit control keeps no caret line of its own; the backend's widget knows it.
    const QtBackend* backend = QtBackend::Current();
    const auto* edit =
        backend ? qobject_cast<const QPlainTextEdit*>(backend->WidgetOf(GetHandle())) : nullptr;
    if (!edit) {
        return 0;
    }
    const QTextCursor cursor = edit->textCursor();
    const QTextBlock current = cursor.block();
    int32_t line = 0;
    for (QTextBlock block = edit->document()->begin(); block.isValid() && block != current;
         block = block.next()) {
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

}  // namespace vastren
