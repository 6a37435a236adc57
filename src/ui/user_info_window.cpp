/*
 * Shows a user's details in nine boxes and lets a contact be added, renamed or moved. Creating the
 * window puts a request handler into the engine's chain and registers the window for events; the
 * boxes and menus are built after that. RequestInformation sends a request and starts a timer, and
 * the replies come back through Handle, which stops the timer and fills the boxes. Group commands
 * carry their group id in the menu item's data, from BuildGroupMenu to ChooseGroup. Destroying the
 * window undoes the registrations and brings the main window back.
 */
#include "ui/user_info_window.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "config/config.h"
#include "contacts/buddy.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "contacts/group_list.h"
#include "engine/engine.h"
#include "engine/events.h"
#include "foundation/text.h"
#include "session/sh_user_info.h"
#include "ui/fitted_font.h"
#include "ui/qt/controls.h"
#include "ui/qt/menus.h"
#include "ui/qt/notify.h"
#include "winsys/softkeys.h"

namespace vastren {

namespace {

// An entry of the menu resource that BuildGroupMenu deletes before it adds the groups.
constexpr UINT IDM_INFO_GROUP_PLACEHOLDER = 41021;
constexpr int kFieldFontHeight = 15;
constexpr UINT IDM_INFO_CANCEL = 41022;
// Counted from 0 inside menuPopup_. The submenu is found, labelled and grayed by this position, so
// a change to the menu's order must be matched here.
constexpr int kGroupMenuPosition = 1;
constexpr UINT_PTR kNoAnswerTimer = 1;
// ShowError shows a message only for this family together with the subtype below.
constexpr uint16_t kIcqExtensionFamily = 21;
constexpr uint16_t kIcqExtensionError = 1;
constexpr std::u16string_view kMainWindowClass = u"VastrenMainWnd";

struct BoxPlace {
    RECT bounds;
    DWORD style;
};

// Where the boxes go, in focus order.
constexpr DWORD kLineStyle = WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY;
constexpr std::array<BoxPlace, UserInfoWindow::kBoxCount> kBoxes{{
    {{40, 2, 172, 18}, WS_VISIBLE | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL},
    {{40, 20, 172, 36}, WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL},
    {{4, 38, 172, 54}, kLineStyle},
    {{4, 54, 172, 70}, kLineStyle},
    {{4, 70, 172, 86}, kLineStyle},
    {{4, 86, 172, 102}, kLineStyle},
    {{4, 102, 172, 118}, kLineStyle},
    {{4, 118, 172, 134}, kLineStyle},
    {{4, 134, 172, 176},
     WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL},
}};

// Turns a null text into an empty one, so that a detail the server left out clears its box.
std::u16string Or(const WideText& text) {
    return text ? *text : std::u16string();
}

// The two parts with a space between them; an unknown part leaves no space behind.
std::u16string Joined(const std::u16string& a, const std::u16string& b) {
    return a.empty() || b.empty() ? a + b : a + u' ' + b;
}

std::u16string Joined(const WideText& a, const WideText& b) {
    return Joined(Or(a), Or(b));
}

std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text) {
        // The step through unsigned char prevents sign extension where char is signed: byte 0xE9
        // becomes 0x00E9, not 0xFFE9.
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
    return out;
}

std::u16string BirthDate(const MoreUserInfo& info) {
    // Only three zeros count as no date. A partly known one is still shown, with its zeros.
    if (info.birthDay == 0 && info.birthMonth == 0 && info.birthYear == 0) {
        return {};  // not given
    }
    char text[32] = {};
    // The day is padded with a space and the month with a zero: 5, 3 and 1980 give " 5.03.1980".
    std::snprintf(text, sizeof text, "%2d.%02d.%04d", info.birthDay, info.birthMonth,
                  info.birthYear);
    return Ascii(text);
}

}  // namespace

// Members are initialized in the order the class declares them, so searchMode_ must stay declared
// before uin_ and focusIndex_: it tests uin before the move and decides both. In search mode uin_
// is null and must not be dereferenced.
UserInfoWindow::UserInfoWindow(IChainHost* engine, s_ptr<std::u16string> uin)
    : engine_(engine),
      searchMode_(IsEmptyText(uin)),
      uin_(searchMode_ ? nullptr : std::move(uin)),
      focusIndex_(searchMode_ ? kUinBox : kNickBox) {}

