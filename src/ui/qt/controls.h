// The platform controls the Qt backend provides, their messages and styles, the dialog
// helpers and message boxes. No Qt here.
//
// Control classes: "EDIT" (a text box), "SCROLLBAR", "STATIC" (a label) and "BUTTON"
// (check box or group box). A window class superclasses "EDIT" or "SCROLLBAR" through
// WindowBase::Create(info, u"EDIT"); whatever its own WindowProc leaves (returns 0 for)
// reaches the control. The text of an edit box is its window text (GetWindowText /
// SetWindowText); a change of it sends the parent WM_COMMAND with EN_CHANGE.
//
// Keys of a text box: each WM_KEYDOWN that reaches the edit control is first offered to
// the parent window's OnChildKey; a non-zero result consumes it, otherwise the text box
// handles it (arrows move the caret, VK_BACK deletes, VK_RETURN starts a line in a
// multi-line box). A class superclassing "EDIT" needs no key code of its own for this.
// Typed characters arrive as WM_CHAR, and WM_CHAR posted by a window inserts at the caret.
#pragma once

#include <string>
#include <string_view>

#include "ui/qt/gdi.h"
#include "winsys/messages.h"

namespace vastren {

// Messages.
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_REPLACESEL = 0x00C2;  // lParam: const char16_t*, NUL-terminated
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETREADONLY = 0x00CF;
// The device's input mode; there is no counterpart here, the box accepts and ignores it.
constexpr UINT EM_SETINPUTMODE = 0x00DE;
constexpr UINT SBM_SETPOS = 0x00E0;  // wParam position, lParam redraw; returns previous
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;  // wParam min, lParam max
constexpr UINT SBM_GETRANGE = 0x00E3;  // wParam int* min, lParam int* max
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

// Edit styles (ES_MULTILINE and ES_AUTOVSCROLL are in messages.h).
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;
// Button styles.
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_TYPEMASK = 0x000F;

// Sets the font a control draws its text in (edit, label, button); the caller keeps
// the font. Windows of other classes get WM_SETFONT and may ignore it.
void SetWindowFont(HWND window, const HFONT& font);

// Control ids: dialogs give their controls the template's ids; windows may set them.
void SetDlgCtrlID(HWND control, int id);
int GetDlgCtrlID(HWND control);
HWND GetDlgItem(HWND dialog, int id);
std::u16string GetDlgItemText(HWND dialog, int id);
bool SetDlgItemText(HWND dialog, int id, std::u16string_view text);
bool CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Message boxes: shown over the phone screen with the caption in the title bar and the
// buttons on the soft keys (left: OK or Yes, right: Cancel or No). Runs until answered;
// window messages go on meanwhile.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// 0 when no Qt backend is installed.
int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

}  // namespace vastren
