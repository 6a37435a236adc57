// What start-up does so that no secret lies loose in the program directory: its folder and
// settings file readable by the user alone, and a password typed into the file by hand
// protected at once instead of at the next dialog.
#pragma once

namespace vastren {

// Takes group and other permissions off the program directory and the settings file
// (0700 / 0600); never loosens. False when a mode could not be changed.
bool TightenProgramFileModes();

// Saves the settings once when the file holds a clear-text password, which the save
// replaces by its protected form. False when it stays in clear.
bool ProtectClearPassword();

}  // namespace vastren
