// Type-length-value fields: construction, wire reading and lookups in TLV containers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "foundation/block_cache.h"
#include "foundation/lazy_once.h"
#include "protocol/item.h"
#include "protocol/reader.h"

namespace vastren {

// A TLV as it lies in the bytes read: its type and a view of its value.
struct TlvInPlace {
    uint16_t type;
    std::span<const uint8_t> value;
};

// The next whole TLV at the reader, which moves past it; false, and the reader untouched,
// when its header or value does not fit. Every reader of TLVs walks the wire by this.
inline bool NextTLV(SpanReader& reader, TlvInPlace& tlv) {
    const std::span<const uint8_t> rest = reader.rest();
    if (rest.size() < 4 || reader.truncated()) {
        return false;
    }
    const size_t length = static_cast<size_t>((rest[2] << 8) | rest[3]);
    if (rest.size() - 4 < length) {
        return false;
    }
    tlv.type = static_cast<uint16_t>((rest[0] << 8) | rest[1]);
    tlv.value = rest.subspan(4, length);
    reader.skip(4 + length);
    return true;
}

class TLV;
class TLVChain;
class TLVChainBuilder;
using TLVList = std::list<t_ptr<TLV>, BlockAllocator<t_ptr<TLV>>>;
using TLVVector = std::vector<t_ptr<TLV>, BlockAllocator<t_ptr<TLV>>>;

// Reads up to maxCount TLVs at the reader, which reads bytes, as the copying ReadTLVChain
// below does, but in place: see TLVChain. Never null; should the reader read other bytes,
// the TLVs are copies.
t_ptr<TLVChain> ReadTLVChain(const t_ptr<charvector>& bytes, SpanReader& reader,
                             size_t maxCount = SIZE_MAX);
// The same with the bytes lent instead of counted: the caller keeps them, unchanged, for as
// long as it holds the chain, and calls lenderGoes() on the chain before it lets go of it.
t_ptr<TLVChain> ReadLentTLVChain(const charvector& bytes, SpanReader& reader,
                                 size_t maxCount = SIZE_MAX);

class TLV final : public ITEM {
public:
    // Shares value (no copy); an empty pointer stands for an empty value.
    TLV(uint16_t type, t_ptr<charvector> value);
    ~TLV() override = default;

    // A TLV with a copy of value, made in one block with its value buffer.
    static t_ptr<TLV> copyOf(uint16_t type, std::span<const uint8_t> value);

    // A TLV made by copyOf lives in its value's block and frees nothing of its own; it holds
    // the value until it goes. One of a chain read without a copy lets go of its chain's block.
    static void operator delete(TLV* tlv, std::destroying_delete_t, size_t size);
    // The pair a new-expression uses; its delete serves only a constructor that throws.
    static void* operator new(size_t size) { return AllocateBlock(size); }
    static void operator delete(void* block, size_t size) noexcept { FreeBlock(block, size); }

    // Type, the low 16 bits of the value length, then the value (at most 0xFFFF bytes).
    t_ptr<charvector> encode() const override;

    uint16_t type() const { return type_; }
    // Never empty; the same buffer on every call.
    const t_ptr<charvector>& value() const;
    std::span<const uint8_t> valueBytes() const {
        return inChain() ? std::span<const uint8_t>(chainValue_, chainLength_) : BytesOf(*value_);
    }

private:
    friend class TLVChain;
    friend class TLVChainBuilder;
    friend t_ptr<TLVChain> ReadTLVChain(const t_ptr<charvector>&, SpanReader&, size_t);

    // Where a TLV lives: in a block of its own, in its value's, or (any larger number) that
    // many bytes behind the start of its chain's block.
    static constexpr uint32_t kOwnBlock = 0;
    static constexpr uint32_t kValueBlock = 1;

    struct InValueBlock {};
    TLV(InValueBlock, uint16_t type, t_ptr<charvector> value);
    struct InChain {};
    TLV(InChain, uint16_t type, std::span<const uint8_t> value, uint32_t home)
        : ITEM(kItemKindTlv, 1),
          type_(type),
          chainLength_(static_cast<uint16_t>(value.size())),
          chainValue_(value.data()),
          home_(home) {}

    bool inChain() const { return home_ > kValueBlock; }

