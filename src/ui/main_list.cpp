/*
 * Draws the contact rows through an off-screen bitmap and keeps track of the selected one. Arrow
 * keys, the wheel and size changes are only queued; OnDraw takes a fresh snapshot of the rows,
 * applies the queue to it and then draws, so moves count against the rows about to be shown.
 * Clicks and SetSelection bypass the queue. The selection is kept as a key, not a row number, so
 * it stays with its contact when rows shift. A null entry among the rows stands for the notice
 * row.
 */
#include "ui/main_list.h"

#include <algorithm>
#include <vector>

#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "resources/icons.h"

namespace vastren {

namespace {

constexpr COLORREF kBackground = RGB(235, 245, 255);
constexpr COLORREF kSelectionOutline = RGB(64, 96, 160);
constexpr COLORREF kSelectionFill = RGB(205, 235, 255);
constexpr COLORREF kPresentText = RGB(0, 0, 255);
constexpr COLORREF kOfflineText = RGB(220, 0, 0);
constexpr COLORREF kUnknownText = RGB(0, 0, 0);
constexpr int kFontHeight = 14;
// The ids from here to kLastIcon are loaded in order and found again by their distance from
// kFirstIcon, so an icon outside this range is not drawn.
constexpr int kFirstIcon = resources::icon::kOnline;
constexpr int kLastIcon = resources::icon::kNotice;
constexpr int kTextIndent = 18;
// Marks sit this far left of the row's right edge.
constexpr int kAuthMarkOffset = 72;
constexpr int kTypingMarkOffset = 54;
constexpr int kUnreadMarkOffset = 36;
constexpr int kConversationMarkOffset = 18;

struct StatusLook {
    int icon = 0;  // 0: none
    COLORREF text = kUnknownText;
};

// A status without a case here gets no icon and black text.
StatusLook LookOf(int32_t status) {
    switch (status) {
        case 0:
            return {resources::icon::kOnline, kPresentText};
        case 1:
            return {resources::icon::kAway, kPresentText};
        case 4:
        case 5:
            return {resources::icon::kNotAvailable, kPresentText};
        case 17:
            return {resources::icon::kOccupied, kPresentText};
        case 19:
            return {resources::icon::kDnd, kPresentText};
        case 32:
            return {resources::icon::kFreeForChat, kPresentText};
        case 256:
            return {resources::icon::kInvisible, kPresentText};
        case -1:
            return {resources::icon::kOffline, kOfflineText};
        default:
            return {};
    }
}

}  // namespace

MainList::MainList(IContactListSource* engine) : engine_(engine) {}

HWND MainList::CreateIn(HWND parent) {
    WindowCreateInfo info;
    info.className = kClassName;
    info.style = WS_CHILD | WS_VISIBLE;
    info.parent = parent;
    info.x = 0;
    info.y = 0;
    info.width = kWidth;
    info.height = kHeight;
    const HWND handle = Create(info);
    if (handle) {
        // The platform sizes a new child as it creates it; the buffer follows the size.
        Queue(Action::SizeChanged);
    }
    return handle;
}

void MainList::OnCreated() {
    scrollBar_ = ListScrollBar::CreateIn(GetHandle());
    selectionPen_ = CreatePen(PS_SOLID, 1, kSelectionOutline);
    selectionBrush_ = CreateSolidBrush(kSelectionFill);
    background_ = CreateSolidBrush(kBackground);
    font_ = CreateFont(kFontHeight, FW_NORMAL);
    icons_.clear();
    // Each id takes a slot, whatever LoadIcon returns, because DrawMark relies on the position
    // being the id minus kFirstIcon.
    for (int id = kFirstIcon; id <= kLastIcon; ++id) {
        icons_.push_back(LoadIcon(id));
    }
}

void MainList::SetSelection(s_ptr<std::u16string> key) {
    // Two empty keys are the same selection. Otherwise the keys must agree both in being the
    // notice key and in their text, so a contact whose UIN reads like the notice key still counts
    // as different.
    const bool same =
        (IsEmptyText(key) && IsEmptyText(selection_)) ||
        (key && selection_ && IsNoticeKey(key) == IsNoticeKey(selection_) && *key == *selection_);
    if (!same) {
        selection_ = std::move(key);
        InvalidateRect(GetHandle(), false);
    }
}

// Several actions may gather before one paint; they are applied there in the order they came.
void MainList::Queue(Action action) {
    pending_.push_back(action);
    InvalidateRect(GetHandle(), false);
}

LRESULT MainList::OnKeyDown(WPARAM key, LPARAM) {
    if (key == VK_UP) {
        Queue(Action::MoveUp);
    } else if (key == VK_DOWN) {
        Queue(Action::MoveDown);
    } else if (key == VK_RETURN || key == VK_RIGHT) {
        // Only when the list itself has the focus: opening is the main window's.
        SendMessage(GetParent(GetHandle()), WM_KEYDOWN, key, 0);
    }
    return 1;
}

LRESULT MainList::OnSize(UINT, int, int) {
    Queue(Action::SizeChanged);
    return 0;
}

LRESULT MainList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            // The high word of lParam is the y coordinate; x is not needed, as a row spans the
            // width.
            SelectRowAt(HIWORD(static_cast<uintptr_t>(lParam)));
            return 1;
        case WM_LBUTTONDBLCLK:
            SelectRowAt(HIWORD(static_cast<uintptr_t>(lParam)));
            // A click on a row changes the selection at once, so the parent already finds it when
            // Return arrives.
            SendMessage(GetParent(GetHandle()), WM_KEYDOWN, VK_RETURN, 0);
            return 1;
        case WM_MOUSEWHEEL: {
            // The high word is a signed delta and the cast restores its sign: 0xFF88 becomes -120,
            // a move down. One message moves one row, however large the delta.
            const auto delta = static_cast<int16_t>(HIWORD(wParam));
            if (delta != 0) {
                Queue(delta > 0 ? Action::MoveUp : Action::MoveDown);
            }
            return 1;
        }
        default:
            return WindowBase::WindowProc(message, wParam, lParam);
    }
}

