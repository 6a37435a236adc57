// The debug log's process-wide state, set once by InitDebugLog (foundation/text.h)
// at start-up, and the one way to add a line to it.
#pragma once

#include <string>
#include <string_view>

#include "foundation/critical_section.h"

namespace vastren {

bool DebugLogEnabled();
// The log file's path; empty while the log is disabled.
std::string DebugLogPath();
// Guards writes to the log file.
CriticalSection& DebugLogLock();
// Appends the line (a newline is added) while the log is enabled; a failed write is
// dropped, the log must never stop the caller.
void WriteDebugLog(std::string_view line);

}  // namespace vastren
