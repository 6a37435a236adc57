/*
 * Runs the conversation with one contact: a message area painted from lines_ and a text box below
 * it. Keys and engine events don't touch lines_ directly; they queue actions in pending_ and
 * request a repaint, because wrapping needs a device context. OnDraw applies the queue, reads
 * older history when the view runs short, and draws upwards from the bottom, with lines_[0] the
 * newest line. Text edits drive the typing notices, the size check and the Send or Back label. An
 * unsent text is kept with the contact when the window goes.
 */
#include "ui/chat_window.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "config/config.h"
#include "contacts/buddy.h"
#include "contacts/contact_list.h"
#include "contacts/status.h"
#include "engine/engine.h"
#include "engine/events.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/systemtime.h"
#include "protocol/family04.h"
#include "ui/qt/controls.h"
#include "ui/qt/notify.h"
#include "winsys/softkeys.h"

namespace vastren {

namespace {

constexpr UINT IDM_SMILE_FIRST = 41023;
constexpr UINT IDM_SMILE_LAST = 41031;
constexpr UINT IDM_CHAT_CLOSE = 41032;
constexpr WPARAM kInputModeText = 3;
// The order follows the menu commands: 41023 picks the first entry and 41031 the ninth and last,
// so the list and the command range must change together.
constexpr std::u16string_view kSmileys[] = {u":-)", u";-)", u":-P",  u":-D", u":-(",
                                            u":'(", u":-*", u"O:-)", u":-\\"};
constexpr std::u16string_view kMainWindowClass = u"VastrenMainWnd";

const IClock& TickClock() {
    const WindowSystem* system = WindowSystem::Current();
    return system ? system->clock() : SystemClock::instance();
}

using Measure = std::function<int32_t(std::u16string_view)>;
using LineList = std::vector<s_ptr<std::u16string>>;

void Emit(LineList& out, std::u16string text) {
    out.push_back(make_s<std::u16string>(std::move(text)));
}

// The body split at CR LF pairs; a trailing empty paragraph is dropped.
std::vector<std::u16string_view> Paragraphs(std::u16string_view body) {
    std::vector<std::u16string_view> out;
    size_t start = 0;
    while (true) {
        const size_t end = body.find(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            out.push_back(body.substr(start));
            break;
        }
        out.push_back(body.substr(start, end - start));
        start = end + 2;
    }
    // An empty body ends up as an empty list, and so as no lines at all.
    if (!out.empty() && out.back().empty()) {
        out.pop_back();
    }
    return out;
}

bool IsHighHalf(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowHalf(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Code units of the code point at text[at]: a surrogate pair stays whole.
size_t PointAfter(std::u16string_view text, size_t at) {
    return IsHighHalf(text[at]) && at + 1 < text.size() && IsLowHalf(text[at + 1]) ? 2 : 1;
}

// Needs at to be 1 or more; it is the mirror of PointAfter for stepping back from a cut.
size_t PointBefore(std::u16string_view text, size_t at) {
    return at >= 2 && IsLowHalf(text[at - 1]) && IsHighHalf(text[at - 2]) ? 2 : 1;
}

// Lays out against a width with the drawn width of each code point measured once, so a word
// far longer than a line costs work linear in its length: each cut is estimated from the
// known widths and then checked against the measure of that one line, which kerning can make
// differ from the sum of its letters by a few pixels.
class LineCutter {
public:
    LineCutter(int32_t width, const Measure& measure) : width_(width), measure_(measure) {}

    // Texts longer than this are taken not to fit without measuring them: every character
    // would have to be narrower than a quarter pixel.
    size_t reach() const { return static_cast<size_t>(std::max(width_, 1)) * 4; }

    bool fits(std::u16string_view text) const {
        return text.size() <= reach() && measure_(text) <= width_;
    }

    // The longest prefix of word that fits the width: at least one code point, never half of
    // a surrogate pair.
    size_t cut(std::u16string_view word) {
        const size_t limit = std::min(word.size(), reach());
        size_t end = 0;
        int64_t sum = 0;
        while (end < limit) {
            const size_t step = PointAfter(word, end);
            sum += advance(word.substr(end, step));
            // The first code point is taken even when it is wider than the line; a result of 0
            // would keep WrapParagraph on the same word forever.
            if (sum > width_ && end > 0) {
                break;
            }
            end += step;
        }
        const size_t first = PointAfter(word, 0);
        int steps = 0;
        if (measure_(word.substr(0, end)) > width_) {
            // Stops at the first code point, which is returned even if it is still too wide.
            while (end > first) {
                end -= PointBefore(word, end);
                // More than eight corrections mean the estimate was poor; a binary search then
                // needs far fewer measurements than going on one code point at a time.
                if (++steps > kSteps) {
                    return search(word, limit);
                }
                if (measure_(word.substr(0, end)) <= width_) {
                    break;
                }
            }
            return end;
        }
        while (end < limit) {
            const size_t next = end + PointAfter(word, end);
            if (measure_(word.substr(0, next)) > width_) {
                break;
            }
            end = next;
            if (++steps > kSteps) {
                return search(word, limit);
            }
        }
        return end;
    }

private:
    // Steps from the estimate before a cut is searched for instead.
    static constexpr int kSteps = 8;

    int32_t advance(std::u16string_view point) {
        // A pair is packed with its high half in the upper 16 bits, so D83D DE00 becomes the key
        // D83DDE00. Single units stay below 10000 hex, so the two kinds of key can't collide.
        const char32_t key = point.size() == 2 ? (char32_t{point[0]} << 16) | point[1] : point[0];
        const auto known = advances_.find(key);
        if (known != advances_.end()) {
            return known->second;
        }
        // A negative measure counts as 0, so the running sum in cut never shrinks.
        const int32_t width = std::max(measure_(point), 0);
        advances_.emplace(key, width);
        return width;
    }

    // Where the widths of single code points say little about a line (shaped scripts).
    size_t search(std::u16string_view word, size_t limit) const {
        size_t low = 1;
        size_t high = limit;
        size_t best = 1;
        while (low <= high) {
            const size_t mid = low + (high - low) / 2;
            if (measure_(word.substr(0, mid)) <= width_) {
                best = mid;
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        // The search counts code units and can stop between the halves of a pair. The high half is
        // then left for the next line, or, when it is the word's first unit, the following unit is
        // taken as well so that the result isn't 0.
        if (best < word.size() && IsHighHalf(word[best - 1])) {
            best = best > 1 ? best - 1 : best + 1;
        }
        return best;
    }

    const int32_t width_;
    // Only a reference: the callable has to outlive the cutter, which holds here because a cutter
    // lives within one WrapParagraph call.
    const Measure& measure_;
    std::unordered_map<char32_t, int32_t> advances_;
};

// Each blank separates, so "a  b" gives "a", "" and "b", and joining them again on one line
// restores both blanks. An empty paragraph gives one empty word.
std::vector<std::u16string_view> Words(std::u16string_view paragraph) {
    std::vector<std::u16string_view> words;
    size_t start = 0;
    while (true) {
        const size_t blank = paragraph.find(u' ', start);
        if (blank == std::u16string_view::npos) {
            words.push_back(paragraph.substr(start));
            return words;
        }
        words.push_back(paragraph.substr(start, blank - start));
        start = blank + 1;
    }
}

// Fills each line with as many words as fit. If four letters fit, "ab cdefghijk" becomes "ab ",
// "cdef", "ghij" and "k"; the last piece stays in line, so a following word can still join it.
void WrapParagraph(std::u16string_view paragraph, int32_t width, const Measure& measure,
                   LineList& out) {
    LineCutter cutter(width, measure);
    // The common short case needs one measurement and keeps the paragraph exactly as it is. An
    // empty paragraph comes out here as one empty line.
    if (cutter.fits(paragraph)) {
        Emit(out, std::u16string(paragraph));
        return;
    }
    std::vector<std::u16string_view> words = Words(paragraph);
    std::u16string line;
    for (size_t i = 0; i < words.size();) {
        const std::u16string_view word = words[i];
        const size_t joined = line.size() + (line.empty() ? 0 : 1) + word.size();
        // A candidate beyond reach is not even built, which keeps the cost down for very long
        // words.
        if (joined <= cutter.reach()) {
            std::u16string candidate = line;
            if (!candidate.empty()) {
                candidate += u' ';
            }
            candidate.append(word);
            if (measure(candidate) <= width) {
                line = std::move(candidate);
                ++i;
                continue;
            }
        }
        // i is not advanced: the same word is tried again on an empty line, and only if it fails
        // there too is it cut.
        if (!line.empty()) {
            // The separating blank stays with the line it ends.
            Emit(out, std::move(line) + u' ');
            line.clear();
            continue;
        }
        // Reached only with an empty line, so the word alone is too wide. The rest goes back into
        // words[i] and takes the next turn as a word of its own.
        const size_t cut = cutter.cut(word);
        Emit(out, std::u16string(word.substr(0, cut)));
        words[i] = word.substr(cut);
        // The cut can take the whole word, as with a single character wider than the line.
        if (words[i].empty()) {
            ++i;
        }
    }
    if (!line.empty()) {
        Emit(out, std::move(line));
    }
}

}  // namespace

// With date and time shown, a heading line comes first, is not wrapped, and the text starts below
// it. Otherwise the name is put before the text and wraps with it, as in "You: hello". An empty
// text without heading or name gives no lines.
LineList LayOutMessage(const HistoryRecord& record, const MessageLayoutOptions& options,
                       const Measure& measure) {
    const std::u16string name = record.incoming ? options.contactName : std::u16string(u"You");
    const std::u16string text = record.text ? *record.text : std::u16string();
    LineList out;
    std::u16string body;
    if (options.showDateTime) {
        std::u16string first = *FormatDateTime(record.time);
        if (options.showNames) {
            first += u' ' + name + u':';
        }
        Emit(out, std::move(first));
        body = text;
    } else {
        body = options.showNames ? name + u": " + text : text;
    }
    for (const std::u16string_view paragraph : Paragraphs(body)) {
        WrapParagraph(paragraph, options.width, measure, out);
    }
    return out;
}

// Builds the packet with either value of the last flag and discards both; only whether each could
// be made counts. The text has to pass both ways to be accepted.
bool MessageFitsProtocol(const std::u16string& uin, const std::u16string& text) {
    return SNAC_04_06_CLI_SEND_ICBM_CH1::Create(0, uin, text, true) &&
           SNAC_04_06_CLI_SEND_ICBM_CH1::Create(0, uin, text, false);
}

// contact must not be null, as its UIN is read while the members are initialised. That read goes
// through contact_, so contact_ has to stay declared before typing_.
ChatWindow::ChatWindow(IChainHost* engine, t_ptr<ContactList> list, t_ptr<Buddy> contact,
                       MessageSender sender)
    : engine_(engine),
      config_(make_t<Config>()),
      list_(std::move(list)),
      contact_(std::move(contact)),
      typing_(engine, contact_->UinText(), TickClock()),
      sender_(std::move(sender)) {
    config_->load();
    // From here on events can reach this object, so registered_ records that it must be
    // unregistered before it is gone. OnDestroy, Close and the destructor all go through
    // Unregister, which acts once.
    RegisterUIHandler(this);
    registered_ = true;
}

ChatWindow::~ChatWindow() {
    Unregister();
}

t_ptr<ChatWindow> ChatWindow::Open(IChainHost* engine, t_ptr<ContactList> list,
                                   t_ptr<Buddy> contact, MessageSender sender) {
    // Tested first because the title and the constructor both dereference contact; the title is
    // also read before contact is moved away.
    if (!contact) {
        return nullptr;
    }
    WindowCreateInfo info;
    info.className = kClassName;
    info.title = contact->UinText();
    info.style = WS_VISIBLE;
    auto window =
        make_t<ChatWindow>(engine, std::move(list), std::move(contact), std::move(sender));
    if (!window->Create(info)) {
        return nullptr;
    }
    return window;
}

void ChatWindow::ShowAndBringToTop() {
    ShowWindow(GetHandle(), SW_SHOW);
    SetForegroundWindow(GetHandle());
}

// The result is never below kTextBoxHeight, which also serves when no device context or no text
// measure can be had.
int32_t ChatWindow::TextBoxHeightFor(const HFONT& font) {
    const MemoryDC measure = CreateCompatibleDC(nullptr);
    SIZE line{};
    if (!measure) {
        return kTextBoxHeight;
    }
    SelectObject(measure.get(), font);
    if (!GetTextExtentPoint32(measure.get(), u"A", line)) {
        return kTextBoxHeight;
    }
    // The border and the document margin take two pixels each, top and bottom.
    return std::max(kTextBoxHeight, kTextBoxLines * line.cy + 4);
}

int ChatWindow::GetMenuBarId() {
    return IDR_CHAT_MENUBAR;
}

void ChatWindow::OnCreated() {
    font_ = CreateFont(15, FW_NORMAL);
    const RECT client = GetClientRect(GetHandle());
    textBoxHeight_ = TextBoxHeightFor(font_);
    // The box ends at the bottom of the client area: below it the soft-key bar would
    // cover its last line.
    const RECT boxBounds{-1, client.height() - textBoxHeight_, client.width() + 1, client.height()};
    textBox_ = TextBoxWindow::CreateChild(
        GetHandle(), WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, boxBounds);
    if (textBox_) {
        SetWindowFont(textBox_->GetHandle(), font_);
    }
    SetWindowFont(GetHandle(), font_);
    FocusTextBox();
    if (WindowSystem* system = WindowSystem::Current()) {
        system->backend().OverrideBackKey(GetMenuBar());
    }

    scrollOffset_ = 0;
    contact_->SetUnread(false);
    UpdateTitle();
    const s_ptr<std::u16string> outgoing = contact_->OutgoingText();
    if (textBox_ && !IsEmptyText(outgoing)) {
        // Restoring the text is not typing: no notice goes out for it.
        acceptedText_ = *outgoing;
        restoringText_ = true;
        textBox_->SetText(*outgoing);
        restoringText_ = false;
        SendMessage(textBox_->GetHandle(), EM_SETSEL, static_cast<WPARAM>(-1), -1);
    }
    // A message from an earlier window can still be under way; the box stays locked until the sent
    // or not-sent event for this contact opens it.
    if (textBox_ && contact_->Sending()) {
        EnableWindow(textBox_->GetHandle(), false);
    }
    UpdateSendLabel();
    background_ = CreateSolidBrush(kBackground);
}

void ChatWindow::OnDestroy() {
    // After Close the text has already been stored or cleared and the window forgotten by the
    // list; doing it again here could bring a cleared text back.
    if (!closing_) {
        // Whatever ends the window, a typed text stays with the contact.
        StopTyping();
        if (textBox_ && !textBox_->IsEmpty()) {
            contact_->SetOutgoingText(make_s<std::u16string>(textBox_->Text()));
        }
        if (list_) {
            list_->ForgetChatWindow(contact_->UinText());
        }
    }
    Unregister();
    DeleteObject(font_);
    offscreen_.reset();
    DeleteObject(bitmap_);
    DeleteObject(background_);
}

void ChatWindow::Unregister() {
    if (registered_) {
        UnregisterUIHandler(this);
        registered_ = false;
    }
}

LRESULT ChatWindow::OnSize(UINT, int, int) {
    // Dropping the device context makes the next OnDraw create it and the bitmap at the new size.
    // It goes before the bitmap, which is selected into it.
    offscreen_.reset();
    DeleteObject(bitmap_);
    InvalidateRect(GetHandle(), false);
    return 0;
}

// Each press queues a scroll by one line; the offset itself changes in the next paint.
LRESULT ChatWindow::OnChildKey(WPARAM key, LPARAM) {
    if (key == VK_UP) {
        QueueAction(make_t<CHMA>(CHMA::kScrollUp));
    } else if (key == VK_DOWN) {
        QueueAction(make_t<CHMA>(CHMA::kScrollDown));
    }
    return 0;
}

// The repaint request is what gets the action applied; without it the action would wait for some
// unrelated paint.
void ChatWindow::QueueAction(t_ptr<CHMA> action) {
    pending_.push_back(std::move(action));
    InvalidateRect(GetHandle(), false);
}

LRESULT ChatWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                OnDeactivated();
            } else {
                OnFocus();
            }
            return 0;
        case WM_SETFOCUS:
            OnFocus();
            return 0;
        case WM_HOTKEY:
            return ForwardBackHotKey(lParam);
        default:
            return WindowBase::WindowProc(message, wParam, lParam);
    }
}

// Receiving the focus or being activated counts as reading the messages. The focus is then passed
// on to the text box, so typing goes there.
void ChatWindow::OnFocus() {
    if (contact_->Unread()) {
        contact_->SetUnread(false);
    }
    FocusTextBox();
}

void ChatWindow::OnDeactivated() {
    StopTyping();
}

void ChatWindow::FocusTextBox() {
    if (textBox_ && GetFocus() != textBox_->GetHandle()) {
        SetFocus(textBox_->GetHandle());
    }
    // The input mode is set again on each call, even when the box already has the focus.
    if (textBox_) {
        SendMessage(textBox_->GetHandle(), EM_SETINPUTMODE, 0, kInputModeText);
    }
}

LRESULT ChatWindow::OnCommand(WORD notifyCode, WORD commandId, HWND control) {
    // Edit notifications are handled before the test for a zero notify code, which would otherwise
    // drop them.
    if (notifyCode == EN_CHANGE) {
        if (textBox_ && control == textBox_->GetHandle()) {
            OnTextChanged();
        }
        return 0;
    }
    if (notifyCode != 0) {
        return 0;
    }
    // One soft key serves as Send and as Back; OnSendKey decides by what the box holds, not by the
    // label.
    if (commandId == IDM_BACK) {
        return OnSendKey();
    }
    if (commandId >= IDM_SMILE_FIRST && commandId <= IDM_SMILE_LAST) {
        InsertSmiley(commandId);
        return 0;
    }
    if (commandId == IDM_CHAT_CLOSE) {
        StopTyping();
        // Has to come before Close, because OnDestroy no longer saves the text once closing_ is
        // set.
        StoreOutgoingText();
        Close();
        return 1;
    }
    return 0;
}

// Runs on each change of the box and ignores those made by the window itself while restoringText_
// is set; without that flag, putting the old text back could lead into this method again.
void ChatWindow::OnTextChanged() {
    if (restoringText_ || closing_ || !textBox_) {
        return;
    }
    const std::u16string text = textBox_->Text();
    if (!MessageFitsProtocol(contact_->UinText(), text)) {
        // Beyond what one message can carry: the edit is refused, the last text stays.
        restoringText_ = true;
        textBox_->SetText(acceptedText_);
        restoringText_ = false;
        SendMessage(textBox_->GetHandle(), EM_SETSEL, static_cast<WPARAM>(-1), -1);
        return;
    }
    acceptedText_ = text;
    // An emptied box is reported as such, and the timer is then matched to whatever state typing_
    // has reached.
    typing_.InputChanged(text.empty());
    FollowTypingTimer();
    UpdateSendLabel();
}

// An empty box closes the window and clears the stored text. A filled one is stored and, when
// online, sent, with the window left open for the outcome. While a message is under way the key
// does nothing but end the typing notice.
LRESULT ChatWindow::OnSendKey() {
    StopTyping();
    if (contact_->Sending()) {
        return 1;
    }
    if (textBox_ && !textBox_->IsEmpty()) {
        // Stored before the connection test, so the text is kept with the contact even when it
        // can't be sent now.
        contact_->SetOutgoingText(make_s<std::u16string>(textBox_->Text()));
        if (!engine_ || (engine_->GetState() & kStateOnline) == 0) {
            ShowScreenNote(u"Not connected: text kept");
            return 1;
        }
        // The box is locked and the contact marked before sender_ runs, so an outcome reported at
        // once finds the state it has to undo.
        EnableWindow(textBox_->GetHandle(), false);
        contact_->SetSending(true);
        UpdateSendLabel();
        if (sender_ && list_) {
            sender_(*list_, contact_);
        }
        return 1;
    }
    contact_->SetOutgoingText(nullptr);
    Close();
    return 1;
}

// The characters are posted as if typed, so they go in at the caret like keyboard input. Command
// 41025 gives index 2, ":-P"; OnCommand has already checked the range.
void ChatWindow::InsertSmiley(WORD commandId) {
    if (!textBox_) {
        return;
    }
    for (const char16_t ch : kSmileys[commandId - IDM_SMILE_FIRST]) {
        PostMessage(textBox_->GetHandle(), WM_CHAR, ch, 0);
    }
}

// An empty box is stored too, so that a text the user deleted doesn't return from an earlier save.
void ChatWindow::StoreOutgoingText() {
    if (textBox_) {
        contact_->SetOutgoingText(make_s<std::u16string>(textBox_->Text()));
    }
}

void ChatWindow::Close() {
    if (closing_) {
        return;
    }
    // Set before DestroyWindow, so that OnDestroy skips its own saving and a repeated call returns
    // at once.
    closing_ = true;
    if (list_) {
        list_->ForgetChatWindow(contact_->UinText());
    }
    if (const HWND main = FindWindow(kMainWindowClass, std::nullopt)) {
        ShowWindow(main, SW_SHOW);
        SetForegroundWindow(main);
    }
    Unregister();
    DestroyWindow(GetHandle());
}

// A tick can end the typing state, so the timer is matched to it straight afterwards.
LRESULT ChatWindow::OnTimer(UINT_PTR timerId) {
    if (timerId != kTypingTimer) {
        return 0;
    }
    typing_.Tick();
    FollowTypingTimer();
    return 1;
}

void ChatWindow::StopTyping() {
    typing_.Stop();
    FollowTypingTimer();
}

// Acts only when the state has changed. Calling SetTimer with the same identifier on each key
// would start the interval anew, and the tick would be put off for as long as the user types.
void ChatWindow::FollowTypingTimer() {
    if (typing_.typing() == typingTimer_) {
        return;
    }
    typingTimer_ = typing_.typing();
    if (typingTimer_) {
        SetTimer(GetHandle(), kTypingTimer, kTypingTickMs);
    } else {
        KillTimer(GetHandle(), kTypingTimer);
    }
}

void ChatWindow::UpdateTitle() {
    const std::u16string state =
        contact_->Typing() ? std::u16string(u"typing...") : StatusName(contact_->Status());
    SetWindowText(GetHandle(), contact_->DisplayName() + u" (" + state + u")");
}

// sendLabel_ remembers what the soft key shows, so calls from each paint and each edit cost
// nothing while it is right. During sending the key reads Back even with text in the box.
void ChatWindow::UpdateSendLabel() {
    const bool send = textBox_ && !textBox_->IsEmpty() && !contact_->Sending();
    if (send == sendLabel_) {
        return;
    }
    sendLabel_ = send;
    if (WindowSystem* system = WindowSystem::Current()) {
        const std::u16string label =
            send ? std::u16string(u"Send") : std::u16string(LoadResourceString(IDS_BACK));
        system->backend().SetMenuBarButtonText(GetMenuBar(), IDM_BACK, label);
    }
}

// Events for all contacts arrive here; the message events are matched by UIN and ignored for
// others. Without a window handle nothing is handled.
void ChatWindow::Handle(t_ptr<Event> event) {
    if (!event || !GetHandle()) {
        return;
    }
    switch (event->type()) {
        case EventContactListUpdated::kType:
            UpdateTitle();
            break;
        case EventIncomingMessage::kType: {
            const auto& message = event->As<EventIncomingMessage>().message();
            if (!message || message->senderUin != contact_->UinText()) {
                break;
            }
            // A live message is put into the same record type that history delivers, so both share
            // one layout path. storedAs goes along so that ApplyPendingMessages can tell whether a
            // history read already covers it.
            auto record = make_t<HistoryRecord>();
            record->time = message->time;
            record->incoming = 1;
            record->text = make_s<std::u16string>(message->text);
            QueueAction(make_t<CHMA>(CHMA::kAddMessage, std::move(record),
                                     event->As<EventIncomingMessage>().storedAs()));
            // Only a window in the foreground counts as read; otherwise the mark stays until
            // OnFocus clears it.
            if (GetForegroundWindow() == GetHandle()) {
                contact_->SetUnread(false);
            }
            break;
        }
        case EventMessageSent::kType: {
            const auto& sent = event->As<EventMessageSent>();
            if (!sent.uin() || *sent.uin() != contact_->UinText()) {
                break;
            }
            auto record = make_t<HistoryRecord>();
            record->time = GetLocalTime();
            record->incoming = 0;
            record->text = sent.line() ? sent.line() : make_s<std::u16string>();
            QueueAction(make_t<CHMA>(CHMA::kAddMessage, std::move(record), sent.storedAs()));
            if (textBox_) {
                textBox_->SetText(u"");
                EnableWindow(textBox_->GetHandle(), true);
            }
            UpdateSendLabel();
            FocusTextBox();
            break;
        }
        case EventMessageNotSent::kType: {
            // The text stays in the box, open again for the user to change or resend.
            const auto& failed = event->As<EventMessageNotSent>();
            if (!failed.uin() || *failed.uin() != contact_->UinText()) {
                break;
            }
            if (textBox_) {
                EnableWindow(textBox_->GetHandle(), true);
            }
            UpdateSendLabel();
            FocusTextBox();
            break;
        }
        case EventConfigChanged::kType:
            config_->reload();
            // The lines were laid out under the old settings. Clearing them together with the
            // counters and the read marks makes the next paint start again from the newest
            // history; resetting only some would skip or repeat messages.
            lines_.clear();
            incoming_.clear();
            shownMessages_ = 0;
            historyExhausted_ = false;
            historyRead_ = false;
            scrollOffset_ = 0;
            InvalidateRect(GetHandle(), false);
            break;
        default:
            break;
    }
}

MessageLayoutOptions ChatWindow::LayoutOptions(int32_t width) const {
    MessageLayoutOptions options;
    options.showDateTime = config_->showDT;
    options.showNames = config_->showNames;
    options.width = width;
    options.contactName = contact_->DisplayName();
    return options;
}

// The lines are laid out once and kept in the record, so later calls return the same list whatever
// options they pass. The reference is good for as long as the record lives. Text is measured with
// the font selected in dc, so that must be the one used for drawing.
const LineList& ChatWindow::LinesOf(HistoryRecord& record, const MessageLayoutOptions& layout,
                                    HDC dc) const {
    if (!record.displayCache) {
        record.displayCache = LayOutMessage(record, layout, [dc](std::u16string_view text) {
            SIZE size;
            GetTextExtentPoint32(dc, text, size);
            return size.cx;
        });
    }
    return *record.displayCache;
}

// Adds queued messages at the front of lines_, the bottom of the view. It leaves pending_ as it
// is, since ApplyPendingScrolls walks the same queue afterwards and then empties it.
void ChatWindow::ApplyPendingMessages(const MessageLayoutOptions& layout, HDC dc) {
    for (const t_ptr<CHMA>& action : pending_) {
        if (action->kind != CHMA::kAddMessage || !action->record) {
            continue;
        }
        // Stored before the history is (or was) read: the page read shows it.
        if (action->storedAs != 0 && (!historyRead_ || action->storedAs <= historyReadAt_)) {
            continue;
        }
        // The message's first line ends up above its others.
        for (const s_ptr<std::u16string>& line : LinesOf(*action->record, layout, dc)) {
            lines_.push_front(line);
            incoming_.push_front(action->record->incoming != 0);
        }
        // Counts messages, not lines: ReadOlderPage passes it to the history as the place to go on
        // from.
        ++shownMessages_;
    }
}

void ChatWindow::ApplyPendingScrolls() {
    for (const t_ptr<CHMA>& action : pending_) {
        if (action->kind == CHMA::kScrollUp) {
            // No upper limit here; OnDraw pulls the offset back once it knows that no more history
            // can be had.
            ++scrollOffset_;
        } else if (action->kind == CHMA::kScrollDown && scrollOffset_ > 0) {
            --scrollOffset_;
        }
    }
    pending_.clear();
}

// Appends older messages behind the lines already held and returns false when none were obtained,
// whether the history has ended or a writer holds it.
bool ChatWindow::ReadOlderPage(const MessageLayoutOptions& layout, HDC dc, int32_t page) {
    const t_ptr<History> history = contact_->GetHistory();
    bool held = false;
    s_ptr<HistoryRecordList> records;
    {
        // No message is stored while the list is locked, so the count matches the read.
        const CriticalSectionLock guard(list_ ? list_->Section() : nullptr);
        records = history ? history->read(shownMessages_, page, &held) : nullptr;
        // Marks the boundary for ApplyPendingMessages at the first read that gets through. A held
        // read leaves it open, so stored messages keep waiting for a later read.
        if (!historyRead_ && !held) {
            historyRead_ = true;
            historyReadAt_ = contact_->HistoryAppends();
        }
    }
    if (!records || records->empty()) {
        // A page kept from us by a writer is still there: a later paint reads it.
        historyExhausted_ = !held;
        return false;
    }
    for (const t_ptr<HistoryRecord>& record : *records) {
        const LineList& lines = LinesOf(*record, layout, dc);
        // Reversed because lines_ runs from newest to oldest: a message with lines A and B is
        // appended as B, then A, and so is drawn with A on top.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            lines_.push_back(*line);
            incoming_.push_back(record->incoming != 0);
        }
        ++shownMessages_;
    }
    return true;
}

// The topmost row may be cut off, so only page - 1 rows must be filled. With 30 lines and a page
// of 12 the largest offset is 19; at 20 the test sees 30 < 31 and steps back. Fewer than 12 lines
// bring the offset to 0.
void ChatWindow::ClampScrollOffset(int32_t page) {
    while (scrollOffset_ >= 1 &&
           static_cast<int64_t>(lines_.size()) < int64_t{page} + scrollOffset_ - 1) {
        --scrollOffset_;
    }
}

void ChatWindow::DrawLines(HDC dc, int32_t height, int32_t step, int32_t page) const {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kBackground);
    for (int32_t i = 0; i < page; ++i) {
        const size_t index = static_cast<size_t>(scrollOffset_) + static_cast<size_t>(i);
        if (index >= lines_.size()) {
            break;
        }
        SetTextColor(dc, incoming_[index] ? kReceivedColor : kSentColor);
        const s_ptr<std::u16string>& line = lines_[index];
        // Rows are placed upwards from the bottom edge. With a height of 100 and a step of 16, row
        // 0 starts at 83, row 1 at 67, and row 6 at -13, partly above the area.
        TextOut(dc, 1, height - 1 - (i + 1) * step, line ? std::u16string_view(*line) : u"");
    }
}

