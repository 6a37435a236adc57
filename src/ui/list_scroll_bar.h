// The thin vertical scroll bar of the contact list: an indicator only, whose range and
// position the list sets. Everything reaches the platform's scroll bar control.
#pragma once

#include "winsys/window_base.h"

namespace vastren {

class ListScrollBar : public WindowBase {
public:
    static constexpr const char16_t* kClassName = u"ListScrollBar";

    // Creates the hidden bar as a child of parent; null when it cannot be made.
    static t_ptr<ListScrollBar> CreateIn(HWND parent);

    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    int Position() const;
    // Minimum and maximum as the control holds them.
    std::pair<int, int> Range() const;
};

}  // namespace vastren
