#include "ui/qt/focus_hub.h"

#include <QEvent>
#include <QWidget>

#include "ui/qt/backend_support.h"

namespace vastren::backend {

bool FocusHub::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (const HWND window = HandleOf(watched)) {
            focused_(window);
        }
    }
    // The frame shows the focus too, and not every widget repaints it on its own.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            widget->update();
        }
    }
    return false;
}

}  // namespace vastren::backend
