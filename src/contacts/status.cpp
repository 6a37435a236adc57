/*
 * Maps a presence code to the name shown for it; whole codes are compared, so a combined value
 * such as 257 (256 + 1) gives the empty string.
 */
#include "contacts/status.h"

namespace vastren {

std::u16string StatusName(int32_t status) {
    switch (status) {
        case STATUS_ONLINE:
            return u"Online";
        case STATUS_AWAY:
            return u"Away";
        case STATUS_NA:
            return u"NA";
        case STATUS_OCCUPIED:
            return u"Occupied";
        case STATUS_DND:
            return u"DND";
        case STATUS_FREE_FOR_CHAT:
            return u"Free for chat";
        case STATUS_INVISIBLE:
            return u"Invisible";
        case STATUS_OFFLINE:
            return u"Offline";
        default:
            return {};
    }
}

}  // namespace vastren
