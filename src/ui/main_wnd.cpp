/*
 * Connects the user's commands with the engine: menu choices and keys become calls on the contact
 * list or events posted to the engine, and engine events come back through Handle as status texts,
 * notes and repaints. The contact list is fetched anew through Contacts() for each action, because
 * a changed account brings a fresh one. Lookups in it hold its lock, which is released before a
 * window or dialog opens. OnCreated registers for events and installs the chat window factory;
 * OnDestroy and the destructor undo both. Popups are refilled as they open, and each group item
 * carries its group's id as item data.
 */
#include "ui/main_wnd.h"

#include <algorithm>

#include "config/config.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "contacts/status.h"
#include "foundation/text.h"
#include "protocol/family04.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "session/session_wiring.h"
#include "session/sh_login.h"
#include "session/sh_online_contact_list_handler.h"
#include "ui/about_wnd.h"
#include "ui/account_dialog.h"
#include "ui/chat_window_factory.h"
#include "ui/group_name_dialog.h"
#include "ui/qt/controls.h"
#include "ui/qt/menus.h"
#include "ui/qt/notify.h"
#include "ui/ui_config_dialog.h"
#include "ui/user_info_window.h"
#include "ui/warning_window.h"

namespace vastren {

namespace {

namespace cmd = resources::cmd;

constexpr COLORREF kBackground = RGB(235, 245, 255);
// Quit cuts the caption to this many UTF-16 units before it becomes the title of the question.
constexpr size_t kMaxCaptionLength = 119;

// The desired status of each status command.
int32_t StatusOfCommand(WORD command) {
    switch (command) {
        case cmd::kStatusOnline:
            return kStatusOnline;
        case cmd::kStatusAway:
            return kStatusAway;
        case cmd::kStatusNotAvailable:
            return kStatusNotAvailable;
        case cmd::kStatusOccupied:
            return kStatusOccupied;
        case cmd::kStatusDnd:
            return kStatusDoNotDisturb;
        case cmd::kStatusFreeForChat:
            return kStatusFreeForChat;
        case cmd::kStatusInvisible:
            return kStatusInvisible;
        // The Offline command has no case of its own and ends here, as does any command outside
        // the list.
        default:
            return kStatusOffline;
    }
}

// The last argument says how item is read: as a command id, or with MF_BYPOSITION as an index.
// Submenus are addressed by index here.
void Enable(HMENU menu, UINT item, bool enabled, UINT by = MF_BYCOMMAND) {
    EnableMenuItem(menu, item, by | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

ClientCoreOptions DefaultEngineOptions(std::shared_ptr<INotifier> notifier) {
    ClientCoreOptions options;
    SessionOptions session;
    session.onlineHandler = MakeOnlineContactListHandler;
    session.notifier = std::move(notifier);
    // The session is moved into this call, so the online handler and the notifier must be set
    // before it.
    AddSessionHandlers(options, std::move(session));
    return options;
}

// The factory keeps a plain pointer to the engine. engine_ is declared before chatWindows_, so it
// is built first and destroyed after it; swapping the two members would break this.
MainWnd::MainWnd(ClientCoreOptions options)
    : engine_(std::make_unique<ClientCore>(std::move(options))),
      chatWindows_(std::make_unique<ChatWindowFactory>(engine_.get())) {}

MainWnd::~MainWnd() {
    // Covers a window that goes without OnDestroy having run. The engine still exists in the
    // destructor body, so the contact list can be reached to drop its pointer to the factory;
    // registered_ prevents a second unregistration.
    InstallChatWindows(false);
    if (registered_) {
        UnregisterUIHandler(this);
    }
}

t_ptr<MainWnd> MainWnd::CreateMain(ClientCoreOptions options) {
    auto window = make_t<MainWnd>(std::move(options));
    WindowCreateInfo info;
    info.className = kClassName;
    info.title = kTitle;
    // Keeps the background fill in OnDraw from painting over the list, which is a child window.
    info.style = WS_CLIPCHILDREN;
    if (!window->Create(info)) {
        return nullptr;
    }
    return window;
}

int MainWnd::GetMenuBarId() {
    return resources::kMainBarId;
}

LRESULT MainWnd::OnCreate(const CREATESTRUCT* createData) {
    // Assigned directly, not through SetStatus, since there is nothing painted yet to invalidate.
    status_ = u"Disconnected";
    return WindowBase::OnCreate(createData);
}

void MainWnd::OnCreated() {
    statusFont_ = CreateFont(kStatusFontHeight, FW_NORMAL);
    // Made here rather than at the first paint, so painting changes nothing.
    background_ = CreateSolidBrush(kBackground);
    // Until this point list_ is null, which is why the size, key and selection code tests it
    // first.
    list_ = make_t<MainList>(engine_.get());
    if (const HWND view = list_->CreateIn(GetHandle())) {
        ShowWindow(view, SW_SHOW);
    }
    RegisterUIHandler(this);
    registered_ = true;
    InstallChatWindows(true);
    // The popups are nested: the second entry of the menu bar holds the User and Groups popups.
    // WindowProc compares the stored handles with the popup about to open, so they must be taken
    // before the first menu message can match.
    menuPopup_ = vastren::GetSubMenu(GetMenu(), 1);
    userPopup_ = vastren::GetSubMenu(menuPopup_, 0);
    groupsPopup_ = vastren::GetSubMenu(menuPopup_, kGroupsPosition);
    RebuildGroupMenu();
}

// Clearing registered_ here tells the destructor that the unregistration is done.
void MainWnd::OnDestroy() {
    InstallChatWindows(false);
    // A destroyed window must not be handed further events.
    if (registered_) {
        UnregisterUIHandler(this);
        registered_ = false;
    }
}

HMENU MainWnd::GroupPopup() const {
    return vastren::GetSubMenu(userPopup_, kMoveToGroupPosition);
}

// The new size is ignored: the list keeps its fixed 176 x 170 at the top left, and the status line
// takes the bottom of whatever the client area is.
LRESULT MainWnd::OnSize(UINT, int, int) {
    if (list_) {
        MoveWindow(list_->GetHandle(), 0, 0, MainList::kWidth, MainList::kHeight);
    }
    return 0;
}

LRESULT MainWnd::OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) {
    FillRect(dc, client, background_);
    SelectObject(dc, statusFont_);
    // Gives the cells behind the letters the same colour as the fill, so the text shows no box.
    SetBkColor(dc, kBackground);
    if (!status_.empty()) {
        SIZE size;
        GetTextExtentPoint32(dc, status_, size);
        // Centred in the width: text 100 wide in a client area of 176 starts at (176 - 100) / 2 =
        // 38. Text wider than the area gets a negative start and loses both ends: 200 wide starts
        // at -12.
        TextOut(dc, (client.width() - size.cx) / 2, client.bottom - kStatusFontHeight, status_);
    }
    return 1;
}

// Return and Right act on the selection here; other keys are passed on to the list, which queues
// Up and Down for its next paint.
LRESULT MainWnd::OnKeyDown(WPARAM key, LPARAM keyData) {
    if (key == VK_RETURN || key == VK_RIGHT) {
        OpenSelection();
        return 1;
    }
    return list_ ? list_->OnKeyDown(key, keyData) : 0;
}

LRESULT MainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // This message comes before the popup is shown, so its items can still be brought up to date.
    // The null test keeps a popup that was not found from matching a null parameter.
    if (message == WM_INITMENUPOPUP && userPopup_ && ParamToMenu(wParam) == userPopup_) {
        PrepareUserMenu();
        return 0;
    }
    if (message == WM_INITMENUPOPUP && groupsPopup_ && ParamToMenu(wParam) == groupsPopup_) {
        PrepareGroupsMenu();
        return 0;
    }
    return WindowBase::WindowProc(message, wParam, lParam);
}

bool MainWnd::Online() {
    // The state is a set of flags, so one bit is tested rather than the whole value compared.
    return (engine_->GetState() & kStateOnline) != 0;
}

t_ptr<ContactList> MainWnd::Contacts() {
    return ContactListOf(*engine_);
}

t_ptr<Buddy> MainWnd::SelectedContact() {
    const s_ptr<std::u16string> key = list_ ? list_->Selection() : nullptr;
    const t_ptr<ContactList> contacts = Contacts();
    // The order of the tests matters: without a list the key is null too, and the first test ends
    // the condition before list_ is used.
    if (IsEmptyText(key) || list_->IsNoticeKey(key) || !contacts) {
        return nullptr;
    }
    // The lock covers the lookup only; callers use the returned contact without it.
    const auto guard = contacts->Lock();
    return contacts->FindContact(*key);
}

void MainWnd::SetStatus(std::u16string text) {
    // An unchanged text causes no repaint. The repaint needs no erasing, as OnDraw fills the whole
    // client area.
    if (text != status_) {
        status_ = std::move(text);
        InvalidateRect(GetHandle(), false);
    }
}

LRESULT MainWnd::OnCommand(WORD notifyCode, WORD commandId, HWND) {
    // Menu choices carry notify code 0; other codes are left unhandled.
    if (notifyCode != 0) {
        return 0;
    }
    // The range tests rely on each family of commands having consecutive ids. Group commands above
    // kLastSelectableGroup match no range and are not handled, although RebuildGroupMenu may list
    // them.
    if (commandId >= cmd::kStatusOnline && commandId <= cmd::kStatusOffline) {
        ChooseStatus(StatusOfCommand(commandId));
        return 1;
    }
    if (commandId >= cmd::kFirstGroup && commandId <= cmd::kLastSelectableGroup) {
        MoveSelectedToGroup(commandId);
        return 1;
    }
    if (commandId >= cmd::kFirstRenameGroup && commandId <= cmd::kLastRenameGroup) {
        RenameGroup(commandId);
        return 1;
    }
    if (commandId >= cmd::kFirstDeleteGroup && commandId <= cmd::kLastDeleteGroup) {
        DeleteGroup(commandId);
        return 1;
    }
    // Looked up once for the cases below. Each case tests its own conditions again instead of
    // relying on greyed items, since the connection or the selection may have changed after the
    // menu was prepared.
    const t_ptr<Buddy> contact = SelectedContact();
    const t_ptr<ContactList> contacts = Contacts();
    switch (commandId) {
        case cmd::kQuit:
            Quit();
            return 1;
        case cmd::kChat:
            OpenSelection();
            return 1;
        case cmd::kInfo:
            if (const s_ptr<std::u16string> key = list_ ? list_->Selection() : nullptr;
                !IsEmptyText(key) && !list_->IsNoticeKey(key)) {
                // Works from the selected UIN, not from the contact, so it also serves a key that
                // FindContact no longer finds.
                OpenUserInfo(*key, false);
            }
            return 1;
        case cmd::kRequestAuth:
            if (Online() && contact && contacts) {
                contacts->RequestAuthorization(contact->UinText());
            }
            return 1;
        case cmd::kAuthorize:
            if (Online() && contact && contacts && contact->AuthRequested()) {
                contacts->GrantAuthorization(contact->UinText());
                contact->SetAuthRequested(false);
                // The flag is cleared before the event is posted, so the repaint that Handle
                // requests for it finds the new state.
                engine_->Post(make_t<EventContactListUpdated>());
            }
            return 1;
        case cmd::kDelete:
            if (Online() && contact && contacts) {
                DeleteSelected(contact);
            }
            return 1;
        case cmd::kRepairHistory:
            // Repair is offered only while offline, the same condition PrepareUserMenu uses for
            // the item.
            if (!Online() && contact) {
                RepairHistory(contact);
            }
            return 1;
        case cmd::kFindUser:
            OpenUserInfo(u"", true);
            return 1;
        case cmd::kNewGroup:
            NewGroup();
            return 1;
        case cmd::kAccount:
            RunAccountDialog();
            return 1;
        case cmd::kInterface:
            RunSettingsDialog();
            return 1;
        case cmd::kAbout:
            AboutWnd::Open(this);
            return 1;
        default:
            return 0;
    }
}

// The wish is always posted to the engine; only the status line differs. Going offline during a
// reconnect wait ends the wait and shows the text here. Without a wait, or when a status is chosen
// before being online, the line is left to the connection events.
void MainWnd::ChooseStatus(int32_t status) {
    engine_->Post(make_t<EventUserChangedDesiredStatus>(status));
    if (status == kStatusOffline) {
        if (reconnectSeconds_ != 0) {
            StopReconnectCountdown();
            SetStatus(u"Offline");
        }
    } else if (Online()) {
        // Online already: the new status goes out at once, and the line shows it.
        SetStatus(StatusName(status));
    }
}

void MainWnd::DeleteSelected(const t_ptr<Buddy>& contact) {
    // One key press too many must not lose a contact.
    const std::u16string question = u"Delete " + contact->DisplayName() + u"?";
    if (MessageBox(GetHandle(), question, kTitle, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) {
        return;
    }
    // Both are tested again because the connection may have dropped while the question was open.
    if (const t_ptr<ContactList> contacts = Contacts(); contacts && Online()) {
        contacts->DeleteContact(contact->UinText());
    }
}

LRESULT MainWnd::OnTimer(UINT_PTR timerId) {
    if (timerId != kReconnectTimer) {
        return WindowBase::OnTimer(timerId);
    }
    if (reconnectSeconds_ == 0) {
        return 0;  // a tick already on its way when the wait ended
    }
    // From 3 the ticks show 2, then 1, and the third ends the wait with the connecting text. The
    // timer only drives the display; it starts no connection attempt.
    if (reconnectSeconds_ > 1) {
        --reconnectSeconds_;
        ShowReconnectCountdown();
    } else {
        StopReconnectCountdown();
        SetStatus(u"Connecting...");
    }
    return 0;
}

void MainWnd::StartReconnectCountdown(uint32_t delayMs) {
    // Rounded up to whole seconds: 2500 ms gives (2500 + 999) / 1000 = 3. A delay of 0 would give
    // 0, which means no wait, so it is raised to 1.
    reconnectSeconds_ = std::max<uint32_t>(1, (delayMs + 999) / 1000);
    SetTimer(GetHandle(), kReconnectTimer, 1000);
    ShowReconnectCountdown();
}

void MainWnd::StopReconnectCountdown() {
    // With no wait running this does nothing, so callers need not check first. Setting the count
    // to 0 also makes OnTimer drop a tick that was already queued when the timer was killed.
    if (reconnectSeconds_ != 0) {
        reconnectSeconds_ = 0;
        KillTimer(GetHandle(), kReconnectTimer);
    }
}

void MainWnd::ShowReconnectCountdown() {
    SetStatus(u"Reconnecting in " + *IntToWide(static_cast<int32_t>(reconnectSeconds_)) + u" s");
}

void MainWnd::Quit() {
    std::u16string caption = GetWindowText(GetHandle());
    if (caption.size() > kMaxCaptionLength) {
        caption.resize(kMaxCaptionLength);
    }
    if (MessageBox(GetHandle(), u"Quit?", caption, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) {
        return;
    }
    // The factory is taken out before the engine shuts down, so the contact list has none to open
    // windows with meanwhile. Destroying the window then runs OnDestroy, and the quit message ends
    // the message loop.
    InstallChatWindows(false);
    engine_->Shutdown();
    DestroyWindow(GetHandle());
    PostQuitMessage(0);
}

void MainWnd::OpenSelection() {
    const s_ptr<std::u16string> key = list_ ? list_->Selection() : nullptr;
    const t_ptr<ContactList> contacts = Contacts();
    if (IsEmptyText(key) || !contacts) {
        return;
    }
    // The notice row is no contact: it opens the warning window, and only while the list has a
    // notice text.
    if (list_->IsNoticeKey(key)) {
        if (!IsEmptyText(contacts->Notice())) {
            WarningWindow::Open(this);
        }
        return;
    }
    t_ptr<Buddy> contact;
    {
        // The inner block ends the lock before OpenChatWindow is called; the contact found is kept
        // beyond it.
        const auto guard = contacts->Lock();
        contact = contacts->FindContact(*key);
    }
    if (contact) {
        contacts->OpenChatWindow(contact);
    }
}

// For a search the uin is ignored, and the menu passes an empty one.
void MainWnd::OpenUserInfo(const std::u16string& uin, bool search) {
    if (search) {
        UserInfoWindow::OpenSearch(engine_.get());
    } else {
        UserInfoWindow::OpenInfo(engine_.get(), uin);
    }
}

// Acts on the list the engine has at this moment and does nothing without one. The list gets a
// plain pointer, so null must be passed before chatWindows_ is destroyed.
void MainWnd::InstallChatWindows(bool install) {
    if (const t_ptr<ContactList> contacts = Contacts()) {
        contacts->SetChatWindowFactory(install ? chatWindows_.get() : nullptr);
    }
}

void MainWnd::RepairHistory(const t_ptr<Buddy>& contact) {
    // check reports through onCheckHistoryMessage, which appends to this text, so lines from an
    // earlier run must go first. A successful check without lines means nothing was wrong, one
    // with lines means repairs were made. A failed check or a contact without a history ends in
    // the last message.
    historyReport_.clear();
    const t_ptr<History> history = contact->GetHistory();
    const bool checked = history && history->check(this);
    if (checked && historyReport_.empty()) {
        MessageBox(nullptr, u"History is ok", contact->UinText(), MB_OK);
    } else if (checked) {
        MessageBox(nullptr, historyReport_, u"Repaired", MB_OK);
    } else {
        MessageBox(nullptr, historyReport_, u"Can't repair history", MB_OK);
    }
}

void MainWnd::onCheckHistoryMessage(const std::u16string& text) {
    historyReport_ += text;
    historyReport_ += u"\r\n";
}

// The command only tells which item was chosen; the group's id is the item data that FillGroups
// stored. The name in the note is the item's own text, which saves a second lookup in the group
// list.
void MainWnd::MoveSelectedToGroup(UINT command) {
    const t_ptr<Buddy> contact = SelectedContact();
    const t_ptr<ContactList> contacts = Contacts();
    if (!contact || !contacts || !Online()) {
        return;
    }
    // Data 0: the list has no group yet and the move makes the default one.
    const auto groupId = static_cast<uint16_t>(GetMenuItemData(GroupPopup(), command));
    contacts->MoveContact(contact->UinText(), groupId);
    ShowScreenNote(u"Moved to " + GetMenuString(GroupPopup(), command, MF_BYCOMMAND));
}

void MainWnd::NewGroup() {
    const t_ptr<ContactList> contacts = Contacts();
    if (!contacts || !Online()) {
        return;
    }
    GroupNameDialog dialog;
    if (dialog.DoModal() == 1) {
        contacts->CreateGroup(dialog.Name());
    }
}

// Id and name are copied under the lock, so the callers can run their dialogs with neither the
// lock nor the group object. The result is empty when offline, or when the group has gone since
// the submenu was filled; a group without a name gives an empty one.
std::optional<MainWnd::ChosenGroup> MainWnd::GroupOfCommand(UINT command, int position) {
    const t_ptr<ContactList> contacts = Contacts();
    const HMENU popup = vastren::GetSubMenu(groupsPopup_, position);
    if (!contacts || !popup || !Online()) {
        return std::nullopt;
    }
    // The cast back to a signed 16-bit id undoes the unsigned one FillGroups stored.
    const auto groupId = static_cast<int16_t>(GetMenuItemData(popup, command));
    const auto guard = contacts->Lock();
    const t_ptr<Group> group = contacts->Groups()->FindById(groupId);
    if (!group) {
        return std::nullopt;
    }
    return ChosenGroup{groupId, group->Name() ? *group->Name() : std::u16string()};
}

void MainWnd::RenameGroup(UINT command) {
    const std::optional<ChosenGroup> group = GroupOfCommand(command, kRenameGroupPosition);
    if (!group) {
        return;
    }
    GroupNameDialog dialog(group->name);
    if (dialog.DoModal() == 1) {
        Contacts()->RenameGroup(group->id, dialog.Name());
    }
}

void MainWnd::DeleteGroup(UINT command) {
    const std::optional<ChosenGroup> group = GroupOfCommand(command, kDeleteGroupPosition);
    // Emptiness is tested here as well as when the menu was prepared, since a contact may have
    // come into the group in between.
    if (!group || !Contacts()->GroupIsEmpty(group->id)) {
        return;
    }
    if (MessageBox(GetHandle(), u"Delete group " + group->name + u"?", u"Delete group",
                   MB_ICONQUESTION | MB_OKCANCEL) == IDOK) {
        Contacts()->DeleteGroup(group->id);
    }
}

void MainWnd::RunAccountDialog() {
    AccountDialog dialog;
    if (dialog.DoModal() == 1) {
        // The same event comes back to Handle, which installs the factory in the new account's
        // list and refills the group menu.
        engine_->Post(make_t<EventAccountChanged>());
    }
}

void MainWnd::RunSettingsDialog() {
    UIConfigDialog dialog;
    if (dialog.DoModal() == 1) {
        engine_->Post(make_t<EventConfigChanged>());
    }
}

void MainWnd::PrepareUserMenu() {
    const HMENU menu = userPopup_;
    // All of these are greyed first and then enabled as the situation allows, so nothing stays
    // enabled from an earlier opening.
    for (const UINT item : {cmd::kChat, cmd::kInfo, cmd::kRequestAuth, cmd::kAuthorize,
                            cmd::kDelete, cmd::kRepairHistory}) {
        Enable(menu, item, false);
    }
    Enable(menu, kMoveToGroupPosition, false, MF_BYPOSITION);
    // The groups may have come with the server list since the last time.
    RebuildGroupMenu();
    const bool online = Online();
    Enable(menu, cmd::kFindUser, online);

    // Chat and info need only a selected contact. Moving, deleting and the two authorization
    // commands also need the connection, while history repair needs its absence.
    if (const t_ptr<Buddy> contact = SelectedContact()) {
        const BuddyState state = contact->State();
        Enable(menu, cmd::kChat, true);
        Enable(menu, cmd::kInfo, true);
        SetMenuItemText(menu, kMoveToGroupPosition,
                        state.itemId != 0 ? u"Move to group" : u"Add to group");
        if (online) {
            Enable(menu, kMoveToGroupPosition, true, MF_BYPOSITION);
            Enable(menu, cmd::kDelete, true);
            Enable(menu, cmd::kRequestAuth, state.awaitingAuthorization);
            Enable(menu, cmd::kAuthorize, state.authRequested);
        } else {
            Enable(menu, cmd::kRepairHistory, true);
        }
    }

    // The settings are read anew at each opening, so a change of the switch counts the next time.
    // Nothing here adds the repair item again once it has been deleted.
    const t_ptr<Config> config = make_t<Config>();
    config->load();
    if (!config->debugSwitch) {
        DeleteMenu(menu, cmd::kRepairHistory, MF_BYCOMMAND);
    }
}

// FillGroups returns 0 both without a contact list and with an empty one, so either way the popup
// gets a single default item with data 0, the value MoveSelectedToGroup passes on as the group id.
void MainWnd::RebuildGroupMenu() {
    const HMENU groups = GroupPopup();
    // Groups past the selectable ones are listed but do nothing, up to where the next
    // submenu's commands begin.
    if (groups && FillGroups(groups, cmd::kFirstGroup, cmd::kFirstRenameGroup - 1) == 0) {
        // A new account has no group: its first contact goes into a new default one.
        AppendMenu(groups, MF_STRING, cmd::kFirstGroup, kDefaultGroupName);
        SetMenuItemData(groups, cmd::kFirstGroup, MF_BYCOMMAND, 0);
    }
}

int32_t MainWnd::FillGroups(HMENU popup, int first, int last) {
    // Taking position 0 until none is left removes the items whatever their commands are; the
    // numbers are given out again below.
    while (GetMenuItemCount(popup) > 0) {
        DeleteMenu(popup, 0, MF_BYPOSITION);
    }
    const t_ptr<ContactList> contacts = Contacts();
    if (!contacts) {
        return 0;
    }
    // Held for the whole loop, so the count and the indexes stay in step with the groups.
    const auto guard = contacts->Lock();
    const t_ptr<GroupList> list = contacts->Groups();
    int32_t listed = 0;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        const t_ptr<Group> group = list->At(i);
        const s_ptr<std::u16string> name = group->Name();
        // Commands follow the group order. With first 100, last 102 and five groups, the items get
        // 100, 101 and 102, the fourth group would need 103 and ends the loop, and 3 is returned.
        const auto command = static_cast<UINT>(first + i);
        if (command > static_cast<UINT>(last)) {
            break;
        }
        AppendMenu(popup, MF_STRING, command, name ? std::u16string_view(*name) : u"");
        // Stored as an unsigned 16-bit value so that a negative id is not widened with its sign:
        // -32767 is kept as 32769, and the readers' cast to int16_t makes it -32767 again.
        SetMenuItemData(popup, command, MF_BYCOMMAND, static_cast<uint16_t>(group->Id()));
        ++listed;
    }
    return listed;
}

void MainWnd::PrepareGroupsMenu() {
    const bool online = Online();
    Enable(groupsPopup_, cmd::kNewGroup, online);
    const HMENU rename = vastren::GetSubMenu(groupsPopup_, kRenameGroupPosition);
    const HMENU remove = vastren::GetSubMenu(groupsPopup_, kDeleteGroupPosition);
    // Both submenus list the same groups but use separate command ranges, so the command alone
    // tells OnCommand whether to rename or delete.
    const int32_t renamable =
        rename ? FillGroups(rename, cmd::kFirstRenameGroup, cmd::kLastRenameGroup) : 0;
    const int32_t listed =
        remove ? FillGroups(remove, cmd::kFirstDeleteGroup, cmd::kLastDeleteGroup) : 0;
    Enable(groupsPopup_, kRenameGroupPosition, online && renamable > 0, MF_BYPOSITION);
    Enable(groupsPopup_, kDeleteGroupPosition, online && listed > 0, MF_BYPOSITION);
    // Only an empty group can go.
    const t_ptr<ContactList> contacts = Contacts();
    // Item i has command kFirstDeleteGroup + i, as FillGroups numbered it. listed is 0 when the
    // submenu is missing, so remove is never null inside the loop.
    for (int32_t i = 0; contacts && i < listed; ++i) {
        const auto command = static_cast<UINT>(cmd::kFirstDeleteGroup + i);
        const auto groupId = static_cast<int16_t>(GetMenuItemData(remove, command));
        Enable(remove, command, contacts->GroupIsEmpty(groupId));
    }
}

std::u16string FirstWords(const std::u16string& text, size_t limit) {
    std::u16string words;
    for (const char16_t c : text) {
        // Replaced one for one, so the length stays the same and a CR LF pair becomes two spaces.
        words.push_back(c == u'\r' || c == u'\n' || c == u'\t' ? u' ' : c);
    }
    if (words.size() <= limit) {
        return words;
    }
    // The search starts at index limit itself, so words that fill the limit exactly are kept
    // whole. With limit 10, "hello wonderful" has its space at 5, not below 10 / 2, and gives
    // "hello" plus the ellipsis. In "abc defghijklmnop" the space at 3 is too early, so the cut is
    // at 10, after "abc defghi".
    size_t cut = words.rfind(u' ', limit);
    if (cut == std::u16string::npos || cut < limit / 2) {
        cut = limit;
    }
    // Never between the two halves of a character outside the basic plane.
    if (cut > 0 && words[cut - 1] >= 0xD800 && words[cut - 1] <= 0xDBFF) {
        --cut;
    }
    words.resize(cut);
    // The ellipsis comes on top of the limit, so a cut text may be limit + 1 units long.
    return words + u"\u2026";
}

void MainWnd::AnnounceMessage(const ICQMessage& message) {
    const t_ptr<ContactList> contacts = Contacts();
    if (!contacts || message.senderUin.empty()) {
        return;
    }
    // A sender who is not in the contact list is announced by UIN.
    std::u16string sender = message.senderUin;
    bool chatInFront = false;
    {
        const auto guard = contacts->Lock();
        if (const t_ptr<Buddy> contact = contacts->FindContact(message.senderUin)) {
            sender = contact->DisplayName();
        }
        // The chat window is found through another type, so its handle needs the cast. No open
        // chat gives null, which counts as not in front.
        const auto* chat =
            dynamic_cast<const WindowBase*>(contacts->FindChatWindow(message.senderUin));
        chatInFront = chat && chat->GetHandle() == GetForegroundWindow();
    }
    if (!chatInFront) {
        ShowScreenNote(u"Message from " + sender);
    }
    // Independent of the test above: even with the chat in front here, the desktop is told when
    // its active window is another one.
    if (!DesktopWindowActive()) {
        ShowDesktopNotification(sender, FirstWords(message.text, kNotificationWords));
    }
}

bool MainWnd::ShowConnectionEvent(const Event& event) {
    std::u16string text;
    switch (event.type()) {
        case EventNetworkConnecting::kType:
            text = u"Connecting to network...";
            break;
        case EventNetworkConnected::kType:
            text = u"Connected";
            break;
        case EventNetworkDisconnected::kType:
            text = u"Disconnected";
            break;
        case EventLoggingOn::kType:
            text = u"Logging on...";
            break;
        case EventLoginConnectionFailed::kType:
        case EventBOSConnectionFailed::kType:
            text = u"Connection failed";
            break;
        case EventOnline::kType: {
            // The status the user is in, which the login has just set.
            const int32_t desired = engine_->GetDesiredStatus();
            const std::u16string own = desired != kStatusOffline ? StatusName(desired) : u"";
            // The plain text serves when the desired status is offline or has no name.
            text = own.empty() ? u"Online" : own;
            break;
        }
        case EventStatusOnServer::kType:
            text = StatusName(event.As<EventStatusOnServer>().status());
            break;
        case EventOffline::kType:
            text = u"Offline";
            break;
        case EventRetryScheduled::kType:
            StartReconnectCountdown(event.As<EventRetryScheduled>().delayMs());
            // Returns at once, because the code after the switch would stop the countdown just
            // started.
            return true;
        default:
            return false;
    }
    // Reports of the failed attempt may come in after its retry was announced: they show
    // until the next tick of the wait. Anything else is a new attempt or its end.
    const bool failureReport = event.type() == EventOffline::kType ||
                               event.type() == EventLoginConnectionFailed::kType ||
                               event.type() == EventBOSConnectionFailed::kType ||
                               event.type() == EventNetworkDisconnected::kType;
    if (!failureReport) {
        StopReconnectCountdown();
    }
    SetStatus(std::move(text));
    return true;
}

void MainWnd::Handle(t_ptr<Event> event) {
    if (!event) {
        return;
    }
    // Connection events end here; the switch below sees only the others.
    if (ShowConnectionEvent(*event)) {
        return;
    }
    switch (event->type()) {
        case EventIncomingMessage::kType:
            if (const auto& message = event->As<EventIncomingMessage>().message()) {
                AnnounceMessage(*message);
            }
            break;
        case EventContactListUpdated::kType:
            if (list_) {
                InvalidateRect(list_->GetHandle(), false);
            }
            break;
        case EventAuthorizerConnectionRejected::kType:
            if (const t_ptr<ContactList> contacts = Contacts()) {
                const auto& refusal = event->As<EventAuthorizerConnectionRejected>();
                // The refusal becomes the list's notice, the text OpenSelection requires before it
                // opens the warning window.
                contacts->SetNotice(make_s<std::u16string>(LoginRefusalText(refusal.code())));
            }
            break;
        case EventAccountChanged::kType:
            // The engine has made a fresh list for the account by now.
            InstallChatWindows(true);
            // The items still carry group ids of the previous list as their data, so they must be
            // replaced along with it.
            RebuildGroupMenu();
            break;
        default:
            break;
    }
}

}  // namespace vastren