// Never returns null: without an engine, a list or a snapshot the rows are empty, so callers
// dereference it unchecked.
s_ptr<MainList::Rows> MainList::Snapshot() const {
    const t_ptr<ContactList> list = engine_ ? ContactListOf(*engine_) : nullptr;
    s_ptr<Rows> rows = list ? list->VisibleSnapshot() : nullptr;
    return rows ? rows : make_s<Rows>();
}

s_ptr<std::u16string> MainList::KeyOf(const t_ptr<Buddy>& row) const {
    return row ? row->Uin() : noticeKey_;
}

void MainList::SelectRowAt(int y) {
    const s_ptr<Rows> snapshot = Snapshot();
    const Rows& rows = *snapshot;
    // With firstRow_ at 3, a y inside the third visible row gives 3 + 2 = 5.
    const int64_t row = static_cast<int64_t>(firstRow_) + y / kRowHeight;
    // The sign of y is tested by itself because division rounds toward zero, which would put a
    // slightly negative y in the first visible row. Below the last row the selection stays as it
    // is.
    if (y >= 0 && row < static_cast<int64_t>(rows.size())) {
        SetSelection(KeyOf(rows[static_cast<size_t>(row)]));
    }
}

// Finds the row of the selected key in this snapshot, or -1. A key whose row has gone is dropped,
// so nothing is selected then, rather than a neighbour.
int32_t MainList::FindSelected(const Rows& rows) {
    if (IsEmptyText(selection_)) {
        return -1;
    }
    if (IsNoticeKey(selection_)) {
        // The notice row is looked for only at the front.
        if (!rows.empty() && !rows.front()) {
            return 0;
        }
        selection_ = nullptr;
        return -1;
    }
    const t_ptr<ContactList> list = engine_ ? ContactListOf(*engine_) : nullptr;
    const int32_t row = list ? list->VisibleRowOf(rows, *selection_) : -1;
    if (row < 0) {
        selection_ = nullptr;
    }
    return row;
}

int32_t MainList::ApplyPending(const Rows& rows, HDC screen, const RECT& client) {
    std::deque<Action> actions;
    // Swapping the queue out first leaves anything queued during this pass for the next paint.
    actions.swap(pending_);
    // At least one pixel each way, so that an empty client area still asks for a real bitmap.
    const int width = std::max(client.width(), 1);
    const int height = std::max(client.height(), 1);
    const bool resized = !offscreen_ || !bitmap_ || bitmap_->width() != width ||
                         bitmap_->height() != height ||
                         std::ranges::find(actions, Action::SizeChanged) != actions.end();
    if (resized) {
        offscreen_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        SelectObject(offscreen_.get(), bitmap_);
        // DrawRow selects no font itself, so each new DC must get it here.
        SelectObject(offscreen_.get(), font_);
        if (scrollBar_) {
            MoveWindow(scrollBar_->GetHandle(), width - kScrollBarWidth, 0, kScrollBarWidth,
                       height);
        }
    }

    const auto count = static_cast<int32_t>(rows.size());
    int32_t selected = FindSelected(rows);
    for (const Action action : actions) {
        // Moves stop at both ends. With three rows and nothing selected (-1), Down, Down, Up gives
        // 0, 1, 0; Up alone leaves -1.
        const int32_t before = selected;
        if (action == Action::MoveUp && selected > 0) {
            --selected;
        } else if (action == Action::MoveDown && selected < count - 1) {
            ++selected;
        }
        if (selected != before) {
            selection_ = KeyOf(rows[static_cast<size_t>(selected)]);
        }
    }
    PlaceScrollBar(count, selected, std::max(client.height(), 0) / kRowHeight);
    return selected;
}

