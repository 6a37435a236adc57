// The program's stored hidden texts, decoded on use so they never sit in the binary
// as plain strings.
#pragma once

#include <string>

namespace vastren {

// The upper-case settings key of the debug switch (5 characters).
std::string DebugSwitchKey();
// What a save appends while the debug switch is on (10 characters, no line end); it is
// the key with a true value, so the switch survives the save.
std::string DebugSwitchLine();
// The debug log file, relative to the program directory (14 characters).
std::u16string DebugLogFileName();

}  // namespace vastren
