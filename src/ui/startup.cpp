/*
 * Opens the account dialog when the settings need it, then creates the dispatcher window and the
 * main window and brings the main one to the front.
 */
#include "ui/startup.h"

#include "config/config.h"
#include "ui/account_dialog.h"
#include "ui/qt/controls.h"

namespace vastren {

bool AccountMissing() {
    const t_ptr<Config> config = make_t<Config>();
    const s_ptr<std::u16string> uin = config->getUIN();
    return !uin || uin->empty();
}

bool PasswordUnreadable() {
    return make_t<Config>()->passwordUnreadable();
}

std::optional<StartedWindows> StartApplication(int showCommand, ClientCoreOptions options) {
    // Kept because it is used twice: a stored UIN alone must not skip the dialog.
    const bool unreadable = PasswordUnreadable();
    if (unreadable) {
        MessageBox(nullptr, kPasswordUnreadableText, u"Password", MB_OK);
    }
    if (AccountMissing() || unreadable) {
        AccountDialog dialog;
        if (dialog.DoModal() != 1) {
            return std::nullopt;
        }
    }
    StartedWindows windows;
    windows.dispatcher = CreateUIDispatcherWindow();
    windows.main = MainWnd::CreateMain(std::move(options));
    if (!windows.main) {
        // The dispatcher is returned even so; a cancelled dialog gives nullopt instead.
        return windows;
    }
    const HWND main = windows.main->GetHandle();
    ShowWindow(main, showCommand);
    UpdateWindow(main);
    SetForegroundWindow(main);
    return windows;
}

}  // namespace vastren
