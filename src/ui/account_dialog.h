// The account dialog: the UIN and the password. Ends with 1 only when either changed
// and was saved, so callers act on a real change alone.
#pragma once

#include "ui/ok_cancel_dialog.h"

namespace vastren {

class AccountDialog : public OkCancelDialog {
public:
    // Longest UIN or password read from the boxes.
    static constexpr size_t kMaxFieldLength = 59;

protected:
    int GetTemplateId() override;
    LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override;

    void Accept() override;
};

}  // namespace vastren
