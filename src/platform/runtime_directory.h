// The per-user runtime folder that desktop libraries expect in $XDG_RUNTIME_DIR. Outside a
// desktop session it is often unset; the program then makes a private one of its own
// instead of letting each library warn and guess.
#pragma once

#include <string>

namespace vastren {

// Leaves a set $XDG_RUNTIME_DIR alone. Otherwise makes (or takes over) base/vastren-UID
// with mode 0700, provided it is a real folder owned by this user, and sets the variable
// to it. False when no such folder could be had; the variable then stays unset.
bool EnsureRuntimeDirectory(const std::string& base = "/tmp");

}  // namespace vastren
