// The widgets of framework windows on the phone screen: top-level windows fill the
// client area, the one on top shown; children live in their parent's widget. Keeps the
// stacking of the top-level windows and gives the window on top the focus.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "winsys/window_backend.h"

namespace vastren {
class PhoneScreen;
}

namespace vastren::backend {

class PaintSessions;

class WindowVisuals {
public:
    struct Hooks {
        // Something must stay above the windows (a message box).
        std::function<void()> raiseOverlay;
        // The window on top, or its title, changed.
        std::function<void()> chromeChanged;
    };
    // context: for work queued to the UI thread; it must outlive this.
    WindowVisuals(IWindowBackend& backend, PhoneScreen& screen, QObject& context,
                  PaintSessions& painting, Hooks hooks);
    WindowVisuals(const WindowVisuals&) = delete;
    WindowVisuals& operator=(const WindowVisuals&) = delete;

    bool Has(HWND window) const { return visuals_.contains(window); }
    QWidget* Widget(HWND window) const;
    // Where the widget of a window with that parent goes; null when the parent has none.
    QWidget* ParentWidget(HWND parent) const;
    // Takes the window's new widget, hidden, at its bounds.
    void Add(HWND window, const VisualInfo& info, QWidget* widget);
    void Destroy(HWND window);
    void Show(HWND window, bool visible);
    void SetBounds(HWND window, const RECT& bounds);
    void SetEnabled(HWND window, bool enabled);
    void BringToFront(HWND window);
    void Focus(HWND window);
    void Invalidate(HWND window);

    // The top-level window on top of the client area, or null.
    HWND Top() const { return zOrder_.empty() ? HWND() : zOrder_.back(); }
    HWND TopLevelOf(HWND window) const;
    // Where keys go: the focused window of the top window, else the top window.
    HWND KeyTarget() const;

private:
    struct Visual {
        HWND parent;
        QPointer<QWidget> widget;
        bool shown = false;
    };

    void updateTopLevels();
    void activate(HWND top);

    IWindowBackend& backend_;
    PhoneScreen& screen_;
    QObject& context_;
    PaintSessions& painting_;
    Hooks hooks_;
    std::map<HWND, Visual> visuals_;
    std::vector<HWND> zOrder_;  // shown top-level windows, topmost last
    HWND activeTop_;
};

}  // namespace vastren::backend
