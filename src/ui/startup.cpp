#include "ui/startup.h"

#include "config/config.h"
#include "ui/account_dialog.h"

namespace vastren {

bool AccountMissing() {
    const t_ptr<Config> config = make_t<Config>();
    const s_ptr<std::u16string> uin = config->getUIN();
    return !uin || uin->empty();
}

std::optional<StartedWindows> StartApplication(int showCommand, ClientCoreOptions options) {
    if (AccountMissing()) {
        AccountDialog dialog;
        if (dialog.DoModal() != 1) {
            return std::nullopt;
        }
    }
    StartedWindows windows;
    windows.dispatcher = CreateUIDispatcherWindow();
    windows.main = MainWnd::CreateMain(std::move(options));
    if (!windows.main) {
        return windows;
    }
    const HWND main = windows.main->GetHandle();
    ShowWindow(main, showCommand);
    UpdateWindow(main);
    SetForegroundWindow(main);
    return windows;
}

}  // namespace vastren
