/*
 * Maps framework windows to the Qt widgets that show them and decides which top-level window is
 * seen. Show, BringToFront and Destroy change the order of the top-level windows and then call
 * updateTopLevels, which shows the top one, hides the others and queues a focus change if the top
 * has changed. Child widgets are simply shown or hidden inside their parent. Focus questions go to
 * the WindowSystem, which holds the focus and the parent links.
 */
#include "ui/qt/window_visuals.h"

#include <algorithm>

#include "ui/qt/backend_support.h"
#include "ui/qt/paint_sessions.h"
#include "ui/qt/phone_screen.h"

namespace vastren::backend {

WindowVisuals::WindowVisuals(IWindowBackend& backend, PhoneScreen& screen, QObject& context,
                             PaintSessions& painting, Hooks hooks)
    : backend_(backend),
      screen_(screen),
      context_(context),
      painting_(painting),
      hooks_(std::move(hooks)) {}

QWidget* WindowVisuals::Widget(HWND window) const {
    const auto it = visuals_.find(window);
    return it == visuals_.end() ? nullptr : it->second.widget.data();
}

QWidget* WindowVisuals::ParentWidget(HWND parent) const {
    // Without a parent window, the widget belongs in the phone screen's client area.
    return parent ? Widget(parent) : &screen_.client();
}

void WindowVisuals::Add(HWND window, const VisualInfo& info, QWidget* widget) {
    const WindowSystem* sys = SystemOf(backend_);
    // The handle travels on the widget as a property, so that code which has only the widget can
    // tell its window; Destroy clears it again.
    widget->setProperty(kHandleProperty, QVariant::fromValue(window.id()));
    widget->installEventFilter(&context_);
    widget->setGeometry(Scaled(info.bounds, screen_.scale()));
    widget->setEnabled(sys ? sys->IsWindowEnabled(window) : true);
    // Starts hidden whatever the window's state; Show makes it appear.
    widget->hide();
    Visual visual;
    visual.parent = info.parent;
    visual.widget = widget;
    visuals_[window] = visual;
}

void WindowVisuals::Destroy(HWND window) {
    const auto it = visuals_.find(window);
    if (it == visuals_.end()) {
        return;
    }
    if (QWidget* widget = it->second.widget.data()) {
        widget->hide();
        widget->disconnect();
        widget->setProperty(kHandleProperty, QVariant());
        // Later: the widget may be the one whose signal led here.
        widget->deleteLater();
    }
    visuals_.erase(it);
    // The window leaves the map and the order before updateTopLevels runs, so it is no longer
    // among those shown or hidden there.
    std::erase(zOrder_, window);
    painting_.Forget(window);
    updateTopLevels();
}

void WindowVisuals::Show(HWND window, bool visible) {
    const auto it = visuals_.find(window);
    if (it == visuals_.end()) {
        return;
    }
    it->second.shown = visible;
    if (!it->second.parent) {
        // Taken out first in either case: a window shown twice moves to the end instead of being
        // listed twice, and a hidden one is gone from the order.
        std::erase(zOrder_, window);
        if (visible) {
            zOrder_.push_back(window);
        }
        updateTopLevels();
    } else if (it->second.widget) {
        it->second.widget->setVisible(visible);
    }
}

void WindowVisuals::SetBounds(HWND window, const RECT& bounds) {
    if (QWidget* widget = Widget(window)) {
        widget->setGeometry(Scaled(bounds, screen_.scale()));
    }
}

void WindowVisuals::SetEnabled(HWND window, bool enabled) {
    if (QWidget* widget = Widget(window)) {
        widget->setEnabled(enabled);
    }
}

void WindowVisuals::updateTopLevels() {
    const HWND top = Top();
    for (const auto& [handle, visual] : visuals_) {
        if (!visual.parent && visual.widget) {
            visual.widget->setVisible(handle == top);
            if (handle == top) {
                visual.widget->raise();
            }
        }
    }
    // After the raise above, which would otherwise leave the top window covering the overlay.
    hooks_.raiseOverlay();
    hooks_.chromeChanged();
    if (top != activeTop_) {
        // Remembered even when null, so that a window which comes back after all were hidden
        // counts as a change and is activated again.
        activeTop_ = top;
        // Afterwards: the window coming up may be setting its own focus right now.
        if (top) {
            QMetaObject::invokeMethod(
                &context_, [this, top] { activate(top); }, Qt::QueuedConnection);
        }
    }
}

// The window on top gets the focus, unless one of its children has it already.
void WindowVisuals::activate(HWND top) {
    WindowSystem* sys = SystemOf(backend_);
    // This runs from the event queue, and by then the window may be destroyed or another one may
    // be on top.
    if (!sys || top != Top() || !sys->IsWindow(top)) {
        return;
    }
    const HWND focus = sys->GetFocus();
    if (!focus || TopLevelOf(focus) != top) {
        sys->SetFocus(top);
    }
}

HWND WindowVisuals::TopLevelOf(HWND window) const {
    const WindowSystem* sys = SystemOf(backend_);
    if (!sys) {
        return nullptr;
    }
    HWND current = window;
    // The limit ends the walk if the parent links form a loop; a chain of more than 64 windows
    // gives null too.
    for (int depth = 0; current && depth < 64; ++depth) {
        const HWND parent = sys->GetParent(current);
        if (!parent) {
            return current;
        }
        current = parent;
    }
    return nullptr;
}

HWND WindowVisuals::KeyTarget() const {
    const HWND top = Top();
    const WindowSystem* sys = SystemOf(backend_);
    if (!sys || !top) {
        return top;
    }
    const HWND focus = sys->GetFocus();
    // A focus left in a window that is now covered gets no keys; they go to the top window
    // instead.
    return focus && TopLevelOf(focus) == top ? focus : top;
}

void WindowVisuals::BringToFront(HWND window) {
    const HWND top = TopLevelOf(window);
    const auto it = visuals_.find(top);
    // A window that is not shown is left alone, since putting it into the order would make it
    // appear without a call to Show.
    if (it == visuals_.end() || !it->second.shown) {
        return;
    }
    std::erase(zOrder_, top);
    zOrder_.push_back(top);
    updateTopLevels();
}

void WindowVisuals::Focus(HWND window) {
    if (QWidget* widget = Widget(window)) {
        // All focus moves here come from keys, and the style draws the focus frame only
        // for those.
        widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void WindowVisuals::Invalidate(HWND window) {
    if (QWidget* widget = Widget(window)) {
        widget->update();
    }
}

}  // namespace vastren::backend
