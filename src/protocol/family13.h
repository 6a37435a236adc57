// Family 0x13 (server-stored list): the list items as SSIRecord, their wire form, and
// the SNACs that fetch, edit and authorize them.
//  36 13/02 SNAC_13_02_CLI_SSI_RIGHTS_REQUEST        out
//  37 13/03 SNAC_13_03_SRV_SSI_RIGHTS_REPLY          in (not read)
//  38 13/05 SNAC_13_05_CLI_SSI_CHECKOUT              out
//  39 13/06 SNAC_13_06_SRV_SSI_REPLY                 in
//  40 13/07 SNAC_13_07_CLI_SSI_ACTIVATE              out
//  41 13/08 SNAC_13_08_CLI_SSI_ADD                   out, and in from other sessions
//  42 13/09 SNAC_13_09_CLI_SSI_UPDATE                out, and in from other sessions
//  43 13/0A SNAC_13_0A_CLI_SSI_DELETE                out, and in from other sessions
//  44 13/0E SNAC_13_0E_SRV_SSI_MOD_ACK               in
//  45 13/0F SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE   in (not read)
//  46 13/11 SNAC_13_11_CLI_SSI_EDIT_BEGIN            out
//  47 13/12 SNAC_13_12_CLI_SSI_EDIT_END              out
//  48 13/18 SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST     out (own constructor)
//  49 13/19 SNAC_13_19_SRV_SSI_AUTH_REQUEST          in
//  50 13/1A SNAC_13_1A_CLI_SSI_AUTH_REPLY            out (own constructor)
//  51 13/1B SNAC_13_1B_SRV_SSI_AUTH_REPLY            in
//  52 13/1C SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED        in
#pragma once

#include <cstdint>
#include <list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "foundation/block_cache.h"
#include "foundation/refcount.h"
#include "protocol/catalogue.h"
#include "protocol/reader.h"
#include "protocol/snac.h"
#include "protocol/tlv.h"

namespace vastren {

constexpr uint16_t kSsiTypeContact = 0;
constexpr uint16_t kSsiTypeGroup = 1;
constexpr uint16_t kSsiTypePermitDeny = 4;

constexpr uint16_t kSsiTlvNick = 0x0131;
constexpr uint16_t kSsiTlvAwaitingAuth = 0x0066;
constexpr uint16_t kSsiTlvPrivacyMode = 0x00CA;
// In a group item: the item ids of its members, 2 bytes each.
constexpr uint16_t kSsiTlvGroupMembers = 0x00C8;

// One item of the server-stored list.
class SSIRecord : public BasePtr {
public:
    SSIRecord() = default;

    std::u16string name;
    uint16_t itemType = 0;
    uint16_t itemId = 0;
    uint16_t groupId = 0;
    TLVList tlvs;

private:
    friend t_ptr<SSIRecord> ReadSSIItem(SpanReader& reader);
    // A received item: the name is converted straight into place.
    SSIRecord(std::span<const uint8_t> wireName, uint16_t itemType, uint16_t itemId,
              uint16_t groupId);
};

using SSIRecordList = std::list<t_ptr<SSIRecord>, BlockAllocator<t_ptr<SSIRecord>>>;
// The items of one list reply: read once and then only walked, so kept in an array.
using SSIRecordVector = std::vector<t_ptr<SSIRecord>, BlockAllocator<t_ptr<SSIRecord>>>;

// Compares the TLVs by type and value.
bool operator==(const SSIRecord& a, const SSIRecord& b);
std::ostream& operator<<(std::ostream& out, const SSIRecord& record);

// Reads one item and moves past it. Nothing, with the reader marked truncated, when the
// item does not fit into what remains; a TLV that overruns the item's own block ends its
// TLVs, and the item keeps those read before it.
t_ptr<SSIRecord> ReadSSIItem(SpanReader& reader);
t_ptr<SSIRecord> ReadSSIItem(const charvector& bytes, int32_t& position);
// The item's wire bytes; nothing when the name, a TLV value or the TLV block is longer
// than a 16-bit length can say.
t_ptr<charvector> WriteSSIItem(const SSIRecord& record);

class SNAC_13_02_CLI_SSI_RIGHTS_REQUEST : public SNAC {
public:
    static constexpr int32_t kIndex = 36;

    SNAC_13_02_CLI_SSI_RIGHTS_REQUEST();
};

class SNAC_13_03_SRV_SSI_RIGHTS_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 37;

    SNAC_13_03_SRV_SSI_RIGHTS_REPLY();
};

