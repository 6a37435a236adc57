// The settings dialog: the six switches, each a check box.
#pragma once

#include "ui/framework/window_base.h"

namespace vastren {

class UIConfigDialog : public DialogBase {
protected:
    int GetTemplateId() override;
    int GetMenuBarId() override;
    LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(WORD commandId) override;

private:
    void Accept();
};

}  // namespace vastren
