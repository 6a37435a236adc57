// The text box of the chat and user info windows: the platform's edit control, with
// every key offered to the parent window's OnChildKey first (the control does that for
// any class that superclasses "EDIT"). It draws nothing itself.
#pragma once

#include <string>

#include "foundation/refcount.h"
#include "winsys/window_base.h"

namespace vastren {

class TextBoxWindow : public WindowBase {
public:
    static constexpr char16_t kClassName[] = u"TextBoxWindow";

    // Creates the box as a child of parent; null when it cannot be made.
    static t_ptr<TextBoxWindow> CreateChild(HWND parent, DWORD style, const RECT& bounds,
                                            int32_t controlId = 0);

    std::u16string Text() const;
    bool IsEmpty() const;
    void SetText(const std::u16string& text);
    // The line the caret is on, counting wrapped lines; 0 when it cannot be told.
    int32_t CaretLine() const;
};

}  // namespace vastren
