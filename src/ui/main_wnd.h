// The main window: the contact list with a one-line connection status below it. It owns
// the engine for the life of the process, offers every user command through its
// soft-key menu and turns engine events into status texts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "contacts/notifier.h"
#include "engine/client_core.h"
#include "engine/ui_dispatcher.h"
#include "history/history.h"
#include "ui/main_list.h"
#include "ui/qt/gdi.h"
#include "winsys/window_base.h"

namespace vastren {

// The engine of the running program: the session handlers, with the online handler, and
// a contact list that announces new messages through the notifier (none when null).
ClientCoreOptions DefaultEngineOptions(std::shared_ptr<INotifier> notifier = {});

class ChatWindowFactory;
class ICQMessage;

// The start of a message for a notification: line breaks as spaces, cut after at most
// limit characters at a space where one is near, with an ellipsis when cut.
std::u16string FirstWords(const std::u16string& text, size_t limit);

class MainWnd : public WindowBase, public IUIHandler, public ICheckHistoryMessageHandler {
public:
    static constexpr const char16_t* kClassName = u"VastrenMainWnd";
    static constexpr const char16_t* kTitle = u"Vastren";
    // Positions in the "User" popup.
    static constexpr int kMoveToGroupPosition = 2;
    // Positions in the "Menu" popup and in its "Groups" popup.
    static constexpr int kGroupsPosition = 3;
    static constexpr int kRenameGroupPosition = 1;
    static constexpr int kDeleteGroupPosition = 2;
    // Rows of the status line below the list.
    static constexpr int kStatusFontHeight = 12;
    // Counts down the wait before the next connection attempt, once a second.
    static constexpr UINT_PTR kReconnectTimer = 1;
    // Characters of a message a desktop notification shows.
    static constexpr size_t kNotificationWords = 80;

    explicit MainWnd(ClientCoreOptions options = DefaultEngineOptions());
    ~MainWnd() override;

    // Creates the main window (not yet shown); null when it cannot be made.
    static t_ptr<MainWnd> CreateMain(ClientCoreOptions options = DefaultEngineOptions());

    ClientCore& Engine() { return *engine_; }
    MainList* List() const { return list_.get(); }
    const std::u16string& StatusText() const { return status_; }
    HMENU UserPopup() const { return userPopup_; }
    HMENU GroupPopup() const;
    HMENU GroupsPopup() const { return groupsPopup_; }

    int GetMenuBarId() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // IUIHandler
    void Handle(t_ptr<Event> event) override;
    // ICheckHistoryMessageHandler
    void onCheckHistoryMessage(const std::u16string& text) override;

protected:
    LRESULT OnCreate(const CREATESTRUCT* createData) override;
    void OnCreated() override;
    void OnDestroy() override;
    LRESULT OnSize(UINT kind, int width, int height) override;
    LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) override;
    LRESULT OnKeyDown(WPARAM key, LPARAM keyData) override;
    LRESULT OnCommand(WORD notifyCode, WORD commandId, HWND control) override;
    LRESULT OnTimer(UINT_PTR timerId) override;

private:
    bool Online();
    t_ptr<ContactList> Contacts();
    // The contact the selection names, or null (no selection, the notice row, gone).
    t_ptr<Buddy> SelectedContact();
    void SetStatus(std::u16string text);
    // The status line for a connection event; false for other events.
    bool ShowConnectionEvent(const Event& event);
    void StartReconnectCountdown(uint32_t delayMs);
    void StopReconnectCountdown();
    void ShowReconnectCountdown();
    void ChooseStatus(int32_t status);
    void DeleteSelected(const t_ptr<Buddy>& contact);
    // A message while another window is in front names its sender in the title bar, and
    // on the desktop when the desktop window is not the active one.
    void AnnounceMessage(const ICQMessage& message);

    void Quit();
    void OpenSelection();
    void OpenUserInfo(const std::u16string& uin, bool search);
    void RepairHistory(const t_ptr<Buddy>& contact);
    void MoveSelectedToGroup(UINT command);
    void NewGroup();
    struct ChosenGroup {
        int16_t id = 0;
        std::u16string name;
    };
    // The group an item of the Rename or Delete group submenu names, when online.
    std::optional<ChosenGroup> GroupOfCommand(UINT command, int position);
    void RenameGroup(UINT command);
    void DeleteGroup(UINT command);
    void PrepareGroupsMenu();
    void RunAccountDialog();
    void RunSettingsDialog();
    void PrepareUserMenu();
    void RebuildGroupMenu();
    // Fills the popup with one item per group, commands from first up to last; returns
    // how many it listed.
    int32_t FillGroups(HMENU popup, int first, int last);
    // Lets the contact list open chat windows through this window's factory.
    void InstallChatWindows(bool install);

    std::u16string status_;
    HFONT statusFont_;
    t_ptr<MainList> list_;
    HBRUSH background_;
    HMENU menuPopup_;
    HMENU userPopup_;
    HMENU groupsPopup_;
    std::unique_ptr<ClientCore> engine_;
    // Installed in the contact list; taken out again before it goes.
    std::unique_ptr<ChatWindowFactory> chatWindows_;
    std::u16string historyReport_;
    // Whole seconds left before the next connection attempt; 0 when none is awaited.
    uint32_t reconnectSeconds_ = 0;
    bool registered_ = false;
};

}  // namespace vastren
