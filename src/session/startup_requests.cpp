/*
 * Hides the concrete request types behind SNAC pointers, so callers need only the base class to
 * queue either.
 */
#include "session/startup_requests.h"

#include "protocol/family15.h"

namespace vastren {

t_ptr<SNAC> MakeOfflineMessagesRequest(const std::u16string& ownUin) {
    return make_t<SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ>(ownUin);
}

t_ptr<SNAC> MakeOwnDetailsRequest(const std::u16string& ownUin) {
    return make_t<SNAC_15_02_07D0_04D0_CLI_FULLINFO_REQUEST2>(ownUin, ownUin);
}

}  // namespace vastren
