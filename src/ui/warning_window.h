// The notice window: the contact list's notice in dark red, word-wrapped. OK returns to
// the main window; Hide also clears the notice, which takes its row out of the list.
#pragma once

#include <string>
#include <vector>

#include "ui/qt/gdi.h"
#include "winsys/window_base.h"

namespace vastren {

class MainWnd;

class WarningWindow : public WindowBase {
public:
    static constexpr const char16_t* kClassName = u"VastrenWarningWindow";

    explicit WarningWindow(MainWnd* main) : main_(main) {}

    // Creates and shows the window in front; null when it cannot be made.
    static t_ptr<WarningWindow> Open(MainWnd* main);

    int GetMenuBarId() override;

protected:
    void OnCreated() override;
    void OnDestroy() override;
    LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) override;
    LRESULT OnCommand(WORD notifyCode, WORD commandId, HWND control) override;

private:
    void ReturnToMain();

    MainWnd* const main_;  // outlives every window it opens
    HBRUSH background_;
};

// Cuts text into lines no wider than width: words separated by blanks, a word too long
// for a line cut between characters. Measured with the font selected into dc.
std::vector<std::u16string> WrapText(HDC dc, std::u16string_view text, int width);

}  // namespace vastren
