// Family 0x03, buddy list: rights, adding a watched UIN, and other users' presence.
//  18 03/02 SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ    out
//  19 03/03 SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY  in
//  20 03/04 SNAC_03_04_CLI_BUDDYLIST_ADD           out (own constructor)
//  21 03/0B SNAC_03_0B_SRV_USER_ONLINE             in
//  22 03/0C SNAC_03_0C_SRV_USER_OFFLINE            in
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/lazy_once.h"
#include "protocol/reader.h"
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

// The user block of a presence notice, decoded from the SNAC's body on first use; the
// chain is never absent. Both live as long as the SNAC; a caller that keeps the chain longer
// copies the pointer, and a TLV or its value may outlive both. The chain borrows the body,
// which the SNAC holds for longer than its fields.
class UserBlockFields {
public:
    UserBlockFields() = default;
    UserBlockFields(const UserBlockFields&) = delete;
    UserBlockFields& operator=(const UserBlockFields&) = delete;
    ~UserBlockFields() {
        if (tlvs_) {
            tlvs_->lenderGoes();
        }
    }

    std::u16string_view uin(const SNAC& snac) const {
        decode(snac);
        return uin_.view();
    }
    const t_ptr<TLVChain>& tlvs(const SNAC& snac) const {
        decode(snac);
        return tlvs_;
    }

private:
    void decode(const SNAC& snac) const;

    mutable LazyOnce once_;
    mutable InlineWireName uin_;
    mutable t_ptr<TLVChain> tlvs_;
};

class SNAC_03_0B_SRV_USER_ONLINE : public SNAC {
public:
    static constexpr int32_t kIndex = 21;
    SNAC_03_0B_SRV_USER_ONLINE() : SNAC(kIndex) {}

    std::u16string_view uin() const { return fields_.uin(*this); }
    const t_ptr<TLVChain>& tlvs() const { return fields_.tlvs(*this); }

private:
    UserBlockFields fields_;
};

class SNAC_03_0C_SRV_USER_OFFLINE : public SNAC {
public:
    static constexpr int32_t kIndex = 22;
    SNAC_03_0C_SRV_USER_OFFLINE() : SNAC(kIndex) {}

    std::u16string_view uin() const { return fields_.uin(*this); }
    const t_ptr<TLVChain>& tlvs() const { return fields_.tlvs(*this); }

private:
    UserBlockFields fields_;
};

}  // namespace vastren
