// Modal dialogs from templates: the dialog window and its controls, the dialog's
// procedure in front of the default one, and a nested Qt loop until EndDialog.
#pragma once

#include <QEventLoop>
#include <functional>
#include <memory>
#include <vector>

#include "winsys/window_backend.h"

namespace vastren::backend {

class ControlWidgets;
class WindowVisuals;

// Dialog units of the templates to the phone screen's pixels: the templates are 96
// units wide, the screen 176 pixels; a vertical unit is two pixels.
RECT DialogUnitsToPixels(int x, int y, int width, int height);

class DialogRunner {
public:
    // quitting: true once the program quits, when no dialog may start or keep running.
    // registerClasses: makes sure the dialog and control classes are there.
    DialogRunner(IWindowBackend& backend, ControlWidgets& controls, WindowVisuals& visuals,
                 const bool& quitting, std::function<void()> registerClasses);
    DialogRunner(const DialogRunner&) = delete;
    DialogRunner& operator=(const DialogRunner&) = delete;

    bool MakeFullScreen(HWND dialog);
    intptr_t Run(int templateId, const DLGPROC& procedure);
    bool End(HWND dialog, intptr_t result);
    bool IsRunning(HWND dialog) const;
    // The procedure of the dialog class.
    LRESULT Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Ends the loops of all running dialogs; they return as not ended.
    void QuitAll();

private:
    struct Running {
        HWND window;
        DLGPROC procedure;
        intptr_t result = 0;
        bool ended = false;
        QEventLoop* loop = nullptr;
    };

    // Creates the template's controls; returns the first that takes input, or null.
    HWND createControls(HWND dialog, int templateId);

    IWindowBackend& backend_;
    ControlWidgets& controls_;
    WindowVisuals& visuals_;
    const bool& quitting_;
    std::function<void()> registerClasses_;
    std::vector<std::unique_ptr<Running>> dialogs_;
};

}  // namespace vastren::backend