    uint16_t type_;
    uint16_t chainLength_ = 0;
    // In a chain: empty until value() is first asked for.
    mutable t_ptr<charvector> value_;
    const uint8_t* chainValue_ = nullptr;
    mutable LazyOnce valueOnce_;
    uint32_t home_ = kOwnBlock;
};

// TLVs read in one go without a copy. The chain, its TLVs and the pointers to them live in
// one block, which holds the bytes the TLVs read their values in; it goes when the chain and
// every TLV of it have gone, so a TLV may be kept longer than the chain and the bytes. The TLV
// objects of a chain read by ReadTLVChain are made on first use of begin(), data() or
// operator[]; size() and find() need none. A TLV's value() makes a buffer of its own on
// first use.
class TLVChain final : public BasePtr {
public:
    const t_ptr<TLV>* begin() const { return tlvs(); }
    const t_ptr<TLV>* end() const { return tlvs() + size_; }
    const t_ptr<TLV>* data() const { return tlvs(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const t_ptr<TLV>& operator[](size_t i) const { return tlvs()[i]; }

    // The value of the first TLV of the type, as FindTLV would give it.
    std::optional<std::span<const uint8_t>> find(uint16_t type) const;

    // The TLVs that only the chain holds go with it; the block stays for any other.
    static void operator delete(TLVChain* chain, std::destroying_delete_t, size_t);

    // For a chain read in lent bytes: called by the lender, which still holds the chain and
    // the bytes, just before it lets go of both. Counts the bytes for the chain should anyone
    // else still hold the chain or one of its TLVs.
    void lenderGoes() {
        // Most chains are held by the lender alone and none of their TLVs was made.
        if (bytes_ && !countsBytes_ && (refCount() > 1 || made_ > 0)) {
            countBytesIfShared();
        }
    }

private:
    friend class TLV;
    friend class TLVChainBuilder;
    friend t_ptr<TLVChain> ReadTLVChain(const t_ptr<charvector>&, SpanReader&, size_t);
    friend t_ptr<TLVChain> ReadLentTLVChain(const charvector&, SpanReader&, size_t);

    // Where a TLV read in place lies, noted before its object is made.
    struct Place {
        uint32_t offset;  // of its value in bytes_
        uint16_t type;
        uint16_t length;
    };

    TLVChain(const charvector* bytes, size_t blockSize, uint32_t capacity)
        : blockSize_(static_cast<uint32_t>(blockSize)), capacity_(capacity), bytes_(bytes) {}

    // A chain with room for capacity TLVs: read in place in bytes, or copied when there are
    // none. Counted bytes stay until the block goes; lent ones only while the lender lends.
    static t_ptr<TLVChain> make(const charvector* bytes, bool counted, size_t capacity);
    static t_ptr<TLVChain> read(const charvector* bytes, bool counted, SpanReader& reader,
                                size_t maxCount);
    // Notes the whole TLVs at the start of bytes, which the chain's bytes hold, up to the room
    // in all; gives the length they take. makeTlvs makes their objects.
    size_t readInPlace(std::span<const uint8_t> bytes);
    // The same, copied and made at once, with the reader moved past them.
    void readCopies(SpanReader& reader);
    // Makes the objects of the TLVs noted since the last time; alone: nobody else holds the
    // chain yet.
    void makeTlvs(bool alone) const;
    const t_ptr<TLV>* tlvs() const {
        tlvsMade_.run([this] { makeTlvs(false); });
        return entries();
    }

    char* block() const { return reinterpret_cast<char*>(const_cast<TLVChain*>(this)); }
    // The block after the chain: capacity_ slots, then, for a chain read in place, capacity_
    // places and room for capacity_ TLVs.
    t_ptr<TLV>* entries() const {
        return reinterpret_cast<t_ptr<TLV>*>(block() + sizeof(TLVChain));
    }
    Place* places() const {
        return reinterpret_cast<Place*>(block() + sizeof(TLVChain) +
                                        capacity_ * sizeof(t_ptr<TLV>));
    }
    void countBytesIfShared();
    // Frees the block once the chain and its TLVs are all gone.
    void letGo(int32_t holds);

    uint32_t size_ = 0;
    // The first made_ of the size_ TLVs have their objects.
    mutable uint32_t made_ = 0;
    uint32_t blockSize_;
    uint32_t capacity_;
    // One for the chain and one for each TLV made in the block.
    mutable std::atomic<int32_t> holds_{1};
    mutable LazyOnce tlvsMade_;
    const charvector* bytes_;
    // Whether the chain holds a count on bytes_, which it lets go of with the block.
    bool countsBytes_ = false;
};

// One chain read in place from several runs of TLVs in one buffer, run by run: for bytes
// that hold many short chains, such as a list reply's items, one block instead of one each.
class TLVChainBuilder {
public:
    // Room for capacity TLVs in all, read in bytes, which must not be null.
    TLVChainBuilder(const t_ptr<charvector>& bytes, size_t capacity);

    // The whole TLVs at the start of run, which must lie in the bytes, as many as the room
    // left takes, with their objects. They stay in the chain.
    std::span<const t_ptr<TLV>> read(std::span<const uint8_t> run) {
        TLVChain& chain = *chain_;
        const uint32_t first = chain.size_;
        chain.readInPlace(run);
        chain.makeTlvs(true);
        return {chain.entries() + first, chain.size_ - first};
    }

    const t_ptr<TLVChain>& chain() const { return chain_; }
    // Hands the chain over once every run has been read: the builder reads no more.
    t_ptr<TLVChain> take() && { return std::move(chain_); }

private:
    t_ptr<TLVChain> chain_;
};

// NextTLV's walk over plain pointers: this runs for every TLV of every presence notice.
inline size_t TLVChain::readInPlace(std::span<const uint8_t> bytes) {
    const uint8_t* at = bytes.data();
    const uint8_t* const end = at + bytes.size();
    const uint8_t* const base = bytes_->bytes();
    Place* const place = places();
    uint32_t count = size_;
    while (count < capacity_ && end - at >= 4) {
        // The header in one big-endian load: type, then length.
        const uint32_t header =
            (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
        const auto length = static_cast<uint16_t>(header & 0xFFFF);
        if (end - at - 4 < length) {
            break;
        }
        ::new (place + count) Place{static_cast<uint32_t>(at + 4 - base),
                                    static_cast<uint16_t>(header >> 16), length};
        ++count;
        at += 4 + length;
    }
    size_ = count;
    return static_cast<size_t>(at - bytes.data());
}

constexpr uint16_t kPasswordTlvType = 0x0002;

t_ptr<TLV> MakeTLV(uint16_t type, t_ptr<charvector> value);
t_ptr<TLV> MakeTLV16(uint16_t type, uint16_t value);
t_ptr<TLV> MakeTLV32(uint16_t type, uint32_t value);
// The text in the ANSI code page, without a terminating zero.
t_ptr<TLV> MakeTextTLV(uint16_t type, const std::u16string& text);
// Type 0x0002: the ANSI password, roasted once here; encode sends it as it is.
t_ptr<TLV> MakePasswordTLV(const std::u16string& password);
// XORs each byte with the protocol's 16-byte roasting table, in place.
void RoastPassword(charvector& bytes);

// Reads one TLV at the reader's position and copies its value. When the header or the
// value does not fit into what remains, returns nothing and leaves the reader untouched.
t_ptr<TLV> ReadTLV(SpanReader& reader);
t_ptr<TLV> ReadTLV(const charvector& buffer, int32_t& position);

// Reads up to maxCount TLVs, stopping at the end or at the first one that does not fit.
TLVVector ReadTLVChain(SpanReader& reader, size_t maxCount = SIZE_MAX);
// The same, appended to a container the caller keeps.
void ReadTLVChain(SpanReader& reader, TLVList& out, size_t maxCount = SIZE_MAX);
void ReadTLVChain(SpanReader& reader, TLVVector& out, size_t maxCount = SIZE_MAX);

// Walks whole TLVs in place as ReadTLVChain reads them, without making any: moves past up
// to maxCount of them, or gives the value of the first of a type.
void SkipTLVChain(SpanReader& reader, size_t maxCount = SIZE_MAX);
std::optional<std::span<const uint8_t>> FindTLVValue(std::span<const uint8_t> chain, uint16_t type);

t_ptr<TLV> FindTLV(const TLVList& list, uint16_t type);
t_ptr<TLV> FindTLV(std::span<const t_ptr<TLV>> tlvs, uint16_t type);

bool operator==(const TLV& a, const TLV& b);
std::ostream& operator<<(std::ostream& out, const TLV& tlv);
// Lower-case hex bytes separated by spaces, for diagnostics and test failures.
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace vastren