// OnDestroy does both steps too. Each one clears its own mark, so the second run does nothing, and
// an object that goes without OnDestroy is still taken out.
UserInfoWindow::~UserInfoWindow() {
    LeaveChain();
    Unregister();
}

t_ptr<UserInfoWindow> UserInfoWindow::OpenInfo(IChainHost* engine, const std::u16string& uin) {
    auto window = make_t<UserInfoWindow>(engine, make_s<std::u16string>(uin));
    WindowCreateInfo info;
    info.className = kClassName;
    info.title = window->SearchMode() ? std::u16string(u"user info") : uin + u" info";
    info.style = WS_VISIBLE;
    if (!window->Create(info)) {
        return nullptr;
    }
    SetForegroundWindow(window->GetHandle());
    return window;
}

t_ptr<UserInfoWindow> UserInfoWindow::OpenSearch(IChainHost* engine) {
    return OpenInfo(engine, std::u16string());
}

int UserInfoWindow::GetMenuBarId() {
    return IDR_USERINFO_MENUBAR;
}

HMENU UserInfoWindow::GroupMenu() const {
    return menuPopup_ ? vastren::GetSubMenu(menuPopup_, kGroupMenuPosition) : HMENU();
}

// Runs before the boxes exist, so it only prepares what they and the first request need: fonts,
// event registration and the request handler. A failing base class ends creation before anything
// is acquired here.
LRESULT UserInfoWindow::OnCreate(const CREATESTRUCT* createData) {
    if (WindowBase::OnCreate(createData) != 0) {
        return -1;
    }
    background_ = CreateSolidBrush(kBackground);
    fieldFont_ = CreateFont(kFieldFontHeight, FW_NORMAL);
    notesFont_ = CreateFont(12, FW_NORMAL);
    if (WindowSystem* system = WindowSystem::Current()) {
        system->backend().OverrideBackKey(GetMenuBar());
    }
    RegisterUIHandler(this);
    registered_ = true;
    if (engine_) {
        auto handler = std::make_unique<SHUserInfo>(engine_);
        // The plain pointer is taken before the move hands ownership to the engine. It is used to
        // send requests and, in LeaveChain, to name the handler to remove.
        handler_ = handler.get();
        engine_->AdoptHandler(std::move(handler));
    }
    return 0;
}

// The order matters. The boxes must exist before they are filled and focused, and menuPopup_ must
// be set before the last three calls, which all work on it.
void UserInfoWindow::OnCreated() {
    CreateBoxes();
    if (!searchMode_) {
        FillFromContact();
        RequestInformation();
    }
    FocusBox(focusIndex_);
    menuPopup_ = vastren::GetSubMenu(GetMenu(), 1);
    SetModeLabels();
    BuildGroupMenu();
    GrayUnlessOnline(Online());
}

void UserInfoWindow::CreateBoxes() {
    for (int32_t i = 0; i < kBoxCount; ++i) {
        DWORD style = kBoxes[i].style;
        // In info mode the UIN identifies the contact shown, so it cannot be edited; in search
        // mode it is the input.
        if (i == kUinBox && !searchMode_) {
            style |= ES_READONLY;
        }
        boxes_[i] = TextBoxWindow::CreateChild(GetHandle(), style, kBoxes[i].bounds);
        // A box that could not be made stays null and the window opens without it, which is why
        // code using boxes_ tests the entry first.
        if (!boxes_[i]) {
            continue;
        }
        SetWindowFont(boxes_[i]->GetHandle(), i == kNotesBox ? notesFont_ : fieldFont_);
        if (style & ES_READONLY) {
            SendMessage(boxes_[i]->GetHandle(), EM_SETREADONLY, 1, 0);
        }
    }
}