// Scrolls just far enough to show the selected row and sets the bar to match. With 20 rows, 8 per
// page, firstRow_ 0 and row 10 selected, firstRow_ becomes 10 - 8 + 1 = 3, so rows 3 to 10 show,
// and the bar stands at 10 in 0 to 19.
void MainList::PlaceScrollBar(int32_t count, int32_t selected, int32_t perPage) {
    if (count <= perPage) {
        firstRow_ = 0;
        if (scrollBar_) {
            ShowWindow(scrollBar_->GetHandle(), SW_HIDE);
        }
        return;
    }
    // A list that has shrunk may leave firstRow_ past the last full page. Since count exceeds
    // perPage here, the bounds are in the order std::clamp requires.
    firstRow_ = std::clamp(firstRow_, 0, count - perPage);
    // Without a selection the bar follows the scrolling instead: 20 rows at 8 per page give a
    // range of 0 to 12.
    int rangeMax = count - perPage;
    int position = firstRow_;
    if (selected >= 0) {
        if (selected < firstRow_) {
            firstRow_ = selected;
        } else if (selected >= firstRow_ + perPage) {
            firstRow_ = selected - perPage + 1;
        }
        rangeMax = count - 1;
        position = selected;
    }
    if (scrollBar_) {
        scrollBar_->SetRange(0, rangeMax);
        scrollBar_->SetPosition(position);
        ShowWindow(scrollBar_->GetHandle(), SW_SHOW);
        InvalidateRect(scrollBar_->GetHandle(), false);
    }
}

LRESULT MainList::OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) {
    const s_ptr<Rows> snapshot = Snapshot();
    const Rows& rows = *snapshot;
    // This must come before offscreen_ is read and the rows are drawn: it may replace the buffer,
    // and it settles firstRow_.
    const int32_t selected = ApplyPending(rows, dc, client);
    const HDC off = offscreen_.get();
    const RECT area{0, 0, client.width(), client.height()};
    FillRect(off, area, background_);

    // Whole rows only, the same count PlaceScrollBar was given; a partial row at the bottom stays
    // background.
    const int32_t perPage = std::max(area.height(), 0) / kRowHeight;
    const auto count = static_cast<int32_t>(rows.size());
    // The same test by which PlaceScrollBar shows the bar, so rows and their marks end where it
    // begins.
    const int rowWidth = count > perPage ? area.width() - kScrollBarWidth : area.width();
    for (int32_t i = 0; i < perPage && firstRow_ + i < count; ++i) {
        const RECT row{0, kRowHeight * i, rowWidth, kRowHeight * i + kRowHeight};
        const int32_t index = firstRow_ + i;
        DrawRow(off, rows[static_cast<size_t>(index)], row, index == selected);
    }
    BitBlt(dc, 0, 0, area.width(), area.height(), off, 0, 0);
    return 1;
}

void MainList::DrawMark(HDC dc, int icon, int x, int y) const {
    // An id below kFirstIcon wraps to a huge index, so the one comparison below rejects ids on
    // both sides of the range.
    const size_t index = static_cast<size_t>(icon - kFirstIcon);
    if (index < icons_.size()) {
        DrawIcon(dc, x, y, icons_[index]);
    }
}

void MainList::DrawRow(HDC dc, const t_ptr<Buddy>& contact, const RECT& row, bool selected) const {
    if (selected) {
        SelectObject(dc, selectionPen_);
        SelectObject(dc, selectionBrush_);
        Rectangle(dc, row.left, row.top, row.right, row.bottom);
    } else {
        FillRect(dc, row, background_);
    }

    // These are the notice row's looks; a contact replaces them.
    std::u16string text = u"Vastren";
    StatusLook look{resources::icon::kNotice, kPresentText};
    BuddyState state;
    if (contact) {
        // One copy of the state serves the whole row, so its name, color and marks belong
        // together.
        state = contact->State();
        text = IsEmptyText(state.name) ? (state.uin ? *state.uin : std::u16string()) : *state.name;
        look = LookOf(state.status);
    }

    struct Mark {
        int icon;
        int offset;
    };
    std::vector<Mark> marks;
    if (!contact) {
        marks.push_back({resources::icon::kUnread, kUnreadMarkOffset});
    } else {
        // Each mark has its own column, so one that is off leaves a gap and the others keep their
        // places.
        const std::pair<bool, Mark> shown[] = {
            {state.authRequested, {resources::icon::kAuthRequest, kAuthMarkOffset}},
            {state.typing, {resources::icon::kTyping, kTypingMarkOffset}},
            {state.unread, {resources::icon::kUnread, kUnreadMarkOffset}},
            {state.conversation, {resources::icon::kConversation, kConversationMarkOffset}}};
        for (const auto& [on, mark] : shown) {
            if (on) {
                marks.push_back(mark);
            }
        }
    }
    // The name ends before the leftmost mark, so a long one never runs under the marks.
    int textRight = row.right;
    for (const Mark& mark : marks) {
        // With the right edge at 200, typing and unread marks give 145 and 163, so the text ends
        // at 145.
        textRight = std::min(textRight, row.right - mark.offset - 1);
    }

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.text);
    RECT textArea{row.left + kTextIndent, row.top + 1, textRight, row.bottom};
    // DT_NOPREFIX draws an ampersand in a name as it is, instead of underlining the next letter.
    DrawText(dc, text, textArea, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    if (look.icon != 0) {
        DrawMark(dc, look.icon, row.left + 1, row.top + 1);
    }
    for (const Mark& mark : marks) {
        DrawMark(dc, mark.icon, row.right - mark.offset, row.top + 1);
    }
}

}  // namespace vastren
