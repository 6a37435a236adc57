// Family 0x0B, usage statistics.
//  35 0B/02 SNAC_0B_02_SRV_SET_MIN_REPORT_INTERVAL  in
#pragma once

#include "protocol/snac.h"

namespace vastren {

class SNAC_0B_02_SRV_SET_MIN_REPORT_INTERVAL : public SNAC {
public:
    static constexpr int32_t kIndex = 35;
    SNAC_0B_02_SRV_SET_MIN_REPORT_INTERVAL() : SNAC(kIndex) {}
};

}  // namespace vastren
