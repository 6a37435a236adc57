// The contact list view of the main window: one row per visible contact with its status
// icon, name and attention marks, a selection kept as the selected contact's UIN, Up and
// Down applied at the next paint, and a scroll bar when the rows do not fit. Rows are
// composed off screen and copied in one step.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "contacts/buddy.h"
#include "engine/engine.h"
#include "ui/list_scroll_bar.h"
#include "ui/qt/gdi.h"
#include "winsys/window_base.h"

namespace vastren {

class MainList : public WindowBase {
public:
    static constexpr const char16_t* kClassName = u"MainList";
    static constexpr int kRowHeight = 17;
    static constexpr int kScrollBarWidth = 5;
    static constexpr int kWidth = 176;
    static constexpr int kHeight = 170;

    // Pending actions, applied in order at the next paint.
    enum class Action : uint8_t { SizeChanged = 1, MoveDown = 2, MoveUp = 3 };

    explicit MainList(IContactListSource* engine);

    // Creates the visible child window at 0,0, 176 x 170; null when it cannot be made.
    HWND CreateIn(HWND parent);

    // A further reference to the selection key: a contact's UIN, the notice key for the
    // notice row, absent or empty for none.
    s_ptr<std::u16string> Selection() const { return selection_; }
    void SetSelection(s_ptr<std::u16string> key);
    // The notice row's key is this list's own string, told apart from UINs by identity,
    // since a UIN may have any text.
    const s_ptr<std::u16string>& NoticeKey() const { return noticeKey_; }
    bool IsNoticeKey(const s_ptr<std::u16string>& key) const {
        return key && key.get() == noticeKey_.get();
    }
    int32_t FirstVisibleRow() const { return firstRow_; }
    ListScrollBar* ScrollBar() const { return scrollBar_.get(); }

    // Up and Down are queued; every key counts as consumed.
    LRESULT OnKeyDown(WPARAM key, LPARAM keyData) override;

protected:
    void OnCreated() override;
    LRESULT OnSize(UINT kind, int width, int height) override;
    LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    using Rows = std::vector<t_ptr<Buddy>>;

    void Queue(Action action);
    // Applies the pending actions to the selection, the first row and the scroll bar.
    // Returns the selected row or -1.
    int32_t ApplyPending(const Rows& rows, HDC screen, const RECT& client);
    int32_t FindSelected(const Rows& rows);
    void PlaceScrollBar(int32_t rowCount, int32_t selected, int32_t perPage);
    void DrawRow(HDC dc, const t_ptr<Buddy>& contact, const RECT& row, bool selected) const;
    void DrawMark(HDC dc, int icon, int x, int y) const;
    // Never null.
    s_ptr<Rows> Snapshot() const;
    void SelectRowAt(int y);
    s_ptr<std::u16string> KeyOf(const t_ptr<Buddy>& row) const;

    IContactListSource* const engine_;
    std::deque<Action> pending_;
    s_ptr<std::u16string> selection_;
    const s_ptr<std::u16string> noticeKey_ = make_s<std::u16string>(u"notice");
    int32_t firstRow_ = 0;
    MemoryDC offscreen_;
    HBITMAP bitmap_;
    t_ptr<ListScrollBar> scrollBar_;
    HPEN selectionPen_;
    HBRUSH selectionBrush_;
    HBRUSH background_;
    HFONT font_;
    std::vector<HICON> icons_;  // 110 to 122, by id - 110
};

}  // namespace vastren
