// Family 0x07, account administration.
//  31 07/02 SNAC_07_02_CLI_ACCOUNTxINFOxREQ    out
//  32 07/03 SNAC_07_03_SRV_ACCOUNTxINFOxREPLY  in
#pragma once

#include "protocol/snac.h"

namespace vastren {

class SNAC_07_02_CLI_ACCOUNTxINFOxREQ : public SNAC {
public:
    static constexpr int32_t kIndex = 31;
    // Asks for TLVs 0x0001, 0x0011 and 0x0013, each sent with an empty value.
    SNAC_07_02_CLI_ACCOUNTxINFOxREQ();
};

class SNAC_07_03_SRV_ACCOUNTxINFOxREPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 32;
    SNAC_07_03_SRV_ACCOUNTxINFOxREPLY() : SNAC(kIndex) {}
};

}  // namespace vastren