void UserInfoWindow::FillFromContact() {
    if (boxes_[kUinBox]) {
        boxes_[kUinBox]->SetText(*uin_);
    }
    // The UIN is already shown at this point, so a user who is not in the list still gets a
    // window, with the nick left for the server's reply.
    const t_ptr<ContactList> list = List();
    const t_ptr<Buddy> contact = list ? list->FindContact(*uin_) : nullptr;
    if (!contact) {
        return;
    }
    // Holds only until a request goes out: RequestInformation resets the flag and the basic reply
    // sets it again.
    authorizationFree_ = !contact->AwaitingAuthorization();
    const s_ptr<std::u16string> nick = contact->Name();
    if (!IsEmptyText(nick) && boxes_[kNickBox]) {
        boxes_[kNickBox]->SetText(*nick);
    }
}

void UserInfoWindow::SetModeLabels() {
    WindowSystem* system = WindowSystem::Current();
    if (!system) {
        return;
    }
    // The button keeps the command IDM_SAVE in both modes. Save stores nothing in search mode and
    // just closes the window, hence the other label.
    system->backend().SetMenuBarButtonText(
        GetMenuBar(), IDM_SAVE,
        searchMode_ ? std::u16string(u"Close") : std::u16string(LoadResourceString(IDS_SAVE)));
    if (searchMode_) {
        SetSearchItemText(GetMenu());
    }
    SetMenuItemText(menuPopup_, kGroupMenuPosition,
                    searchMode_ ? u"Add to group" : u"Move to group");
}

// Gives each listed group a command counted from IDM_FIRST_GROUP and stores the group's id as item
// data. The group at index 2 gets command 63502, whatever its id is.
void UserInfoWindow::BuildGroupMenu() {
    const HMENU groups = GroupMenu();
    if (!groups) {
        return;
    }
    DeleteMenu(groups, IDM_INFO_GROUP_PLACEHOLDER, MF_BYCOMMAND);
    const t_ptr<ContactList> list = List();
    const t_ptr<GroupList> all = list ? list->Groups() : nullptr;
    // With kMaxGroups at 2036 the last index is 2035 and the last command 63500 + 2035 = 65535,
    // the highest a WORD can hold.
    const int32_t count = all ? std::min(all->Count(), kMaxGroups) : 0;
    if (count == 0) {
        // A new account has no group: the contact goes into a new default one.
        AppendMenu(groups, MF_STRING, IDM_FIRST_GROUP, kDefaultGroupName);
        SetMenuItemData(groups, IDM_FIRST_GROUP, MF_BYCOMMAND, 0);
    }
    for (int32_t i = 0; i < count; ++i) {
        const t_ptr<Group> group = all->At(i);
        if (!group) {
            // The skipped index leaves a gap in the commands, which does no harm because the items
            // are addressed by command and not by position.
            continue;
        }
        const UINT command = IDM_FIRST_GROUP + static_cast<UINT>(i);
        AppendMenu(groups, MF_STRING, command, Or(group->Name()));
        // Item data is wider than a group id; the cast keeps the low 16 bits, the width
        // ChooseGroup reads back.
        SetMenuItemData(groups, command, MF_BYCOMMAND,
                        static_cast<uintptr_t>(static_cast<uint16_t>(group->Id())));
    }
}

// Searching, adding and moving need the connection, so both entries follow it. Saving and
// cancelling stay available offline.
void UserInfoWindow::GrayUnlessOnline(bool online) {
    if (!menuPopup_) {
        return;
    }
    const UINT state = online ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(menuPopup_, IDM_SEARCH, MF_BYCOMMAND | state);
    // A submenu has no command of its own, so this entry is addressed by position.
    EnableMenuItem(menuPopup_, kGroupMenuPosition, MF_BYPOSITION | state);
}

void UserInfoWindow::OnDestroy() {
    // Stops a pending timer while the window handle can still be used.
    Answered();
    DeleteObject(background_);
    DeleteObject(fieldFont_);
    DeleteObject(labelFont_);
    DeleteObject(notesFont_);
    // From here on no request handler or event registration points at this window.
    LeaveChain();
    Unregister();
    if (const HWND main = FindWindow(kMainWindowClass, std::nullopt)) {
        ShowWindow(main, SW_SHOW);
        SetForegroundWindow(main);
    }
}

void UserInfoWindow::LeaveChain() {
    if (handler_ && engine_) {
        engine_->RemoveHandler(handler_);
    }
    // Null marks the handler as gone: a second call does nothing and RequestInformation sends no
    // more.
    handler_ = nullptr;
}

