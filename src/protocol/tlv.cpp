#include "protocol/tlv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "foundation/text.h"
#include "protocol/writer.h"

namespace vastren {

namespace {

constexpr std::array<uint8_t, 16> kRoastTable = {0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92,
                                                 0x71, 0xA3, 0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C};

constexpr int32_t kMaxTlvValue = 0xFFFF;

template <typename Container>
void ReadChainInto(SpanReader& reader, Container& out, size_t maxCount) {
    for (size_t read = 0; read < maxCount && !reader.atEnd(); ++read) {
        t_ptr<TLV> tlv = ReadTLV(reader);
        if (!tlv) {
            break;
        }
        out.push_back(std::move(tlv));
    }
}

// How many whole TLVs, up to maxCount, follow at the reader, which stays where it is.
size_t CountTLVs(const SpanReader& reader, size_t maxCount) {
    SpanReader scan = reader;
    TlvInPlace tlv;
    size_t count = 0;
    while (count < maxCount && NextTLV(scan, tlv)) {
        ++count;
    }
    return count;
}

bool Within(std::span<const uint8_t> part, const charvector& whole) {
    const auto begin = reinterpret_cast<uintptr_t>(whole.bytes());
    const auto first = reinterpret_cast<uintptr_t>(part.data());
    return first >= begin && part.size() <= static_cast<size_t>(whole.length()) &&
           first - begin <= static_cast<size_t>(whole.length()) - part.size();
}

template <typename Container>
t_ptr<TLV> FindIn(const Container& list, uint16_t type) {
    for (const t_ptr<TLV>& tlv : list) {
        if (tlv && tlv->type() == type) {
            return tlv;
        }
    }
    return nullptr;
}

}  // namespace

namespace {

// A chain of a whole frame payload takes a few MiB at most; a longer one is copied.
constexpr size_t kMaxChainTlvs = 0x10000;
// Up to this many, a chain's block is made for as many TLVs as the bytes or the count allow;
// beyond, they are counted first.
constexpr size_t kRoughCount = 32;

}  // namespace

t_ptr<TLVChain> ReadTLVChain(const t_ptr<charvector>& bytes, SpanReader& reader, size_t maxCount) {
    return TLVChain::read(bytes.get(), true, reader, maxCount);
}

t_ptr<TLVChain> ReadLentTLVChain(const charvector& bytes, SpanReader& reader, size_t maxCount) {
    return TLVChain::read(&bytes, false, reader, maxCount);
}

t_ptr<TLVChain> TLVChain::read(const charvector* bytes, bool counted, SpanReader& reader,
                               size_t maxCount) {
    const std::span<const uint8_t> rest = reader.rest();
    // Each TLV takes at least its 4-byte header.
    size_t capacity = reader.truncated() ? 0 : std::min(maxCount, rest.size() / 4);
    if (capacity > kRoughCount) {
        capacity = CountTLVs(reader, capacity);
    }
    const bool inPlace = capacity > 0 && capacity <= kMaxChainTlvs && bytes && Within(rest, *bytes);
    t_ptr<TLVChain> chain = make(inPlace ? bytes : nullptr, counted, capacity);
    if (inPlace) {
        reader.skip(chain->readInPlace(rest));
    } else {
        chain->readCopies(reader);
    }
    return chain;
}

t_ptr<TLVChain> TLVChain::make(const charvector* bytes, bool counted, size_t capacity) {
    static_assert(sizeof(TLVChain) % alignof(TLV) == 0 && sizeof(t_ptr<TLV>) % alignof(TLV) == 0 &&
                  sizeof(Place) % alignof(TLV) == 0);
    const size_t slotSize = sizeof(t_ptr<TLV>) + (bytes ? sizeof(Place) + sizeof(TLV) : 0);
    const size_t size = sizeof(TLVChain) + capacity * slotSize;
    void* const memory = AllocateBlock(size);
    t_ptr<TLVChain> chain =
        HoldNew(::new (memory) TLVChain(bytes, size, static_cast<uint32_t>(capacity)));
    if (bytes && counted) {
        bytes->addRef();
        chain->countsBytes_ = true;
    }
    return chain;
}

void TLVChain::readCopies(SpanReader& reader) {
    // Each copy counted as it is made, so that one that throws lets go of the others.
    t_ptr<TLV>* const slot = entries();
    while (size_ < capacity_) {
        t_ptr<TLV> tlv = ReadTLV(reader);
        if (!tlv) {
            break;
        }
        ::new (slot + size_) t_ptr<TLV>(std::move(tlv));
        ++size_;
        made_ = size_;
    }
}

void TLVChain::makeTlvs(bool alone) const {
    if (made_ == size_) {
        return;
    }
    t_ptr<TLV>* const slot = entries();
    const Place* const place = places();
    const uint8_t* const base = bytes_->bytes();
    auto home = static_cast<uint32_t>(
        sizeof(TLVChain) + capacity_ * (sizeof(t_ptr<TLV>) + sizeof(Place)) + made_ * sizeof(TLV));
    for (uint32_t i = made_; i < size_; ++i) {
        const std::span<const uint8_t> value(base + place[i].offset, place[i].length);
        ::new (slot + i) t_ptr<TLV>(
            HoldNew(::new (block() + home) TLV(TLV::InChain{}, place[i].type, value, home)));
        home += sizeof(TLV);
    }
    const auto fresh = static_cast<int32_t>(size_ - made_);
    made_ = size_;
    if (alone) {
        holds_.store(holds_.load(std::memory_order_relaxed) + fresh, std::memory_order_relaxed);
    } else {
        holds_.fetch_add(fresh, std::memory_order_relaxed);
    }
}

std::optional<std::span<const uint8_t>> TLVChain::find(uint16_t type) const {
    if (!bytes_) {
        const t_ptr<TLV> tlv = FindTLV(std::span<const t_ptr<TLV>>(entries(), size_), type);
        return tlv ? std::optional(tlv->valueBytes()) : std::nullopt;
    }
    const Place* const place = places();
    for (uint32_t i = 0; i < size_; ++i) {
        if (place[i].type == type) {
            return std::span<const uint8_t>(bytes_->bytes() + place[i].offset, place[i].length);
        }
    }
    return std::nullopt;
}

TLVChainBuilder::TLVChainBuilder(const t_ptr<charvector>& bytes, size_t capacity)
    : chain_(TLVChain::make(bytes.get(), true, capacity)) {}

// Once the lender has gone, only holders of the chain or of a TLV of it reach the bytes, and
// a new holder can only copy an existing one. So when the lender, which holds the chain, sees
// the chain's count at 1 and every made TLV's at 1 (the chain's slot), nobody else can reach
// the bytes, now or later; the acquire loads make whatever earlier holders did with them
// happen before the lender lets go. Otherwise a holder may still read them: the lender counts
// them for the chain, which it still holds, so the block cannot go meanwhile, and notes so.
// Whoever frees the block last reads that note after an acquire on holds_ or on the chain's
// count, which the lender's own release of the chain follows. A holder that lets go while the
// lender looks only makes the count one the chain did not need.
void TLVChain::countBytesIfShared() {
    bool shared = refCount() > 1;
    const t_ptr<TLV>* const slot = entries();
    for (uint32_t i = 0; !shared && i < made_; ++i) {
        shared = slot[i]->refCount() > 1;
    }
    if (shared) {
        bytes_->addRef();
        countsBytes_ = true;
    }
}

void TLVChain::operator delete(TLVChain* chain, std::destroying_delete_t, size_t) {
    int32_t gone = 1;  // the chain's own hold
    t_ptr<TLV>* const entries = chain->entries();
    for (uint32_t i = 0; i < chain->made_; ++i) {
        // A TLV in a chain's block is in this one's. Held by this slot alone, nobody else
        // can count it meanwhile; if its value was never asked for either, it owns nothing
        // and its storage simply goes with the block, destructor and all.
        TLV* const tlv = entries[i].get();
        const bool onlyHere = tlv->inChain() && tlv->refCount() == 1;
        if (onlyHere && !tlv->value_) {
            ++gone;
            continue;
        }
        entries[i].detach();
        std::destroy_at(&entries[i]);
        if (onlyHere) {
            tlv->~TLV();
            ++gone;
        } else {
            tlv->release();
        }
    }
    chain->letGo(gone);
}

void TLVChain::letGo(int32_t holds) {
    if (!ReleaseHolds(holds_, holds)) {
        return;
    }
    const charvector* const bytes = countsBytes_ ? bytes_ : nullptr;
    const uint32_t size = blockSize_;
    this->~TLVChain();
    FreeBlock(this, size);
    if (bytes) {
        bytes->release();
    }
}

TLV::TLV(uint16_t type, t_ptr<charvector> value)
    : ITEM(kItemKindTlv, 1), type_(type), value_(value ? std::move(value) : make_t<charvector>()) {}

TLV::TLV(InValueBlock, uint16_t type, t_ptr<charvector> value)
    : ITEM(kItemKindTlv, 1), type_(type), value_(std::move(value)), home_(kValueBlock) {}

const t_ptr<charvector>& TLV::value() const {
    if (inChain()) {
        valueOnce_.run([this] { value_ = charvector::copyOf(chainValue_, chainLength_); });
    }
    return value_;
}

t_ptr<TLV> TLV::copyOf(uint16_t type, std::span<const uint8_t> value) {
    static_assert(alignof(TLV) <= alignof(void*) && sizeof(TLV) % alignof(void*) == 0);
    if (value.size() > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    void* room = nullptr;
    t_ptr<charvector> bytes =
        charvector::copyOf(value.data(), static_cast<int32_t>(value.size()), sizeof(TLV), &room);
    if (!room) {
        return MakeTLV(type, std::move(bytes));
    }
    return HoldNew(::new (room) TLV(InValueBlock{}, type, std::move(bytes)));
}

void TLV::operator delete(TLV* tlv, std::destroying_delete_t, size_t size) {
    if (!tlv->inChain()) {
        DeleteRiderOrBlock(tlv, tlv->value_, tlv->home_ == kValueBlock, size);
        return;
    }
    auto* const chain = reinterpret_cast<TLVChain*>(reinterpret_cast<char*>(tlv) - tlv->home_);
    tlv->~TLV();
    chain->letGo(1);
}

t_ptr<charvector> TLV::encode() const {
    // The length field holds 16 bits; writing more value bytes than it announces would
    // desynchronise the peer's stream, so an oversized value is cut to what it can say.
    const std::span<const uint8_t> value = valueBytes();
    const auto length = static_cast<int32_t>(std::min(value.size(), size_t{kMaxTlvValue}));
    auto out = make_t<charvector>(length + 4);
    AppendUInt16BE(*out, type_);
    AppendUInt16BE(*out, static_cast<uint16_t>(length));
    out->append(value.data(), length);
    return out;
}

t_ptr<TLV> MakeTLV(uint16_t type, t_ptr<charvector> value) {
    return make_t<TLV>(type, std::move(value));
}

t_ptr<TLV> MakeTLV16(uint16_t type, uint16_t value) {
    auto bytes = make_t<charvector>(2);
    AppendUInt16BE(*bytes, value);
    return MakeTLV(type, bytes);
}

t_ptr<TLV> MakeTLV32(uint16_t type, uint32_t value) {
    auto bytes = make_t<charvector>(4);
    AppendUInt32BE(*bytes, value);
    return MakeTLV(type, bytes);
}

t_ptr<TLV> MakeTextTLV(uint16_t type, const std::u16string& text) {
    return MakeTLV(type, WideToAnsiBytes(text));
}

void RoastPassword(charvector& bytes) {
    uint8_t* data = bytes.bytes();
    for (int32_t i = 0; i < bytes.length(); ++i) {
        data[i] ^= kRoastTable[static_cast<size_t>(i) % kRoastTable.size()];
    }
}

t_ptr<TLV> MakePasswordTLV(const std::u16string& password) {
    t_ptr<charvector> bytes = WideToAnsiBytes(password);
    if (bytes) {
        RoastPassword(*bytes);
    }
    return MakeTLV(kPasswordTlvType, bytes);
}

t_ptr<TLV> ReadTLV(SpanReader& reader) {
    TlvInPlace tlv;
    if (!NextTLV(reader, tlv)) {
        return nullptr;
    }
    return TLV::copyOf(tlv.type, tlv.value);
}

void SkipTLVChain(SpanReader& reader, size_t maxCount) {
    TlvInPlace tlv;
    for (size_t read = 0; read < maxCount && NextTLV(reader, tlv); ++read) {
    }
}

std::optional<std::span<const uint8_t>> FindTLVValue(std::span<const uint8_t> chain,
                                                     uint16_t type) {
    SpanReader reader(chain);
    TlvInPlace tlv;
    while (NextTLV(reader, tlv)) {
        if (tlv.type == type) {
            return tlv.value;
        }
    }
    return std::nullopt;
}

t_ptr<TLV> ReadTLV(const charvector& buffer, int32_t& position) {
    if (position < 0 || position > buffer.length()) {
        return nullptr;
    }
    SpanReader reader(buffer, static_cast<size_t>(position));
    t_ptr<TLV> tlv = ReadTLV(reader);
    if (tlv) {
        position = static_cast<int32_t>(reader.position());
    }
    return tlv;
}

TLVVector ReadTLVChain(SpanReader& reader, size_t maxCount) {
    TLVVector tlvs;
    ReadTLVChain(reader, tlvs, maxCount);
    return tlvs;
}

void ReadTLVChain(SpanReader& reader, TLVList& out, size_t maxCount) {
    ReadChainInto(reader, out, maxCount);
}

void ReadTLVChain(SpanReader& reader, TLVVector& out, size_t maxCount) {
    ReadChainInto(reader, out, maxCount);
}

t_ptr<TLV> FindTLV(const TLVList& list, uint16_t type) {
    return FindIn(list, type);
}

t_ptr<TLV> FindTLV(std::span<const t_ptr<TLV>> tlvs, uint16_t type) {
    return FindIn(tlvs, type);
}

bool operator==(const TLV& a, const TLV& b) {
    const auto av = a.valueBytes();
    const auto bv = b.valueBytes();
    return a.type() == b.type() && std::equal(av.begin(), av.end(), bv.begin(), bv.end());
}

std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += digits;
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const TLV& tlv) {
    char type[8];
    std::snprintf(type, sizeof type, "%04x", tlv.type());
    return out << "TLV " << type << " [" << HexBytes(tlv.valueBytes()) << "]";
}

}  // namespace vastren
