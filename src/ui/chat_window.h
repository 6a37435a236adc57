// The conversation with one contact: the laid-out messages, newest at the bottom, over
// a text box for the reply. Older history is read a page at a time as the user scrolls
// up; typing notices go out while the user writes. One window per contact; the contact
// list keeps the registry and opens them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/chat_window_registry.h"
#include "contacts/outgoing_typing.h"
#include "engine/ui_dispatcher.h"
#include "foundation/refcount.h"
#include "history/history.h"
#include "ui/qt/gdi.h"
#include "ui/text_box_window.h"
#include "winsys/window_base.h"

namespace vastren {

class Buddy;
class Config;
class ContactList;
class IChainHost;

// A change of the message view, applied at the next paint.
class CHMA : public BasePtr {
public:
    static constexpr int32_t kScrollUp = 1;
    static constexpr int32_t kScrollDown = 2;
    static constexpr int32_t kAddMessage = 3;

    CHMA(int32_t kind, t_ptr<HistoryRecord> record = nullptr, uint64_t storedAs = 0)
        : kind(kind), record(std::move(record)), storedAs(storedAs) {}

    const int32_t kind;
    const t_ptr<HistoryRecord> record;  // kAddMessage only
    // kAddMessage: the contact's history append count its message reached, 0 if unstored.
    const uint64_t storedAs;
};

// Hands a contact's outgoing text to the messaging layer (the contact list's send).
using MessageSender = std::function<void(ContactList& list, const t_ptr<Buddy>& contact)>;

struct MessageLayoutOptions {
    bool showDateTime = false;
    bool showNames = true;
    int32_t width = 0;
    // The sender shown for a received message; sent ones are "You".
    std::u16string contactName;
};

// The lines of one message, top to bottom, wrapped to the width; measure gives the
// drawn width of a text.
std::vector<s_ptr<std::u16string>> LayOutMessage(
    const HistoryRecord& record, const MessageLayoutOptions& options,
    const std::function<int32_t(std::u16string_view)>& measure);

// Whether a text can go out as one message to this UIN in either text form.
bool MessageFitsProtocol(const std::u16string& uin, const std::u16string& text);

class ChatWindow : public WindowBase, public IUIHandler, public IChatWindow {
public:
    static constexpr char16_t kClassName[] = u"ChatWindow";
    static constexpr UINT_PTR kTypingTimer = 777;
    // The text box is at least this high, and high enough for kTextBoxLines of its font.
    static constexpr int32_t kTextBoxHeight = 48;
    static constexpr int32_t kTextBoxLines = 3;
    static constexpr COLORREF kBackground = RGB(235, 245, 255);
    static constexpr COLORREF kReceivedColor = RGB(255, 0, 0);
    static constexpr COLORREF kSentColor = RGB(0, 0, 255);

    // Registers the event handler; the window itself comes with Open.
    ChatWindow(IChainHost* engine, t_ptr<ContactList> list, t_ptr<Buddy> contact,
               MessageSender sender);
    ~ChatWindow() override;

    // Creates, shows and fronts the window, titled with the UIN until it is set up.
    static t_ptr<ChatWindow> Open(IChainHost* engine, t_ptr<ContactList> list, t_ptr<Buddy> contact,
                                  MessageSender sender);

    // IChatWindow
    void ShowAndBringToTop() override;
    // IUIHandler
    void Handle(t_ptr<Event> event) override;

    int GetMenuBarId() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChildKey(WPARAM key, LPARAM keyData) override;

    // Removes the window from the registry, fronts the main window and destroys it.
    void Close();

    // For tests and tools: the view's state.
    const std::deque<s_ptr<std::u16string>>& Lines() const { return lines_; }
    const std::deque<bool>& LineIncoming() const { return incoming_; }
    int32_t ScrollOffset() const { return scrollOffset_; }
    int32_t ShownMessages() const { return shownMessages_; }
    bool HistoryExhausted() const { return historyExhausted_; }
    bool TypingAnnounced() const { return typing_.typing(); }
    TextBoxWindow* TextBox() const { return textBox_.get(); }
    const t_ptr<Buddy>& Contact() const { return contact_; }

protected:
    void OnCreated() override;
    // Three lines of the font with the box's border and margins; at least kTextBoxHeight.
    static int32_t TextBoxHeightFor(const HFONT& font);
    void OnDestroy() override;
    LRESULT OnSize(UINT kind, int width, int height) override;
    LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) override;
    LRESULT OnCommand(WORD notifyCode, WORD commandId, HWND control) override;
    LRESULT OnTimer(UINT_PTR timerId) override;

private:
    void OnTextChanged();
    LRESULT OnSendKey();
    void InsertSmiley(WORD commandId);
    void OnFocus();
    void OnDeactivated();

    void StopTyping();
    // The timer runs only while a notice is out, so an idle window never wakes up.
    void FollowTypingTimer();
    void UpdateTitle();
    void UpdateSendLabel();
    void FocusTextBox();
    void StoreOutgoingText();
    void QueueAction(t_ptr<CHMA> action);
    void Unregister();

    // Paint-time steps.
    void ApplyPendingMessages(const MessageLayoutOptions& layout, HDC dc);
    void ApplyPendingScrolls();
    // False when it added nothing (the history is used up or held for now).
    bool ReadOlderPage(const MessageLayoutOptions& layout, HDC dc, int32_t page);
    void ClampScrollOffset(int32_t page);
    void DrawLines(HDC dc, int32_t height, int32_t step, int32_t page) const;
    MessageLayoutOptions LayoutOptions(int32_t width) const;
    const std::vector<s_ptr<std::u16string>>& LinesOf(HistoryRecord& record,
                                                      const MessageLayoutOptions& layout,
                                                      HDC dc) const;

    IChainHost* const engine_;
    t_ptr<Config> config_;
    const t_ptr<ContactList> list_;
    const t_ptr<Buddy> contact_;
    HFONT font_;
    MemoryDC offscreen_;
    HBITMAP bitmap_;
    t_ptr<TextBoxWindow> textBox_;
    int32_t textBoxHeight_ = kTextBoxHeight;
    HBRUSH background_;
    // The typing flag with its start and last-key times.
    OutgoingTyping typing_;
    bool typingTimer_ = false;
    bool sendLabel_ = false;
    std::deque<s_ptr<std::u16string>> lines_;
    std::deque<bool> incoming_;
    int32_t shownMessages_ = 0;
    bool historyExhausted_ = false;
    // Whether the history was read since the lines were last dropped, and the contact's
    // append count then: messages stored up to it come from the history, not their events.
    bool historyRead_ = false;
    uint64_t historyReadAt_ = 0;
    int32_t scrollOffset_ = 0;
    std::deque<t_ptr<CHMA>> pending_;

    const MessageSender sender_;
    bool registered_ = false;
    bool closing_ = false;
    bool restoringText_ = false;
    // The last text that fitted a message, restored when an edit goes beyond it.
    std::u16string acceptedText_;
};

}  // namespace vastren