void UserInfoWindow::Unregister() {
    if (registered_) {
        UnregisterUIHandler(this);
        registered_ = false;
    }
}

LRESULT UserInfoWindow::OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) {
    if (!dc) {
        return 0;
    }
    FillRect(dc, client, background_);
    // The labels end a little before their boxes, in a smaller font where they would not.
    constexpr int kLabelLeft = 4;
    constexpr int kLabelGap = 3;
    if (!labelFont_) {
        // A label has 40 - 4 - 3 = 33 pixels. The font is fitted to "Nick:" and used for "UIN:" as
        // well; measuring needs a device context, so this waits for a paint.
        labelFont_ = FittedFont(dc, u"Nick:", kBoxes[kNickBox].bounds.left - kLabelLeft - kLabelGap,
                                kFieldFontHeight, FW_NORMAL);
    }
    SelectObject(dc, labelFont_);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, kLabelLeft, kBoxes[kUinBox].bounds.top, u"UIN:");
    TextOut(dc, kLabelLeft, kBoxes[kNickBox].bounds.top, u"Nick:");
    return 0;
}

LRESULT UserInfoWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFOCUS:
            // Focus given to the window itself is passed on to the box that had it last, so that
            // typing goes on there.
            FocusBox(focusIndex_);
            return 0;
        case WM_HOTKEY:
            return ForwardBackHotKey(lParam);
        default:
            return WindowBase::WindowProc(message, wParam, lParam);
    }
}

// Focus can move without FocusBox, for example by a tap on a box, so the index is read back from
// the real focus before a key is judged. When no box has the focus the old index stays.
void UserInfoWindow::SyncFocusIndex() {
    const HWND focus = GetFocus();
    for (int32_t i = 0; i < kBoxCount; ++i) {
        if (boxes_[i] && boxes_[i]->GetHandle() == focus) {
            focusIndex_ = i;
        }
    }
}

void UserInfoWindow::FocusBox(int32_t index) {
    focusIndex_ = index;
    if (boxes_[index]) {
        SetFocus(boxes_[index]->GetHandle());
    }
}

// Moves the focus between the boxes with the up and down keys. Returning 1 means the key was used
// here; 0 leaves it to the edit control.
LRESULT UserInfoWindow::OnChildKey(WPARAM key, LPARAM) {
    SyncFocusIndex();
    if (key == VK_UP) {
        if (focusIndex_ == 0) {
            return 0;
        }
        // In the notes the key moves the caret until it is on the first line.
        if (focusIndex_ == kNotesBox && boxes_[kNotesBox] && boxes_[kNotesBox]->CaretLine() != 0) {
            return 0;
        }
        FocusBox(focusIndex_ - 1);
        return 1;
    }
    // In the notes, the last box, the down key falls through to the control and moves the caret.
    if (key == VK_DOWN && focusIndex_ < kNotesBox) {
        FocusBox(focusIndex_ + 1);
        return 1;
    }
    return 0;
}

LRESULT UserInfoWindow::OnCommand(WORD notifyCode, WORD commandId, HWND) {
    // A nonzero code is a control's notification, such as a change in an edit box, and not a menu
    // or button command.
    if (notifyCode != 0) {
        return 0;
    }
    if (commandId == IDM_SAVE) {
        Save();
        return 1;
    }
    if (commandId == IDM_SEARCH) {
        RequestInformation();
        return 1;
    }
    if (commandId == IDM_INFO_CANCEL) {
        DestroyWindow(GetHandle());
        return 1;
    }
    // The group commands run to the end of the command range.
    static_assert(IDM_FIRST_GROUP + kMaxGroups == 0x10000);
    // No upper limit is tested: 63500 + 2036 is 65536, one more than a WORD can hold, so each
    // command from the first group up is in the group range.
    if (commandId >= IDM_FIRST_GROUP) {
        ChooseGroup(commandId);
        return 1;
    }
    return 0;
}

