// A framework window's visible part: painted through WM_PAINT, mouse input posted to the
// window in logical pixels.
#pragma once

#include <QWidget>

#include "winsys/win_types.h"

namespace vastren::backend {

class PaintSessions;

class VisualWidget : public QWidget {
public:
    VisualWidget(PaintSessions& painter, int scale, HWND window, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void post(UINT message, const QPoint& at);

    PaintSessions& painter_;
    int scale_;
    HWND window_;
};

}  // namespace vastren::backend
