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

template <typename Container>
t_ptr<TLV> FindIn(const Container& list, uint16_t type) {
    for (const t_ptr<TLV>& tlv : list) {
        if (tlv && tlv->type() == type) {
            return tlv;
        }
    }
    return nullptr;
}

struct TlvInPlace {
    uint16_t type;
    std::span<const uint8_t> value;
};

}  // namespace

TLV::TLV(uint16_t type, t_ptr<charvector> value)
    : ITEM(kItemKindTlv, 1), type_(type), value_(value ? std::move(value) : make_t<charvector>()) {}

TLV::TLV(InValueBlock, uint16_t type, t_ptr<charvector> value)
    : ITEM(kItemKindTlv, 1), type_(type), inValueBlock_(true), value_(std::move(value)) {}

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
    DeleteRiderOrBlock(tlv, tlv->value_, tlv->inValueBlock_, size);
}

t_ptr<charvector> TLV::encode() const {
    // The length field holds 16 bits; writing more value bytes than it announces would
    // desynchronise the peer's stream, so an oversized value is cut to what it can say.
    const int32_t length = std::min(value_->length(), kMaxTlvValue);
    auto out = make_t<charvector>(length + 4);
    AppendUInt16BE(*out, type_);
    AppendUInt16BE(*out, static_cast<uint16_t>(length));
    out->append(value_->data(), length);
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

namespace {

// The next whole TLV at the reader, which moves past it; nothing, and the reader
// untouched, when its header or value does not fit.
std::optional<TlvInPlace> NextTLV(SpanReader& reader) {
    const std::span<const uint8_t> rest = reader.rest();
    if (reader.truncated() || rest.size() < 4) {
        return std::nullopt;
    }
    const uint16_t type = static_cast<uint16_t>((rest[0] << 8) | rest[1]);
    const size_t length = static_cast<size_t>((rest[2] << 8) | rest[3]);
    if (rest.size() - 4 < length) {
        return std::nullopt;
    }
    reader.skip(4);
    return TlvInPlace{type, reader.bytes(length)};
}

}  // namespace

t_ptr<TLV> ReadTLV(SpanReader& reader) {
    const std::optional<TlvInPlace> tlv = NextTLV(reader);
    if (!tlv) {
        return nullptr;
    }
    return TLV::copyOf(tlv->type, tlv->value);
}

void SkipTLVChain(SpanReader& reader, size_t maxCount) {
    for (size_t read = 0; read < maxCount && !reader.atEnd(); ++read) {
        if (!NextTLV(reader)) {
            break;
        }
    }
}

std::optional<std::span<const uint8_t>> FindTLVValue(std::span<const uint8_t> chain,
                                                     uint16_t type) {
    SpanReader reader(chain);
    while (!reader.atEnd()) {
        const std::optional<TlvInPlace> tlv = NextTLV(reader);
        if (!tlv) {
            break;
        }
        if (tlv->type == type) {
            return tlv->value;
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
