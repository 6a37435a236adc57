// Painting of framework windows: a paint event of a window's widget becomes WM_PAINT,
// and BeginPaint within it draws on that widget; outside one it draws on a scratch image
// and asks for a real paint.
#pragma once

#include <QRect>
#include <functional>
#include <map>
#include <memory>

#include "winsys/window_backend.h"

class QWidget;

namespace vastren {
class QtDeviceContext;
}

namespace vastren::backend {

class PaintSessions {
public:
    // invalidate: asks for a real paint of the window.
    PaintSessions(IWindowBackend& backend, int scale, std::function<void(HWND)> invalidate);
    ~PaintSessions();
    PaintSessions(const PaintSessions&) = delete;
    PaintSessions& operator=(const PaintSessions&) = delete;

    // From the widget's paint event.
    void Paint(HWND window, QWidget& widget, const QRect& area);
    HDC Begin(HWND window, PAINTSTRUCT& paint);
    void End(HWND window);
    // The window's widget goes away.
    void Forget(HWND window);

private:
    struct Session {
        QWidget* widget = nullptr;
        QRect area;
    };

    IWindowBackend& backend_;
    int scale_;
    std::function<void(HWND)> invalidate_;
    std::map<HWND, Session> painting_;
    std::map<HWND, std::unique_ptr<QtDeviceContext>> contexts_;
};

}  // namespace vastren::backend
