// The check every UIN and screen name from the server passes before it names a contact.
#pragma once

#include <string>
#include <string_view>

namespace vastren {

// False, with a debug-log line naming `from`, for a name holding a NUL or another control
// character: such a name is refused whole, since a shortened one could be another user's.
bool AcceptWireName(std::u16string_view name, std::string_view from);

}  // namespace vastren
