// DialogBase: the base of every modal dialog. The backend runs the dialog's template;
// its one dialog procedure hands the messages to the innermost running dialog.
// UI thread only.
#pragma once

#include <cstdint>

#include "winsys/win_types.h"

namespace vastren {

// Not counted: its owner runs it and keeps it.
class DialogBase {
public:
    DialogBase() = default;
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase() = default;

    // Runs the dialog's template modally; returns the result given to EndDialog, or -1.
    intptr_t DoModal();
    bool EndDialog(intptr_t result);

    HWND GetDialogHandle() const { return dialog_; }
    HWND GetMenuBar() const { return menuBar_; }

    // The procedure of every dialog; it serves the innermost running dialog.
    static LRESULT DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Full screen, then the soft-key bar; 1, or 0 when either step fails.
    virtual LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam);
    virtual int GetMenuBarId() { return 0; }
    virtual int GetTemplateId() = 0;
    virtual LRESULT OnCommand(WORD commandId) = 0;
    virtual LRESULT OnNotify(WORD commandId, HWND control) {
        (void)commandId;
        (void)control;
        return 0;
    }

private:
    HWND dialog_;
    HWND menuBar_;
};

}  // namespace vastren
