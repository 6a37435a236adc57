// Family 0x09, privacy management.
//  33 09/02 SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ    out
//  34 09/03 SNAC_09_03_SRV_PRIVACY_RIGHTS_REPLY  in
#pragma once

#include "protocol/snac.h"

namespace vastren {

class SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ : public SNAC {
public:
    // The row in family09.cpp repeats this as a literal 33, so the two must change together.
    static constexpr int32_t kIndex = 33;
    // The request keeps id 2 until setRequestId is called again.
    SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ() : SNAC(kIndex) { setRequestId(2); }
};

class SNAC_09_03_SRV_PRIVACY_RIGHTS_REPLY : public SNAC {
public:
    // Likewise repeated as 34 there.
    static constexpr int32_t kIndex = 34;
    SNAC_09_03_SRV_PRIVACY_RIGHTS_REPLY() : SNAC(kIndex) {}
};

}  // namespace vastren
