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

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <new>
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

class SSIRecord;
class SSIRecordBatch;
t_ptr<SSIRecord> ReadSSIItem(SpanReader& reader);

// The TLVs of a list item. An item read from a list reply shares those of the reply's
// chain, which it holds; any change, and any copy, takes them into a vector of its own first.
class SSIRecordTLVs {
public:
    SSIRecordTLVs() = default;
    SSIRecordTLVs(std::initializer_list<t_ptr<TLV>> tlvs) : own_(tlvs) {}
    SSIRecordTLVs(const SSIRecordTLVs& other) : own_(other.begin(), other.end()) {}
    SSIRecordTLVs& operator=(const SSIRecordTLVs& other) {
        if (this != &other) {
            assign(other.begin(), other.end());
        }
        return *this;
    }
    ~SSIRecordTLVs() = default;

    const t_ptr<TLV>* begin() const { return shared_.empty() ? own_.data() : shared_.data(); }
    const t_ptr<TLV>* end() const { return begin() + size(); }
    size_t size() const { return shared_.empty() ? own_.size() : shared_.size(); }
    bool empty() const { return size() == 0; }
    const t_ptr<TLV>& operator[](size_t i) const { return begin()[i]; }
    const t_ptr<TLV>& front() const { return *begin(); }
    const t_ptr<TLV>& back() const { return end()[-1]; }

    void push_back(t_ptr<TLV> tlv) {
        own();
        own_.push_back(std::move(tlv));
    }
    template <typename It>
    void assign(It first, It last) {
        TLVVector copy(first, last);  // first..last may lie in this one
        own_.swap(copy);
        shared_ = {};
    }
    void clear() {
        own_.clear();
        shared_ = {};
    }

private:
    friend class SSIRecord;
    friend t_ptr<SSIRecord> ReadSSIItem(SpanReader& reader);
    explicit SSIRecordTLVs(std::span<const t_ptr<TLV>> shared) : shared_(shared) {}
    void own() {
        if (!shared_.empty()) {
            own_.assign(shared_.begin(), shared_.end());
            shared_ = {};
        }
    }

    TLVVector own_;
    std::span<const t_ptr<TLV>> shared_;
};

// One item of the server-stored list.
class SSIRecord final : public BasePtr {
public:
    SSIRecord() = default;
    SSIRecord(const SSIRecord& other)
        : BasePtr(other),
          name(other.name),
          itemType(other.itemType),
          itemId(other.itemId),
          groupId(other.groupId),
          tlvs(other.tlvs) {}
    SSIRecord& operator=(const SSIRecord& other) {
        if (this != &other) {
            name = other.name;
            itemType = other.itemType;
            itemId = other.itemId;
            groupId = other.groupId;
            tlvs = other.tlvs;
        }
        return *this;
    }
    ~SSIRecord() override = default;

    // One read from a list reply lives in its batch's block and lets go of it when gone.
    static void operator delete(SSIRecord* record, std::destroying_delete_t, size_t size);
    // The pair a new-expression uses; its delete serves only a constructor that throws.
    static void* operator new(size_t size) { return AllocateBlock(size); }
    static void operator delete(void* block, size_t size) noexcept { FreeBlock(block, size); }

    std::u16string name;
    uint16_t itemType = 0;
    uint16_t itemId = 0;
    uint16_t groupId = 0;
    SSIRecordTLVs tlvs;

private:
    friend class SSIRecordBatch;
    friend t_ptr<SSIRecord> ReadSSIItem(SpanReader& reader);
    // A received item: the name is converted straight into place. home: where the item
    // lies in its batch's block, 0 for a block of its own.
    SSIRecord(std::span<const uint8_t> wireName, uint16_t itemType, uint16_t itemId,
              uint16_t groupId, std::span<const t_ptr<TLV>> sharedTlvs, uint32_t home);

    // Not copied: a copy lives in a block of its own.
    uint32_t home_ = 0;
};

using SSIRecordList = std::list<t_ptr<SSIRecord>, BlockAllocator<t_ptr<SSIRecord>>>;

// The items of one list reply, read once and then only walked: the items and the array that
// holds them are made in one block, and their TLVs in one chain. The block goes once the
// batch and every item of it have gone, so an item may be kept longer than the batch, the
// reply and its bytes.
class SSIRecordBatch final : public BasePtr {
public:
    // The items of a list reply's body in wire order, up to the count it gives; a cut item
    // and all after it are dropped.
    static t_ptr<SSIRecordBatch> read(const t_ptr<charvector>& body);

    const t_ptr<SSIRecord>* begin() const { return entries(); }
    const t_ptr<SSIRecord>* end() const { return entries() + size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const t_ptr<SSIRecord>& operator[](size_t i) const { return entries()[i]; }
    const t_ptr<SSIRecord>& front() const { return entries()[0]; }
    const t_ptr<SSIRecord>& back() const { return entries()[size_ - 1]; }

    // The items that only the batch holds go with it; the block stays for any other.
    static void operator delete(SSIRecordBatch* batch, std::destroying_delete_t, size_t);

private:
    friend class SSIRecord;

    explicit SSIRecordBatch(size_t blockSize) : blockSize_(static_cast<uint32_t>(blockSize)) {}

    t_ptr<SSIRecord>* entries() const {
        return reinterpret_cast<t_ptr<SSIRecord>*>(
            reinterpret_cast<char*>(const_cast<SSIRecordBatch*>(this)) + sizeof(SSIRecordBatch));
    }
    // Frees the block once the batch and its items are all gone.
    void letGo(int32_t holds);

    uint32_t size_ = 0;
    uint32_t blockSize_;
    // One for the batch and one for each item made in the block.
    std::atomic<int32_t> holds_{1};
    // Keeps the items' TLVs; set once they are all read.
    t_ptr<TLVChain> tlvs_;
};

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

    // The items in wire order (see SSIRecordBatch::read), read once and kept as long as the
    // SNAC; never null.
    const t_ptr<SSIRecordBatch>& records() const;

private:
    mutable t_ptr<SSIRecordBatch> records_;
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
