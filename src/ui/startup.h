// The program's start-up after the single-instance check: ask for an account when none
// is set, then the dispatcher window and the main window. The caller runs the loop.
#pragma once

#include <optional>

#include "engine/ui_dispatcher_wnd.h"
#include "ui/main_wnd.h"

namespace vastren {

struct StartedWindows {
    t_ptr<UIDispatcherWnd> dispatcher;
    t_ptr<MainWnd> main;
};

// True when the settings hold no UIN or an empty one.
bool AccountMissing();

// True when a password is stored that cannot be read; the user is asked for it instead of
// a login with an empty one.
bool PasswordUnreadable();
inline constexpr char16_t kPasswordUnreadableText[] =
    u"The stored password could not be read. Please enter it again.";

// Runs the account dialog first when no account is set or its password cannot be read; none when it
// was cancelled (the program then ends with 0). A main window that could not be made stays null.
std::optional<StartedWindows> StartApplication(int showCommand,
                                               ClientCoreOptions options = DefaultEngineOptions());

}  // namespace vastren
