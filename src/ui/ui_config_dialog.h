// The settings dialog: the six switches, each a check box.
#pragma once

#include "ui/ok_cancel_dialog.h"

namespace vastren {

class UIConfigDialog : public OkCancelDialog {
protected:
    int GetTemplateId() override;
    LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override;

    void Accept() override;
};

}  // namespace vastren
