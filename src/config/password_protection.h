// Per-user protection of the stored password: secretbox under a random key that lives
// in the user's own config folder, written as printable text with a mark in front.
#pragma once

#include <string>
#include <string_view>

#include "foundation/refcount.h"

namespace vastren {

// The mark that tells a protected value from a clear-text password.
inline constexpr std::string_view kProtectedMark = "ENC1:";

// $XDG_CONFIG_HOME/vastren/key, else ~/.config/vastren/key.
std::string KeyFilePath();
bool IsProtectedPassword(std::string_view value);
// The protected form; creates the key on first need, and a new one when the key file is
// damaged (the damaged file is kept aside as key.damaged-*). Null when no key can be had.
s_ptr<std::string> ProtectPassword(const std::u16string& password);
// The password of a protected value; null when it does not decrypt.
s_ptr<std::u16string> UnprotectPassword(std::string_view value);

}  // namespace vastren
