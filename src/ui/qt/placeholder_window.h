// The top-level window shown until the main window exists: the program's name and the
// main window's soft keys; "Quit" ends the program.
#pragma once

#include "ui/qt/gdi.h"
#include "winsys/window_base.h"

namespace vastren {

class PlaceholderWindow : public WindowBase {
public:
    static constexpr const char16_t* kClassName = u"VastrenPlaceholder";
    // Creates and shows the window; null when it could not be made.
    static HWND Open();

    int GetMenuBarId() override;

protected:
    void OnCreated() override;
    LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) override;
    LRESULT OnCommand(WORD notifyCode, WORD commandId, HWND control) override;

private:
    HFONT font_;
    HBRUSH background_;
};

}  // namespace vastren
