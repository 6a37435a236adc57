// The about window: the program's name, version and web address. OK or Cancel returns
// to the main window.
#pragma once

#include <string_view>

#include "ui/qt/gdi.h"
#include "winsys/window_base.h"

namespace vastren {

class MainWnd;

class AboutWnd : public WindowBase {
public:
    static constexpr const char16_t* kClassName = u"VastrenAboutWnd";
    // The project's own page, short enough for the line; fixed, not a setting.
    static constexpr std::u16string_view kWebAddress = u"vastren.example";
    static constexpr int kVersion[3] = {0, 3, 8};

    explicit AboutWnd(MainWnd* main) : main_(main) {}

    // Creates and shows the window in front; null when it cannot be made.
    static t_ptr<AboutWnd> Open(MainWnd* main);
    // "version 0.3.8".
    static std::u16string VersionText();

    int GetMenuBarId() override;

protected:
    void OnCreated() override;
    void OnDestroy() override;
    LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) override;
    LRESULT OnCommand(WORD notifyCode, WORD commandId, HWND control) override;

private:
    MainWnd* const main_;  // outlives every window it opens
    HBRUSH background_;
    HFONT titleFont_;   // made to fit the window's width at the first paint
    HFONT middleFont_;  // made with the others; no line uses it
    HFONT textFont_;
    int fittedFor_ = -1;
};

}  // namespace vastren
