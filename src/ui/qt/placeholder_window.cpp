/*
 * Shows one top-level window with the program's name centred on a plain fill, and ends the message
 * loop when the quit command arrives.
 */
#include "ui/qt/placeholder_window.h"

#include "resources/menus.h"
#include "resources/softkeys.h"

namespace vastren {

HWND PlaceholderWindow::Open() {
    const t_ptr<PlaceholderWindow> window = make_t<PlaceholderWindow>();
    WindowCreateInfo info;
    info.className = kClassName;
    info.title = u"Vastren";
    info.style = WS_VISIBLE | WS_CLIPCHILDREN;
    const HWND handle = window->Create(info);
    if (handle) {
        SetForegroundWindow(handle);
    }
    return handle;
}

int PlaceholderWindow::GetMenuBarId() {
    return resources::kMainBarId;
}

// The font and brush are made once here and used by each OnDraw.
void PlaceholderWindow::OnCreated() {
    font_ = CreateFont(20, FW_SEMIBOLD);
    background_ = CreateSolidBrush(RGB(235, 245, 255));
}

LRESULT PlaceholderWindow::OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) {
    FillRect(dc, client, background_);
    SelectObject(dc, font_);
    // Keeps the fill visible behind the letters.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 80, 180));
    RECT area = client;
    DrawText(dc, u"Vastren", area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return 1;
}

LRESULT PlaceholderWindow::OnCommand(WORD notifyCode, WORD commandId, HWND) {
    // The backend's RequestQuit posts this command with notify code 0, so closing the desktop
    // window can end up here as well as the soft key.
    if (notifyCode == 0 && commandId == resources::cmd::kQuit) {
        DestroyWindow(GetHandle());
        PostQuitMessage(0);
        return 1;
    }
    return 0;
}

}  // namespace vastren
