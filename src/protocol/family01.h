// Family 0x01, generic service: session set-up, rates, own online info and status.
//   1 01/01 SNAC_01_01_GEN_ERROR              in
//   2 01/02 SNAC_01_02_CLI_READY              out
//   3 01/03 SNAC_01_03_SRV_FAMILIES           in
//   4 01/04 SNAC_01_04_CLI_SERVICExREQ        out
//   5 01/06 SNAC_01_06_CLI_RATES_REQUEST      out
//   6 01/07 SNAC_01_07_SRV_RATE_LIMIT_INFO    in
//   7 01/08 SNAC_01_08_CLI_RATES_ACK          out (own constructor)
//   8 01/0E SNAC_01_0E_CLI_REQ_SELFINFO       out
//   9 01/0F SNAC_01_0F_SRV_ONLINExINFO        in
//  10 01/11 SNAC_01_11_CLI_SET_IDLE_TIME      out (own constructor)
//  11 01/13 SNAC_01_13_SRV_MOTD               in
//  12 01/17 SNAC_01_17_CLI_FAMILIES_VERSIONS  out (own constructor)
//  13 01/18 SNAC_01_18_SRV_FAMILIES_VERSIONS  in
//  14 01/1E SNAC_01_1E_CLI_SET_STATUS         out (own constructor)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/lazy_once.h"
#include "protocol/snac.h"

namespace vastren {

struct FamilyVersion {
    uint16_t family;
    uint16_t version;
};

// The families the client announces in 01/17, in wire order.
std::span<const FamilyVersion> FamilyTable();

// The 80-byte body of 01/02: per announced family its version, tool id and tool version.
std::span<const uint8_t> ClientReadyTable();

constexpr int32_t kDirectConnectionBlockSize = 37;
// The 37-byte TLV 0x000C block of 01/1E: no direct connections, protocol version 8.
t_ptr<charvector> DirectConnectionBlock();

// The group ids of a 01/07 body in wire order; stops at the first record that is cut.
std::vector<uint16_t> ReadRateGroupIds(const charvector& body);

class SNAC_01_01_GEN_ERROR : public SNAC {
public:
    static constexpr int32_t kIndex = 1;
    SNAC_01_01_GEN_ERROR() : SNAC(kIndex) {}
};

class SNAC_01_02_CLI_READY : public SNAC {
public:
    static constexpr int32_t kIndex = 2;
    SNAC_01_02_CLI_READY();
};

class SNAC_01_03_SRV_FAMILIES : public SNAC {
public:
    static constexpr int32_t kIndex = 3;
    SNAC_01_03_SRV_FAMILIES() : SNAC(kIndex) {}
};

class SNAC_01_04_CLI_SERVICExREQ : public SNAC {
public:
    static constexpr int32_t kIndex = 4;
    SNAC_01_04_CLI_SERVICExREQ() : SNAC(kIndex) {}
};

class SNAC_01_06_CLI_RATES_REQUEST : public SNAC {
public:
    static constexpr int32_t kIndex = 5;
    SNAC_01_06_CLI_RATES_REQUEST() : SNAC(kIndex) { setRequestId(6); }
};

class SNAC_01_07_SRV_RATE_LIMIT_INFO : public SNAC {
public:
    static constexpr int32_t kIndex = 6;
    SNAC_01_07_SRV_RATE_LIMIT_INFO() : SNAC(kIndex) {}

    std::vector<uint16_t> groupIds() const { return ReadRateGroupIds(*body()); }
};

class SNAC_01_08_CLI_RATES_ACK : public SNAC {
public:
    static constexpr int32_t kIndex = 7;
    explicit SNAC_01_08_CLI_RATES_ACK(const std::vector<uint16_t>& groupIds);
};

class SNAC_01_0E_CLI_REQ_SELFINFO : public SNAC {
public:
    static constexpr int32_t kIndex = 8;
    SNAC_01_0E_CLI_REQ_SELFINFO() : SNAC(kIndex) { setRequestId(14); }
};

class SNAC_01_0F_SRV_ONLINExINFO : public SNAC {
public:
    static constexpr int32_t kIndex = 9;
    SNAC_01_0F_SRV_ONLINExINFO() : SNAC(kIndex) {}

    // Decoded from the body on first use.
    const std::u16string& uin() const;
    uint16_t statusFlags() const;
    uint16_t status() const;

private:
    struct Decoded {
        std::u16string uin;
        uint16_t statusFlags = 0;
        uint16_t status = 0;
    };
    const Decoded& decoded() const;

    mutable LazyOnce once_;
    mutable Decoded decoded_;
};

class SNAC_01_11_CLI_SET_IDLE_TIME : public SNAC {
public:
    static constexpr int32_t kIndex = 10;
    // Idle time 0: the client never reports itself idle.
    SNAC_01_11_CLI_SET_IDLE_TIME();
};

class SNAC_01_13_SRV_MOTD : public SNAC {
public:
    static constexpr int32_t kIndex = 11;
    SNAC_01_13_SRV_MOTD() : SNAC(kIndex) {}
};

class SNAC_01_17_CLI_FAMILIES_VERSIONS : public SNAC {
public:
    static constexpr int32_t kIndex = 12;
    // One pair per position; a longer list's surplus is left out.
    SNAC_01_17_CLI_FAMILIES_VERSIONS(const std::vector<uint16_t>& families,
                                     const std::vector<uint16_t>& versions);
    explicit SNAC_01_17_CLI_FAMILIES_VERSIONS(std::span<const FamilyVersion> table);
};

class SNAC_01_18_SRV_FAMILIES_VERSIONS : public SNAC {
public:
    static constexpr int32_t kIndex = 13;
    SNAC_01_18_SRV_FAMILIES_VERSIONS() : SNAC(kIndex) {}
};

class SNAC_01_1E_CLI_SET_STATUS : public SNAC {
public:
    static constexpr int32_t kIndex = 14;
    static constexpr uint16_t kStatusFlags = 0x0100;
    explicit SNAC_01_1E_CLI_SET_STATUS(uint16_t status);
};

}  // namespace vastren
