/*
 * Shows a fixed page of text and hands the foreground back to the main window on leaving. Open
 * makes the object and its window, OnCreated prepares the brush and the fixed-size fonts, and
 * OnDraw adds the title font, since fitting it needs a device context and the client width.
 * OnDestroy releases all of them.
 */
#include "ui/about_wnd.h"

#include <string>

#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/fitted_font.h"
#include "ui/main_wnd.h"
#include "ui/top_level_window.h"

namespace vastren {

namespace {

constexpr COLORREF kBackground = RGB(235, 245, 255);
constexpr COLORREF kText = RGB(0, 80, 180);
constexpr int kMargin = 10;
constexpr int kTitleHeight = 25;
constexpr std::u16string_view kTitle = u"Vastren ICQ";

std::u16string Decimal(int value) {
    std::u16string out;
    // std::to_string yields only ASCII digits and a possible minus sign, so widening each char
    // gives valid UTF-16.
    for (const char c : std::to_string(value)) {
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

}  // namespace

std::u16string AboutWnd::VersionText() {
    return u"version " + Decimal(kVersion[0]) + u"." + Decimal(kVersion[1]) + u"." +
           Decimal(kVersion[2]);
}

t_ptr<AboutWnd> AboutWnd::Open(MainWnd* main) {
    return OpenTopLevel(make_t<AboutWnd>(main), kClassName, u"About...");
}

int AboutWnd::GetMenuBarId() {
    return resources::kDialogBarId;
}

void AboutWnd::OnCreated() {
    background_ = CreateSolidBrush(kBackground);
    middleFont_ = CreateFont(20, FW_NORMAL);
    textFont_ = CreateFont(17, FW_NORMAL);
}

void AboutWnd::OnDestroy() {
    DeleteObject(titleFont_);
    DeleteObject(middleFont_);
    DeleteObject(textFont_);
    DeleteObject(background_);
}

LRESULT AboutWnd::OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) {
    FillRect(dc, client, background_);
    SetTextColor(dc, kText);
    SetBkColor(dc, kBackground);
    SetBkMode(dc, OPAQUE);
    // Smaller where the title would reach into the right margin.
    if (!titleFont_ || fittedFor_ != client.width()) {
        titleFont_ =
            FittedFont(dc, kTitle, client.width() - 2 * kMargin, kTitleHeight, FW_SEMIBOLD);
        fittedFor_ = client.width();
    }
    SelectObject(dc, titleFont_);
    TextOut(dc, kMargin, 10, kTitle);
    SelectObject(dc, textFont_);
    TextOut(dc, 10, 40, u"for Smartphone");
    TextOut(dc, 10, 60, VersionText());
    TextOut(dc, 10, 80, kWebAddress);
    return 1;
}

LRESULT AboutWnd::OnCommand(WORD notifyCode, WORD commandId, HWND) {
    if (notifyCode != 0 ||
        (commandId != resources::cmd::kOk && commandId != resources::cmd::kCancel)) {
        return 0;
    }
    // The main window is raised while this one still exists; after DestroyWindow there is nothing
    // left here to switch from.
    if (main_) {
        ShowWindow(main_->GetHandle(), SW_SHOW);
        SetForegroundWindow(main_->GetHandle());
    }
    DestroyWindow(GetHandle());
    return 1;
}

}  // namespace vastren