LRESULT ChatWindow::OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) {
    const int32_t width = client.width();
    const int32_t height = client.height() - textBoxHeight_;
    if (!dc || width <= 0 || height <= 0) {
        return 0;
    }
    // The bitmap and its device context are kept between paints until OnSize drops them. After a
    // failure offscreen_ is reset, so the next paint tries again.
    if (!offscreen_) {
        offscreen_ = CreateCompatibleDC(dc);
        bitmap_ = CreateCompatibleBitmap(dc, width, height);
        if (!offscreen_ || !bitmap_) {
            offscreen_.reset();
            return 0;
        }
        SelectObject(offscreen_.get(), bitmap_);
    }
    HDC memory = offscreen_.get();
    // Selected before any layout, because LinesOf measures with whatever font this device context
    // holds.
    SelectObject(memory, font_);
    SetBkColor(memory, kBackground);

    SIZE letter;
    GetTextExtentPoint32(memory, u"A", letter);
    // The lower bound of 1 protects the division below. A letter height of 17 gives a step of 16,
    // and a height of 100 then gives a page of 7: six full rows and one partial row.
    const int32_t step = std::max(1, letter.cy - 1);
    const int32_t page = height / step + 1;

    const MessageLayoutOptions layout = LayoutOptions(width);
    // Messages go first, because applying the scrolls empties the queue.
    ApplyPendingMessages(layout, memory);
    ApplyPendingScrolls();
    bool noMoreNow = historyExhausted_;
    // With 20 lines, an offset of 10 and a page of 12, 22 lines are wanted, so older ones are
    // read. The sum is made in 64 bits so that it can't overflow.
    if (static_cast<int64_t>(lines_.size()) < int64_t{scrollOffset_} + page && !historyExhausted_) {
        noMoreNow = !ReadOlderPage(layout, memory, page);
    }
    // The offset is cut back only when nothing more can be read now; after a successful read it
    // stays, since the new lines may fill the view.
    if (noMoreNow) {
        ClampScrollOffset(page);
    }

    FillRect(memory, RECT{0, 0, width, height}, background_);
    // Everything is drawn in memory and copied in one step, so the cleared background never shows
    // on screen.
    DrawLines(memory, height, step, page);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0);
    UpdateSendLabel();
    return 0;
}

}  // namespace vastren
