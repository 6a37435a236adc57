// The debug log's process-wide state, set once by InitDebugLog (foundation/text.h)
// at start-up. Nothing writes to the log; it exists so it can be.
#pragma once

#include <string>

#include "foundation/critical_section.h"

namespace vastren {

bool DebugLogEnabled();
// The log file's path; empty while the log is disabled.
std::string DebugLogPath();
// Guards writes to the log file.
CriticalSection& DebugLogLock();

}  // namespace vastren
