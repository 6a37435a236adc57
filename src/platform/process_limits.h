// Process-wide limits set once at start-up.
#pragma once

namespace vastren {

// No core file for this process: a crash must not write the password it holds in memory
// to disk. False when the system refused.
bool DisableCoreDumps();

}  // namespace vastren
