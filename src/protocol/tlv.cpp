#include "protocol/tlv.h"

#include <algorithm>
#include <array>
#include <cstdio>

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

struct TlvInPlace {
    uint16_t type;
    std::span<const uint8_t> value;
};

// The next whole TLV at the reader, which moves past it; false, and the reader untouched,
// when its header or value does not fit.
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

// A header holding the bytes the chain was read from, then the TLVs, each counting once on
// the block.
class TLV::Block final : public BasePtr {
public:
    template <typename Container>
    static void readInto(const t_ptr<charvector>& bytes, SpanReader& reader, Container& out,
                         size_t maxCount);

    static void operator delete(Block* block, std::destroying_delete_t, size_t);

private:
    Block(t_ptr<charvector> bytes, uint32_t size) : size_(size), bytes_(std::move(bytes)) {}

    // A chain of a whole frame payload takes a few MiB at most; longer ones are copied.
    static constexpr size_t kMaxTlvs = 0x10000;
    // Up to this many, a block is made for as many TLVs as the bytes or the count allow;
    // beyond, for the TLVs there are.
    static constexpr size_t kRoughCount = 32;

    uint32_t size_;
    t_ptr<charvector> bytes_;
};

template <typename Container>
void TLV::Block::readInto(const t_ptr<charvector>& bytes, SpanReader& reader, Container& out,
                          size_t maxCount) {
    const std::span<const uint8_t> rest = reader.rest();
    SpanReader probe = reader;
    TlvInPlace first;
    if (maxCount == 0 || !NextTLV(probe, first)) {
        return;  // so that a block made holds at least one TLV
    }
    // Each TLV takes at least its 4-byte header.
    size_t slots = std::min(maxCount, rest.size() / 4);
    if (slots > kRoughCount) {
        slots = CountTLVs(reader, std::min(slots, kMaxTlvs + 1));
    }
    if (slots > kMaxTlvs || !bytes || !Within(rest, *bytes)) {
        ReadChainInto(reader, out, maxCount);
        return;
    }
    if constexpr (requires { out.reserve(slots); }) {
        out.reserve(out.size() + slots);
    }
    // With room reserved no push throws, and the count is set once at the end; else each
    // TLV is counted as it is made, so that a push that throws lets go of what was made.
    constexpr bool kCountAtEnd = requires {
        out.reserve(slots);
    };
    static_assert(sizeof(Block) % alignof(TLV) == 0);
    const size_t size = sizeof(Block) + slots * sizeof(TLV);
    char* const memory = static_cast<char*>(AllocateBlock(size));
    const Block* const block = ::new (memory) Block(bytes, static_cast<uint32_t>(size));
    const uint8_t* at = rest.data();
    const uint8_t* const end = at + rest.size();
    uint32_t home = sizeof(Block);
    const uint32_t last = static_cast<uint32_t>(size);
    int32_t made = 0;
    // The first TLV fits, as checked above.
    do {
        const auto length = static_cast<uint16_t>((at[2] << 8) | at[3]);
        if (end - at - 4 < length) {
            break;
        }
        if constexpr (!kCountAtEnd) {
            block->setHolders(made + 1);
        }
        const auto type = static_cast<uint16_t>((at[0] << 8) | at[1]);
        out.push_back(HoldNew(::new (memory + home) TLV(InChain{}, type, {at + 4, length}, home)));
        ++made;
        at += 4 + length;
        home += sizeof(TLV);
    } while (home != last && end - at >= 4);
    if constexpr (kCountAtEnd) {
        block->setHolders(made);
    }
    reader.skip(static_cast<size_t>(at - rest.data()));
}

void TLV::Block::operator delete(Block* block, std::destroying_delete_t, size_t) {
    const t_ptr<charvector> bytes = std::move(block->bytes_);
    const uint32_t size = block->size_;
    block->~Block();
    FreeBlock(block, size);
}

TLV::TLV(uint16_t type, t_ptr<charvector> value)
    : ITEM(kItemKindTlv, 1), type_(type), value_(value ? std::move(value) : make_t<charvector>()) {}

TLV::TLV(InValueBlock, uint16_t type, t_ptr<charvector> value)
    : ITEM(kItemKindTlv, 1), type_(type), value_(std::move(value)), home_(kValueBlock) {}

TLV::TLV(InChain, uint16_t type, std::span<const uint8_t> value, uint32_t home)
    : ITEM(kItemKindTlv, 1),
      type_(type),
      chainLength_(static_cast<uint16_t>(value.size())),
      chainValue_(value.data()),
      home_(home) {}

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
    const BasePtr* const block =
        reinterpret_cast<const BasePtr*>(reinterpret_cast<const char*>(tlv) - tlv->home_);
    tlv->~TLV();
    block->release();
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

void ReadTLVChain(const t_ptr<charvector>& bytes, SpanReader& reader, TLVVector& out,
                  size_t maxCount) {
    TLV::Block::readInto(bytes, reader, out, maxCount);
}

void ReadTLVChain(const t_ptr<charvector>& bytes, SpanReader& reader, TLVList& out,
                  size_t maxCount) {
    TLV::Block::readInto(bytes, reader, out, maxCount);
}

t_ptr<TLV> FindTLV(const TLVList& list, uint16_t type) {
    return FindIn(list, type);
}

t_ptr<TLV> FindTLV(const TLVVector& list, uint16_t type) {
    return FindIn(list, type);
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