// Closes the window in both modes. In info mode it first renames the contact if it is in the list;
// an emptied nick box passes null as the name.
void UserInfoWindow::Save() {
    if (!searchMode_) {
        const std::u16string nick = BoxText(kNickBox);
        const t_ptr<ContactList> list = List();
        if (const t_ptr<Buddy> contact = list ? list->FindContact(*uin_) : nullptr) {
            // Kept in the cache at once and stored on the server item when online.
            list->RenameContact(*uin_, nick.empty() ? nullptr : make_s<std::u16string>(nick));
        }
    }
    DestroyWindow(GetHandle());
}

void UserInfoWindow::ChooseGroup(WORD commandId) {
    const t_ptr<ContactList> list = List();
    const HMENU groups = GroupMenu();
    // Tested again although the entry is grayed offline, because the connection can change after
    // the menu was opened.
    if (!list || !groups || !Online()) {
        return;
    }
    // Reading the id from the item gives the group the user saw, even if the list's order has
    // changed since the menu was built.
    const auto groupId = static_cast<uint16_t>(GetMenuItemData(groups, commandId, MF_BYCOMMAND));
    if (searchMode_) {
        const std::u16string uin = BoxText(kUinBox);
        if (uin.empty()) {
            return;
        }
        if (const t_ptr<Buddy> known = list->FindContact(uin)) {
            ShowScreenNote(known->DisplayName() + u" is already in the list");
            // The window stays open here, so another UIN can be tried.
            return;
        }
        const std::u16string nick = BoxText(kNickBox);
        // authorizationFree_ is false until a basic reply says otherwise, so a contact added
        // before any reply is passed with true as the last argument.
        list->AddNewContact(uin, nick.empty() ? nullptr : make_s<std::u16string>(nick), groupId,
                            !authorizationFree_);
        const t_ptr<Config> config = make_t<Config>();
        config->load();
        if (!config->showOffline) {
            // Until its presence arrives the new contact counts as offline, so it is not listed.
            ShowScreenNote(u"Added; offline ones are hidden");
        }
        DestroyWindow(GetHandle());
        return;
    }
    // Moving applies only to a user already in the list, and the window stays open afterwards.
    if (list->FindContact(*uin_)) {
        list->MoveContact(*uin_, groupId);
        ShowScreenNote(u"Moved to " + GetMenuString(groups, commandId, MF_BYCOMMAND));
    }
}

void UserInfoWindow::RequestInformation() {
    const t_ptr<ContactList> list = List();
    if (!handler_ || !list || !Online()) {
        return;
    }
    // A search reads the UIN box at the time of the call, so an edited UIN is used by the next
    // search.
    const std::u16string target = searchMode_ ? BoxText(kUinBox) : *uin_;
    const s_ptr<std::u16string> own = list->OwnUin();
    if (target.empty() || !own) {
        return;
    }
    // The flag, the boxes and the timer change only when the request really went out; otherwise
    // the earlier result stays on screen.
    if (handler_->RequestInformation(*own, target)) {
        authorizationFree_ = false;
        // What the boxes show belongs to the user searched before.
        if (searchMode_) {
            ClearDetails();
        }
        AwaitAnswer();
    }
}

void UserInfoWindow::ClearDetails() {
    // Starts after the UIN box, so the number being searched for stays.
    for (int32_t i = kNickBox; i < kBoxCount; ++i) {
        if (boxes_[i]) {
            boxes_[i]->SetText(u"");
        }
    }
}

void UserInfoWindow::AwaitAnswer() {
    awaitingAnswer_ = true;
    // A request sent while another waits uses the same timer id, which replaces the running timer
    // and starts the 10 seconds afresh.
    SetTimer(GetHandle(), kNoAnswerTimer, kNoAnswerMs);
}

void UserInfoWindow::Answered() {
    // One request can bring several replies. The first one stops the timer, and for the later ones
    // this does nothing.
    if (awaitingAnswer_) {
        awaitingAnswer_ = false;
        KillTimer(GetHandle(), kNoAnswerTimer);
    }
}

void UserInfoWindow::NoAnswer() {
    // The timer, going offline and a lost connection all lead here, and more than one may come for
    // the same request. Only the first writes the message, and details already received are not
    // overwritten.
    if (!awaitingAnswer_) {
        return;
    }
    Answered();
    SetLine(1, u"No answer from the server");
}

LRESULT UserInfoWindow::OnTimer(UINT_PTR timerId) {
    if (timerId != kNoAnswerTimer) {
        return 0;
    }
    NoAnswer();
    return 1;
}

