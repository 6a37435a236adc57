/*
 * Ties Qt paint events to the BeginPaint and EndPaint style of drawing. Paint() notes the widget
 * and area in painting_ while it sends WM_PAINT; a Begin() in that time draws on the widget, one
 * at another time on a scratch bitmap. contexts_ owns the device context, so the HDC from Begin()
 * is dead after End().
 */
#include "ui/qt/paint_sessions.h"

#include <algorithm>

#include "ui/qt/backend_support.h"
#include "ui/qt/qt_dc.h"

namespace vastren::backend {

PaintSessions::PaintSessions(IWindowBackend& backend, int scale,
                             std::function<void(HWND)> invalidate)
    : backend_(backend), scale_(scale), invalidate_(std::move(invalidate)) {}

// Defined here because the header only declares QtDeviceContext, and deleting it through
// unique_ptr needs the complete type.
PaintSessions::~PaintSessions() = default;

void PaintSessions::Paint(HWND window, QWidget& widget, const QRect& area) {
    WindowSystem* sys = SystemOf(backend_);
    if (!sys) {
        return;
    }
    painting_[window] = Session{&widget, area};
    sys->SendMessage(window, WM_PAINT, 0, 0);
    painting_.erase(window);
    // A window that forgot EndPaint must not keep a painter on the widget.
    contexts_.erase(window);
}

HDC PaintSessions::Begin(HWND window, PAINTSTRUCT& paint) {
    paint = PAINTSTRUCT{};
    std::unique_ptr<QtDeviceContext> dc;
    const auto it = painting_.find(window);
    if (it != painting_.end()) {
        dc = std::make_unique<QtDeviceContext>(it->second.widget, scale_);
        const QRect& a = it->second.area;
        const int s = scale_;
        // Converts to unscaled units, rounding the far edges up. QRect::right() is the last pixel
        // inside: at scale 2, five pixels from 0 have right() 4, which gives (4 + 2) / 2 = 3.
        paint.paint = RECT{a.left() / s, a.top() / s, (a.right() + s) / s, (a.bottom() + s) / s};
        paint.erase = true;
    } else {
        // Outside a paint event: drawing goes to a scratch image, a real paint follows.
        const WindowSystem* sys = SystemOf(backend_);
        const RECT client = sys ? sys->GetClientRect(window) : RECT{};
        dc = std::make_unique<QtDeviceContext>(scale_);
        dc->selectBitmap(
            make_t<Bitmap>(std::max(client.width(), 1), std::max(client.height(), 1), scale_));
        paint.paint = client;
        invalidate_(window);
    }
    paint.hdc = dc.get();
    contexts_[window] = std::move(dc);
    return paint.hdc;
}

void PaintSessions::End(HWND window) {
    contexts_.erase(window);
}

void PaintSessions::Forget(HWND window) {
    painting_.erase(window);
    contexts_.erase(window);
}

}  // namespace vastren::backend
