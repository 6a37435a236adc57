/*
 * Turns the soft-key commands into the end of the dialog: OK runs the derived class's Accept,
 * Cancel calls EndDialog(0), other commands return 0 as unhandled.
 */
#include "ui/ok_cancel_dialog.h"

#include "resources/menus.h"
#include "resources/softkeys.h"

namespace vastren {

int OkCancelDialog::GetMenuBarId() {
    return resources::kDialogBarId;
}

LRESULT OkCancelDialog::OnCommand(WORD commandId) {
    switch (commandId) {
        case resources::cmd::kOk:
            Accept();
            return 1;
        case resources::cmd::kCancel:
            EndDialog(0);
            return 1;
        default:
            return 0;
    }
}

}  // namespace vastren
