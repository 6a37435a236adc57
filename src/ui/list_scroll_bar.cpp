/*
 * Wraps the platform's scroll bar control and keeps no copy of its state: range and position are
 * read back from the control by message. The setters compare with those values first, so setting
 * what is already there sends no change.
 */
#include "ui/list_scroll_bar.h"

#include "ui/qt/controls.h"

namespace vastren {

t_ptr<ListScrollBar> ListScrollBar::CreateIn(HWND parent) {
    auto bar = make_t<ListScrollBar>();
    WindowCreateInfo info;
    info.className = kClassName;
    info.style = WS_CHILD | SBS_VERT;
    info.parent = parent;
    info.x = 0;
    info.y = 0;
    // No size yet: the list moves the bar into place when it rebuilds its drawing buffer.
    info.width = 0;
    info.height = 0;
    if (!bar->Create(info, u"SCROLLBAR")) {
        return nullptr;
    }
    return bar;
}

void ListScrollBar::SetRange(int minimum, int maximum) {
    if (Range() != std::pair{minimum, maximum}) {
        SendMessage(GetHandle(), SBM_SETRANGE, static_cast<WPARAM>(minimum),
                    static_cast<LPARAM>(maximum));
    }
}

void ListScrollBar::SetPosition(int position) {
    if (Position() != position) {
        // The final 1 asks the control to redraw itself at the new position.
        SendMessage(GetHandle(), SBM_SETPOS, static_cast<WPARAM>(position), 1);
    }
}

int ListScrollBar::Position() const {
    return static_cast<int>(SendMessage(GetHandle(), SBM_GETPOS, 0, 0));
}

std::pair<int, int> ListScrollBar::Range() const {
    int minimum = 0;
    int maximum = 0;
    SendMessage(GetHandle(), SBM_GETRANGE, reinterpret_cast<WPARAM>(&minimum),
                reinterpret_cast<LPARAM>(&maximum));
    return {minimum, maximum};
}

}  // namespace vastren
