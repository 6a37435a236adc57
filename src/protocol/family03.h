// Family 0x03, buddy list: rights, adding a watched UIN, and other users' presence.
//  18 03/02 SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ    out
//  19 03/03 SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY  in
//  20 03/04 SNAC_03_04_CLI_BUDDYLIST_ADD           out (own constructor)
//  21 03/0B SNAC_03_0B_SRV_USER_ONLINE             in
//  22 03/0C SNAC_03_0C_SRV_USER_OFFLINE            in
#pragma once

#include <cstdint>
#include <string>

#include "foundation/lazy_once.h"
#include "protocol/snac.h"
#include "protocol/tlv.h"

namespace vastren {

class SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ : public SNAC {
public:
    static constexpr int32_t kIndex = 18;
    SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ() : SNAC(kIndex) { setRequestId(2); }
};

class SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 19;
    SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY() : SNAC(kIndex) {}
};

class SNAC_03_04_CLI_BUDDYLIST_ADD : public SNAC {
public:
    static constexpr int32_t kIndex = 20;
    // One entry: length byte and the UIN in the ANSI code page.
    explicit SNAC_03_04_CLI_BUDDYLIST_ADD(const std::u16string& uin);
};

class SNAC_03_0B_SRV_USER_ONLINE : public SNAC {
public:
    static constexpr int32_t kIndex = 21;
    SNAC_03_0B_SRV_USER_ONLINE() : SNAC(kIndex) {}

    // Decoded from the body on first use; the list is never absent. Both live as long as
    // the SNAC; a caller that keeps the list longer copies the pointer.
    const std::u16string& uin() const;
    const s_ptr<TLVList>& tlvs() const;

private:
    void decode() const;

    mutable LazyOnce once_;
    mutable std::u16string uin_;
    mutable s_ptr<TLVList> tlvs_;
};

class SNAC_03_0C_SRV_USER_OFFLINE : public SNAC {
public:
    static constexpr int32_t kIndex = 22;
    SNAC_03_0C_SRV_USER_OFFLINE() : SNAC(kIndex) {}

    // Decoded from the body on first use; the vector is never absent. Both live as long as
    // the SNAC; a caller that keeps the vector longer copies the pointer.
    const std::u16string& uin() const;
    const s_ptr<TLVVector>& tlvs() const;

private:
    void decode() const;

    mutable LazyOnce once_;
    mutable std::u16string uin_;
    mutable s_ptr<TLVVector> tlvs_;
};

}  // namespace vastren
