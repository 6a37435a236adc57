// The settings dialogs' common part: the OK / Cancel soft keys, where OK saves what the
// dialog shows and Cancel ends it with 0.
#pragma once

#include "winsys/dialog_base.h"
#include "winsys/window_base.h"

namespace vastren {

class OkCancelDialog : public DialogBase {
protected:
    int GetMenuBarId() override;
    LRESULT OnCommand(WORD commandId) override;
    // Saves the dialog's boxes and ends it with its result.
    virtual void Accept() = 0;
};

}  // namespace vastren
