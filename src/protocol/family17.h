// Family 0x17, the challenge login: the client asks for a key, then proves the password
// with an MD5 hash of it instead of sending it, roasted, on the wire.
//  56 17/02 SNAC_17_02_CLI_MD5_LOGIN           out (own constructor)
//  57 17/03 SNAC_17_03_SRV_LOGIN_REPLY         in
//  58 17/06 SNAC_17_06_CLI_AUTH_KEY_REQUEST    out (own constructor)
//  59 17/07 SNAC_17_07_SRV_AUTH_KEY_RESPONSE   in
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/lazy_once.h"
#include "protocol/snac.h"
#include "protocol/tlv.h"

namespace vastren {

constexpr uint16_t kTlvPasswordHash = 0x0025;
constexpr uint16_t kTlvUseStrongHash = 0x004C;
// The longest key a server may hand out; real ones are about ten digits.
constexpr size_t kMaxAuthKeyLength = 1024;

using Md5Digest = std::array<uint8_t, 16>;

// MD5(key, MD5(password), the fixed hash text), the password in the ANSI code page.
Md5Digest Md5LoginHash(std::span<const uint8_t> key, const std::u16string& password);

class SNAC_17_02_CLI_MD5_LOGIN : public SNAC {
public:
    static constexpr int32_t kIndex = 56;
    // The screen name, the hash, the strong-hash mark, then the client TLVs as given.
    SNAC_17_02_CLI_MD5_LOGIN(const std::u16string& uin, const Md5Digest& hash,
                             const TLVVector& clientTlvs);
};

class SNAC_17_03_SRV_LOGIN_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 57;
    SNAC_17_03_SRV_LOGIN_REPLY() : SNAC(kIndex) {}

    // The body's TLVs (screen name, BOS address, cookie or error code), read on first use.
    const TLVVector& tlvs() const;

private:
    mutable LazyOnce once_;
    mutable TLVVector tlvs_;
};

class SNAC_17_06_CLI_AUTH_KEY_REQUEST : public SNAC {
public:
    static constexpr int32_t kIndex = 58;
    explicit SNAC_17_06_CLI_AUTH_KEY_REQUEST(const std::u16string& uin);
};

class SNAC_17_07_SRV_AUTH_KEY_RESPONSE : public SNAC {
public:
    static constexpr int32_t kIndex = 59;
    SNAC_17_07_SRV_AUTH_KEY_RESPONSE() : SNAC(kIndex) {}

    // The key after its 16-bit length; empty when cut short or longer than allowed.
    std::span<const uint8_t> key() const;
};

}  // namespace vastren