void UserInfoWindow::Handle(t_ptr<Event> event) {
    // Without a window handle there are no boxes to write to, so the event is dropped.
    if (!event || !GetHandle()) {
        return;
    }
    switch (event->type()) {
        case EventBasicInfoReceived::kType:
            Answered();
            ShowBasic(*event);
            break;
        case EventMoreInfoReceived::kType:
            Answered();
            ShowMore(*event);
            break;
        case EventNotesInfoReceived::kType:
            Answered();
            ShowNotes(*event);
            break;
        case EventICQErrorReceived::kType:
            // An error ends the wait whatever its family, even when ShowError then displays
            // nothing.
            Answered();
            ShowError(*event);
            break;
        case EventOnline::kType:
            // Coming online only enables the entries; the user has to start the request.
            GrayUnlessOnline(true);
            break;
        case EventOffline::kType:
            GrayUnlessOnline(false);
            NoAnswer();
            break;
        case EventDisconnectedBOS::kType:
        case EventNetworkDisconnected::kType:
            NoAnswer();
            break;
        default:
            break;
    }
}

void UserInfoWindow::SetLine(int32_t line, const std::u16string& text) {
    const int32_t index = kFirstLine + line - 1;
    if (boxes_[index]) {
        boxes_[index]->SetText(text);
    }
}

void UserInfoWindow::ShowBasic(const Event& event) {
    const auto& basic = event.As<EventBasicInfoReceived>();
    if (!basic.ok()) {
        // A search that failed must not leave a name for Add to group.
        if (searchMode_) {
            ClearDetails();
        }
        // In info mode a failed reply leaves the boxes as they were, with the local nick.
        return;
    }
    const BasicUserInfo& info = basic.info();
    // In info mode the box holds the local nick, which an empty server nick would erase
    // on Save.
    if (boxes_[kNickBox] && (searchMode_ || !IsEmptyText(info.nick))) {
        boxes_[kNickBox]->SetText(Or(info.nick));
    }
    SetLine(1, Joined(info.firstName, info.lastName));
    SetLine(2, Or(info.email));
    SetLine(3, Joined(info.city, info.state));
    SetLine(4, Joined(info.cellularPhone, info.phone));
    // Nonzero means the user can be added without authorization; ChooseGroup passes the opposite
    // to the contact list.
    authorizationFree_ = info.authorization != 0;
}

void UserInfoWindow::ShowMore(const Event& event) {
    const auto& more = event.As<EventMoreInfoReceived>();
    if (!more.ok()) {
        return;
    }
    const MoreUserInfo& info = more.info();
    // Age 0 is what the server sends when the age is not given.
    SetLine(5, Joined(Or(info.gender), info.age != 0 ? *IntToWide(info.age) : std::u16string()));
    SetLine(6, BirthDate(info));
}

void UserInfoWindow::ShowNotes(const Event& event) {
    const auto& notes = event.As<EventNotesInfoReceived>();
    // A failed reply keeps the present notes, while a good one without text empties the box.
    if (notes.ok() && boxes_[kNotesBox]) {
        boxes_[kNotesBox]->SetText(Or(notes.notes()));
    }
}

void UserInfoWindow::ShowError(const Event& event) {
    const auto& error = event.As<EventICQErrorReceived>();
    // Other errors are not shown by this window.
    if (error.family() == kIcqExtensionFamily && error.subtype() == kIcqExtensionError) {
        MessageBox(GetHandle(), Or(error.text()), u"ICQ error", MB_OK);
    }
}

bool UserInfoWindow::Online() const {
    // The state is a set of bits, so only the online bit is tested. Without an engine the window
    // counts as offline.
    return engine_ && (engine_->GetState() & kStateOnline) != 0;
}

t_ptr<ContactList> UserInfoWindow::List() const {
    // Null without an engine, so callers must test the result before using it.
    return engine_ ? ContactListOf(*engine_) : nullptr;
}

std::u16string UserInfoWindow::BoxText(int32_t index) const {
    // A box that was never made reads as empty, the same as one left blank.
    return boxes_[index] ? boxes_[index]->Text() : std::u16string();
}

}  // namespace vastren
