// A contact list on a fake engine, with frames built the way the server sends them.
#pragma once

#include "../contacts/messaging_fixture.h"
#include "accounts.h"
#include "protocol/flap.h"
#include "wire.h"

namespace vastren::testing::messaging {

// A received channel-2 frame holding one SNAC.
inline t_ptr<FLAP> ServerFrame(uint16_t family, uint16_t subtype, const Bytes& body,
                               uint32_t requestId = 0, uint8_t channel = kChannelSnac) {
    const Bytes payload = testserver::EncodeSnac(family, subtype, 0, requestId, body);
    auto bytes = make_t<charvector>(reinterpret_cast<const char*>(payload.data()),
                                    static_cast<int32_t>(payload.size()));
    return make_t<FLAP>(channel, uint16_t{1}, bytes);
}

inline t_ptr<Event> Input(const t_ptr<FLAP>& frame) {
    return make_t<EventInputFLAPBOS>(frame);
}

}  // namespace vastren::testing::messaging
