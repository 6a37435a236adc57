// ICQ presence codes shared by contacts, the own status and the status menu.
#pragma once

#include <cstdint>
#include <string>

namespace vastren {

constexpr int32_t STATUS_ONLINE = 0;
constexpr int32_t STATUS_AWAY = 1;
constexpr int32_t STATUS_NA = 5;
constexpr int32_t STATUS_OCCUPIED = 17;
constexpr int32_t STATUS_DND = 19;
constexpr int32_t STATUS_FREE_FOR_CHAT = 32;
constexpr int32_t STATUS_INVISIBLE = 256;
constexpr int32_t STATUS_OFFLINE = -1;

// The name shown for a status code; empty for codes without a name.
std::u16string StatusName(int32_t status);

}  // namespace vastren
