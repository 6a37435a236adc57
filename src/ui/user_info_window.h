// What the server knows about a user. Info mode shows a contact and lets the user
// rename it or move it to a group; search mode finds a user by UIN and adds it to a
// group. The window's own SHUserInfo picks the replies of its latest request.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/ui_dispatcher.h"
#include "foundation/refcount.h"
#include "ui/qt/gdi.h"
#include "ui/text_box_window.h"
#include "winsys/window_base.h"

namespace vastren {

class ContactList;
class IChainHost;
class SHUserInfo;

class UserInfoWindow : public WindowBase, public IUIHandler {
public:
    static constexpr char16_t kClassName[] = u"UserInfoWindow";
    static constexpr int32_t kBoxCount = 9;
    // Boxes in focus order.
    static constexpr int32_t kUinBox = 0;
    static constexpr int32_t kNickBox = 1;
    static constexpr int32_t kFirstLine = 2;  // lines 1 to 6 follow
    static constexpr int32_t kNotesBox = 8;
    // Commands 63500 up to the last command number; a long menu scrolls.
    static constexpr int32_t kMaxGroups = 0xFFFF - 63500 + 1;
    static constexpr COLORREF kBackground = RGB(235, 245, 255);

    // An empty UIN opens search mode.
    UserInfoWindow(IChainHost* engine, s_ptr<std::u16string> uin);
    ~UserInfoWindow() override;

    // Create, show and front the window; null when it cannot be made.
    static t_ptr<UserInfoWindow> OpenInfo(IChainHost* engine, const std::u16string& uin);
    static t_ptr<UserInfoWindow> OpenSearch(IChainHost* engine);

    int GetMenuBarId() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChildKey(WPARAM key, LPARAM keyData) override;
    // IUIHandler
    void Handle(t_ptr<Event> event) override;

    // Sends the full information request of the mode; nothing offline or without a UIN.
    void RequestInformation();

    // For tests and tools.
    bool SearchMode() const { return searchMode_; }
    int32_t FocusIndex() const { return focusIndex_; }
    TextBoxWindow* Box(int32_t index) const { return boxes_.at(index).get(); }
    bool AuthorizationFree() const { return authorizationFree_; }
    SHUserInfo* InfoHandler() const { return handler_; }
    HMENU GroupMenu() const;

protected:
    LRESULT OnCreate(const CREATESTRUCT* createData) override;
    void OnCreated() override;
    void OnDestroy() override;
    LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) override;
    LRESULT OnCommand(WORD notifyCode, WORD commandId, HWND control) override;
    LRESULT OnTimer(UINT_PTR timerId) override;

private:
    // A request waits for its first answer this long before the window says none came.
    static constexpr UINT kNoAnswerMs = 10000;
    void AwaitAnswer();
    void Answered();
    // The request will not be answered: no reply in time, or the connection went.
    void NoAnswer();
    void CreateBoxes();
    void FillFromContact();
    void SetModeLabels();
    void BuildGroupMenu();
    void GrayUnlessOnline(bool online);
    void ChooseGroup(WORD commandId);
    void Save();
    void FocusBox(int32_t index);
    void SyncFocusIndex();
    void SetLine(int32_t line, const std::u16string& text);
    // Search mode: empties the nick, the lines and the notes.
    void ClearDetails();
    void ShowBasic(const Event& event);
    void ShowMore(const Event& event);
    void ShowNotes(const Event& event);
    void ShowError(const Event& event);
    void Unregister();
    void LeaveChain();
    bool Online() const;
    t_ptr<ContactList> List() const;
    std::u16string BoxText(int32_t index) const;

    IChainHost* const engine_;
    bool searchMode_;
    const s_ptr<std::u16string> uin_;
    std::array<t_ptr<TextBoxWindow>, kBoxCount> boxes_;
    int32_t focusIndex_;
    HBRUSH background_;
    HFONT fieldFont_;
    HFONT notesFont_;
    HFONT labelFont_;  // made at the first paint, to fit beside the boxes
    // Owned by the engine once in its chain; this window takes it out again.
    SHUserInfo* handler_ = nullptr;
    HMENU menuPopup_;
    bool authorizationFree_ = false;
    bool registered_ = false;
    bool awaitingAnswer_ = false;
};

}  // namespace vastren
