// What the client must put on the wire during login and start-up, built by hand where
// the bytes are fixed and from the codec where a body comes from its own tables.
#pragma once

#include <string>
#include <vector>

#include "protocol/family01.h"
#include "protocol/family02.h"
#include "session/startup_requests.h"
#include "session_fixture.h"

namespace vastren::testing {

// The identification payload for an account (password of at most 16 bytes).
inline Bytes ExpectedIdentPayload(const std::string& uin, const std::string& password) {
    static const uint8_t kRoast[16] = {0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92,
                                       0x71, 0xA3, 0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C};
    Bytes roasted;
    for (size_t i = 0; i < password.size(); ++i) {
        roasted.push_back(static_cast<uint8_t>(password[i]) ^ kRoast[i % 16]);
    }
    return Concat({
        Hex("00 00 00 01"),
        Tlv(0x0001, Ascii(uin)),
        Tlv(0x0002, roasted),
        Tlv(0x0003, Ascii("ICQ Inc. - Product of ICQ (TM).2003b.5.56.1.3916.85")),
        Hex("00 16 00 02 01 0a"),
        Hex("00 17 00 02 00 05"),
        Hex("00 18 00 02 00 25"),
        Hex("00 19 00 02 00 01"),
        Hex("00 1a 00 02 0e 90"),
        Hex("00 14 00 04 00 00 00 55"),
        Hex("00 0f 00 02 65 6e"),
        Hex("00 0e 00 02 75 73"),
    });
}

inline const std::vector<SentSnac>& FirstBurst() {
    static const std::vector<SentSnac> burst = {
        {0x01, 0x0E, 14, {}}, {0x13, 0x02, 2, {}}, {0x13, 0x05, 0x00010005, Bytes(6, 0)},
        {0x02, 0x02, 2, {}},  {0x03, 0x02, 2, {}}, {0x04, 0x04, 4, {}},
        {0x09, 0x02, 2, {}},
    };
    return burst;
}

inline std::vector<SentSnac> FinalBurst(const std::u16string& uin, uint16_t status) {
    return {
        {0x13, 0x07, 7, {}},
        Sent(SNAC_02_04_CLI_SET_LOCATION_INFO()),
        {0x04, 0x02, 2, Hex("00 01 00 00 00 0b 1f 40 03 e7 03 e7 00 00 00 00")},
        {0x04, 0x02, 2, Hex("00 02 00 00 00 03 1f 40 03 e7 03 e7 00 00 00 00")},
        {0x04, 0x02, 2, Hex("00 04 00 00 00 03 1f 40 03 e7 03 e7 00 00 00 00")},
        Sent(SNAC_01_1E_CLI_SET_STATUS(status)),
        {0x01, 0x11, 17, Hex("00 00 00 00")},
        Sent(SNAC_01_02_CLI_READY()),
        Sent(*MakeOfflineMessagesRequest(uin)),
        Sent(*MakeOwnDetailsRequest(uin)),
    };
}

}  // namespace vastren::testing
