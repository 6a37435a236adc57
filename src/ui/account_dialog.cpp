/*
 * Fills two boxes from the configuration and, on acceptance, writes back only what differs. The
 * result passed to EndDialog tells the caller whether anything was saved. Accept can also return
 * without ending the dialog, which leaves it open for the user to correct the input.
 */
#include "ui/account_dialog.h"

#include "config/config.h"
#include "resources/dialogs.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/qt/controls.h"

namespace vastren {

namespace {

std::u16string ReadBox(HWND dialog, int id) {
    std::u16string text = GetDlgItemText(dialog, id);
    if (text.size() > AccountDialog::kMaxFieldLength) {
        text.resize(AccountDialog::kMaxFieldLength);
    }
    return text;
}

// A value never stored counts as different even from an empty entry, so a first acceptance with no
// password still stores an empty one.
bool Differs(const s_ptr<std::u16string>& stored, const std::u16string& entered) {
    return !stored || *stored != entered;
}

}  // namespace

int AccountDialog::GetTemplateId() {
    return resources::kAccountDialogId;
}

LRESULT AccountDialog::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = DialogBase::OnInitDialog(wParam, lParam);
    const HWND dialog = GetDialogHandle();
    const t_ptr<Config> config = make_t<Config>();
    if (const s_ptr<std::u16string> uin = config->getUIN()) {
        SetDlgItemText(dialog, resources::ctl::kUin, *uin);
    }
    if (const s_ptr<std::u16string> password = config->getPassword()) {
        SetDlgItemText(dialog, resources::ctl::kPassword, *password);
    }
    // The back key can only be overridden on an existing menu bar, so both it and the window
    // system are checked.
    if (WindowSystem* system = WindowSystem::Current(); system && GetMenuBar()) {
        system->backend().OverrideBackKey(GetMenuBar());
    }
    return result;
}

void AccountDialog::Accept() {
    const HWND dialog = GetDialogHandle();
    const std::u16string uin = ReadBox(dialog, resources::ctl::kUin);
    const std::u16string password = ReadBox(dialog, resources::ctl::kPassword);
    // No EndDialog here: without a UIN the dialog simply stays open and nothing is stored.
    if (uin.empty()) {
        return;
    }
    const t_ptr<Config> config = make_t<Config>();
    if (password.empty() && config->passwordUnreadable()) {
        return;  // the stored one is lost: an empty box must not replace it
    }
    // Both comparisons come before either setter, so they see the stored values as they were.
    const bool uinChanged = Differs(config->getUIN(), uin);
    const bool passwordChanged = Differs(config->getPassword(), password);
    if (uinChanged) {
        config->setUIN(make_s<std::u16string>(uin));
    }
    if (passwordChanged) {
        config->setPassword(make_s<std::u16string>(password));
    }
    if (uinChanged || passwordChanged) {
        config->save();
        EndDialog(1);
    } else {
        EndDialog(0);
    }
}

}  // namespace vastren
