// Inside the Qt backend: the constants and small conversions its parts share. Only the
// backend's own files include this.
#pragma once

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "ui/qt/gdi.h"
#include "winsys/window_backend.h"
#include "winsys/window_system.h"

namespace vastren::backend {

inline const std::u16string kDialogClass = u"VastrenDialog";
inline const std::u16string kMenuBarClass = u"VastrenMenuBar";
inline constexpr const char* kHandleProperty = "vastrenWindow";
inline constexpr int kDefaultControlFont = 12;

// The installed window system when its backend is this one, else null.
WindowSystem* SystemOf(const IWindowBackend& backend);

QRect Scaled(const RECT& r, int scale);
HWND HandleOf(const QObject* object);
// A control's font at the screen's scale; the default control font without one.
QFont ScaledFont(const HFONT& font, int scale);
// Paints the widget's background in the client area's colour.
void FillWithBackground(QWidget& widget);
// Menu texts are literal; Qt would read "&" as a shortcut mark.
QString MenuText(const std::u16string& text);
int QtKeyOf(WPARAM key);
std::optional<WPARAM> VirtualKeyOf(int key);
// Multi-line boxes keep CR LF in their window text and plain line ends in Qt.
std::u16string ToWindowText(const QString& text, bool multiLine);
QString FromWindowText(const std::u16string& text, bool multiLine);

}  // namespace vastren::backend
