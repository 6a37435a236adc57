#include "ui/group_name_dialog.h"

#include <algorithm>

#include "resources/dialogs.h"
#include "ui/qt/controls.h"

namespace vastren {

int GroupNameDialog::GetTemplateId() {
    return resources::kGroupNameDialogId;
}

LRESULT GroupNameDialog::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = DialogBase::OnInitDialog(wParam, lParam);
    SetDlgItemText(GetDialogHandle(), resources::ctl::kGroupName, name_);
    // Back deletes characters in the box instead of closing the dialog.
    if (WindowSystem* system = WindowSystem::Current(); system && GetMenuBar()) {
        system->backend().OverrideBackKey(GetMenuBar());
    }
    return result;
}

void GroupNameDialog::Accept() {
    std::u16string name = GetDlgItemText(GetDialogHandle(), resources::ctl::kGroupName);
    name.resize(std::min(name.size(), kMaxNameLength));
    if (std::all_of(name.begin(), name.end(), [](char16_t ch) { return ch == u' '; })) {
        return;  // a blank name is no name: the dialog stays open
    }
    name_ = std::move(name);
    EndDialog(1);
}

}  // namespace vastren