class SNAC_13_05_CLI_SSI_CHECKOUT : public SNAC {
public:
    static constexpr int32_t kIndex = 38;

    SNAC_13_05_CLI_SSI_CHECKOUT();
};

class SNAC_13_06_SRV_SSI_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 39;

    SNAC_13_06_SRV_SSI_REPLY();

    // The items in wire order, read once and kept as long as the SNAC; a cut item and all
    // after it are dropped.
    const s_ptr<SSIRecordVector>& records() const;

private:
    mutable s_ptr<SSIRecordVector> records_;
};

class SNAC_13_07_CLI_SSI_ACTIVATE : public SNAC {
public:
    static constexpr int32_t kIndex = 40;

    SNAC_13_07_CLI_SSI_ACTIVATE();
};

// Items back to back, read up to the first one that does not fit.
SSIRecordList ReadSSIItems(const charvector& body);

// Add, update and delete carry items back to back. A record that cannot be written, or
// would take the body past what one frame carries, is left out. The server sends the
// same three when another session of the account changed the list.
class SSIItemsSNAC : public SNAC {
public:
    using SNAC::SNAC;
    SSIRecordList records() const;
    // Tells the server's answers to several edits apart.
    void setEditRequestId(uint32_t requestId) { setRequestId(requestId); }
};

class SNAC_13_08_CLI_SSI_ADD : public SSIItemsSNAC {
public:
    static constexpr int32_t kIndex = 41;

    SNAC_13_08_CLI_SSI_ADD();
    explicit SNAC_13_08_CLI_SSI_ADD(const SSIRecordList& records);
};

class SNAC_13_09_CLI_SSI_UPDATE : public SSIItemsSNAC {
public:
    static constexpr int32_t kIndex = 42;

    SNAC_13_09_CLI_SSI_UPDATE();
    explicit SNAC_13_09_CLI_SSI_UPDATE(const SSIRecordList& records);
};

class SNAC_13_0A_CLI_SSI_DELETE : public SSIItemsSNAC {
public:
    static constexpr int32_t kIndex = 43;

    SNAC_13_0A_CLI_SSI_DELETE();
    explicit SNAC_13_0A_CLI_SSI_DELETE(const SSIRecordList& records);
};

class SNAC_13_0E_SRV_SSI_MOD_ACK : public SNAC {
public:
    static constexpr int32_t kIndex = 44;

    SNAC_13_0E_SRV_SSI_MOD_ACK();

    // One result code per item of the edit it answers, 0 for success.
    std::vector<uint16_t> results() const;
};

class SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE : public SNAC {
public:
    static constexpr int32_t kIndex = 45;

    SNAC_13_0F_SRV_CONTACT_LIST_UP_TO_DATE();
};

class SNAC_13_11_CLI_SSI_EDIT_BEGIN : public SNAC {
public:
    static constexpr int32_t kIndex = 46;

    SNAC_13_11_CLI_SSI_EDIT_BEGIN();
};

class SNAC_13_12_CLI_SSI_EDIT_END : public SNAC {
public:
    static constexpr int32_t kIndex = 47;

    SNAC_13_12_CLI_SSI_EDIT_END();
};

// A UIN longer than its length byte, or a reason that would take the SNAC past one
// frame, is cut, so the lengths always match the bytes.
class SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST : public SNAC {
public:
    static constexpr int32_t kIndex = 48;

    SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST(const std::u16string& uin, const std::u16string& reason);
};

class SNAC_13_1A_CLI_SSI_AUTH_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 50;

    SNAC_13_1A_CLI_SSI_AUTH_REPLY(const std::u16string& uin, const std::u16string& reason);
};

// The UIN a received 13/19, 13/1B or 13/1C starts with: absent for an empty body, empty
// when the body is shorter than its length byte says. after receives the offset past it.
s_ptr<std::u16string> ReadLeadingUin(const charvector& body, size_t* after = nullptr);

class SNAC_13_19_SRV_SSI_AUTH_REQUEST : public SNAC {
public:
    static constexpr int32_t kIndex = 49;

    SNAC_13_19_SRV_SSI_AUTH_REQUEST();

    s_ptr<std::u16string> uin() const;
};

class SNAC_13_1B_SRV_SSI_AUTH_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 51;

    SNAC_13_1B_SRV_SSI_AUTH_REPLY();

    s_ptr<std::u16string> uin() const;
    // The byte right after the UIN is 1.
    bool granted() const;
};

class SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED : public SNAC {
public:
    static constexpr int32_t kIndex = 52;

    SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED();

    s_ptr<std::u16string> uin() const;
};

}  // namespace vastren
