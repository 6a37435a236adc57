/*
 * Connects a Qt widget to the framework window it shows. Repaints go to the shared PaintSessions
 * with the area to redraw, and mouse events are posted to the window's queue, not handled on the
 * spot. Positions are divided by the scale first: at scale 2, a press at (40, 60) arrives as (20,
 * 30).
 */
#include "ui/qt/visual_widget.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>
#include <algorithm>

#include "ui/qt/backend_support.h"
#include "ui/qt/paint_sessions.h"
#include "winsys/window_system.h"

namespace vastren::backend {

namespace {

// Each coordinate keeps its low 16 bits, so -1 travels as 0xFFFF and has to be read back as
// signed.
LPARAM PointParam(const QPoint& at) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
}

}  // namespace

VisualWidget::VisualWidget(PaintSessions& painter, int scale, HWND window, QWidget* parent)
    : QWidget(parent), painter_(painter), scale_(scale), window_(window) {
    FillWithBackground(*this);
}

void VisualWidget::paintEvent(QPaintEvent* event) {
    painter_.Paint(window_, *this, event->rect());
}

void VisualWidget::mousePressEvent(QMouseEvent* event) {
    post(WM_LBUTTONDOWN, event->position().toPoint());
}

void VisualWidget::mouseReleaseEvent(QMouseEvent* event) {
    post(WM_LBUTTONUP, event->position().toPoint());
}

void VisualWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    post(WM_LBUTTONDBLCLK, event->position().toPoint());
}

void VisualWidget::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint() / scale_;
    // Clamped before narrowing: 40000 becomes 32767 instead of wrapping to -25536.
    const auto delta = static_cast<int16_t>(std::clamp(event->angleDelta().y(), -32768, 32767));
    PostMessage(window_, WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(delta)), PointParam(at));
}

void VisualWidget::post(UINT message, const QPoint& at) {
    PostMessage(window_, message, 0, PointParam(at / scale_));
}

}  // namespace vastren::backend
