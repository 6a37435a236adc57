/*
 * Builds the server's half of an OSCAR-style instant-messaging exchange for tests and decodes what
 * the client under test sends. Outgoing bodies are assembled by chaining appends on a Builder and
 * copying the bytes out with take(); nested blocks get their own Builder first, because their byte
 * length has to be written ahead of them. EncodeSnac puts a header in front of such a body and
 * EncodeFrame adds the outer frame header. Incoming data goes through a SpanReader that pulls
 * fields in wire order, usually with one truncation test after a group of reads. Apart from
 * constants nothing is shared between calls, so the functions can be used in any order.
 */
#include "wire.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>

#include "foundation/text.h"
#include "protocol/tlv.h"
#include "protocol/writer.h"

namespace vastren::testserver {

namespace {

// These 16 bytes and kUtf8CapabilityText are the binary and text forms of one identifier, so a
// change to either must be made in both. The relay identifier below differs from it only in the
// fourth byte.
constexpr std::array<uint8_t, 16> kUtf8Capability = {
    0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
constexpr std::array<uint8_t, 16> kRelayCapability = {
    0x09, 0x46, 0x13, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
constexpr char kUtf8CapabilityText[] = "{0946134E-4C7F-11D1-8222-444553540000}";

constexpr uint16_t kUserClass = 0x0050;
// Presence flags sent with every status: the direct-connection-by-request bit.
constexpr uint16_t kStatusFlags = 0x1000;

// Reads a length byte and that many characters, the form Builder::uin writes. It does not report a
// short read itself; callers test reader.truncated() afterwards, before they use the result.
std::string ReadUin(SpanReader& reader) {
    const uint8_t length = reader.u8();
    return ToString(reader.bytes(length));
}

// The fixed TLVs the server puts in front of every user-info block and message.
void UserInfoTlvs(Builder& out, uint16_t status, std::span<const uint8_t> caps, bool withCaps) {
    // Writes five TLVs, or six with capabilities, but not their count. UserInfoBlock and
    // MessageHeader write that count just before calling here, so adding or removing a TLV means
    // changing the 5 and 6 in both.
    out.tlv16(0x0001, kUserClass)
        .tlv32(0x0006, (uint32_t{kStatusFlags} << 16) | status)
        .tlv32(0x000A, 0x7F000001)
        .tlv32(0x000F, 0)
        .tlv32(0x0003, 0x40000000);
    if (withCaps) {
        out.tlv(0x000D, caps);
    }
}

// Starts the body for the three channel message builders. The count of 5 covers only the user-info
// TLVs written here, which is why capabilities are switched off; the TLV holding the message
// itself is appended by the caller and is not counted.
void MessageHeader(Builder& out, uint64_t cookie, uint16_t channel, const std::string& sender,
                   uint16_t status) {
    out.u64(cookie).u16(channel).uin(sender).u16(0).u16(5);
    UserInfoTlvs(out, status, {}, false);
}

// Little-endian length, text and a closing zero byte, with the zero included in the length: "hi"
// becomes 03 00 68 69 00.
Bytes LeString(const std::string& text) {
    Builder out;
    out.u16le(static_cast<uint16_t>(text.size() + 1)).text(text).u8(0);
    return out.take();
}

}  // namespace

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string ToString(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Builder& Builder::u8(uint8_t value) {
    buffer_->appendByte(value);
    return *this;
}

Builder& Builder::u16(uint16_t value) {
    AppendUInt16BE(*buffer_, value);
    return *this;
}

Builder& Builder::u32(uint32_t value) {
    AppendUInt32BE(*buffer_, value);
    return *this;
}

Builder& Builder::u64(uint64_t value) {
    AppendUInt64BE(*buffer_, value);
    return *this;
}

// Written as two single bytes, low one first, because the 16-bit append used by u16 is big-endian:
// 0x07D0 goes out as D0 07.
Builder& Builder::u16le(uint16_t value) {
    buffer_->appendByte(static_cast<uint8_t>(value & 0xFF));
    buffer_->appendByte(static_cast<uint8_t>(value >> 8));
    return *this;
}

Builder& Builder::u32le(uint32_t value) {
    buffer_->appendUInt32LE(value);
    return *this;
}

Builder& Builder::bytes(std::span<const uint8_t> data) {
    buffer_->append(data.data(), static_cast<int32_t>(data.size()));
    return *this;
}

// Appends the characters alone, with neither length nor terminator; callers add whichever their
// field needs.
Builder& Builder::text(const std::string& value) {
    return bytes(std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
}

Builder& Builder::uin(const std::string& value) {
    // One byte holds the length, so the value is cut to 255 characters first. Without the cut, 300
    // characters would announce a length of 44 and the reader would take the remainder for the
    // next fields.
    const std::string cut = value.substr(0, 0xFF);
    return u8(static_cast<uint8_t>(cut.size())).text(cut);
}

Builder& Builder::tlv(uint16_t type, std::span<const uint8_t> value) {
    // Cut to what the 16-bit length can express, so that the length written always equals the
    // number of value bytes that follow.
    const std::span<const uint8_t> cut = value.first(std::min<size_t>(value.size(), 0xFFFF));
    return u16(type).u16(static_cast<uint16_t>(cut.size())).bytes(cut);
}

Builder& Builder::tlv(uint16_t type, const std::string& value) {
    return tlv(type, ToBytes(value));
}

Builder& Builder::tlv16(uint16_t type, uint16_t value) {
    return u16(type).u16(2).u16(value);
}

Builder& Builder::tlv32(uint16_t type, uint32_t value) {
    return u16(type).u16(4).u32(value);
}

// Copies the bytes out and leaves the buffer as it was, so a second call returns the same content
// and later appends continue after it. A null data pointer gives an empty result instead of being
// used in pointer arithmetic.
Bytes Builder::take() const {
    const uint8_t* data = buffer_->bytes();
    return data ? Bytes(data, data + buffer_->length()) : Bytes();
}

// The length field counts the payload alone, not the six header bytes. Channel 2, sequence 1 and
// the single byte AA give 2A 02 00 01 00 01 AA.
Bytes EncodeFrame(uint8_t channel, uint16_t sequence, std::span<const uint8_t> payload) {
    Builder out;
    out.u8(0x2A).u8(channel).u16(sequence).u16(static_cast<uint16_t>(payload.size()));
    return out.bytes(payload).take();
}

// Puts a ten-byte header before the body: three 16-bit fields and the 32-bit request id. The SNAC
// carries no length of its own, so its end is given by the frame around it.
Bytes EncodeSnac(uint16_t family, uint16_t subtype, uint16_t flags, uint32_t requestId,
                 std::span<const uint8_t> body) {
    Builder out;
    return out.u16(family).u16(subtype).u16(flags).u32(requestId).bytes(body).take();
}

TlvMap ReadTlvMap(SpanReader& reader) {
    TlvMap tlvs;
    for (const t_ptr<TLV>& tlv : ReadTLVChain(reader)) {
        const std::span<const uint8_t> value = tlv->valueBytes();
        // try_emplace leaves an existing entry alone, which is what makes the first TLV of a type
        // win. The value is copied, so the map does not depend on the payload staying alive.
        tlvs.try_emplace(tlv->type(), value.begin(), value.end());
    }
    return tlvs;
}

// Returns a copy, so the result stays valid after a temporary map is gone, as ReadCookie needs. A
// TLV that is present with no value gives an empty vector, which is distinct from nullopt for a
// missing one.
std::optional<Bytes> Find(const TlvMap& tlvs, uint16_t type) {
    const auto it = tlvs.find(type);
    if (it == tlvs.end()) {
        return std::nullopt;
    }
    return it->second;
}

Bytes Utf8Capability() {
    return Bytes(kUtf8Capability.begin(), kUtf8Capability.end());
}

Bytes ServerRelayCapability() {
    return Bytes(kRelayCapability.begin(), kRelayCapability.end());
}

// ---- What the client sends ----

std::optional<Ident> ReadIdent(std::span<const uint8_t> payload) {
    SpanReader reader(payload);
    // The payload must open with the 32-bit value 1 before its TLVs. ReadCookie makes the same
    // test, and the two differ only in the TLVs they require.
    if (reader.u32() != 1 || reader.truncated()) {
        return std::nullopt;
    }
    const TlvMap tlvs = ReadTlvMap(reader);
    const std::optional<Bytes> uin = Find(tlvs, 0x0001);
    const std::optional<Bytes> roasted = Find(tlvs, 0x0002);
    if (!uin || !roasted) {
        return std::nullopt;
    }
    // The password is copied into a charvector because RoastPassword changes its argument in
    // place.
    charvector password(reinterpret_cast<const char*>(roasted->data()),
                        static_cast<int32_t>(roasted->size()));
    RoastPassword(password);  // the table is its own inverse
    return Ident{ToString(*uin), ToString(BytesOf(password))};
}

std::optional<Bytes> ReadCookie(std::span<const uint8_t> payload) {
    SpanReader reader(payload);
    if (reader.u32() != 1 || reader.truncated()) {
        return std::nullopt;
    }
    // LoginAcceptPayload hands the cookie out under the same type, 0x0006, so a test can compare
    // the two values directly.
    return Find(ReadTlvMap(reader), 0x0006);
}

std::optional<OutgoingMessage> ReadOutgoingMessage(std::span<const uint8_t> body) {
    SpanReader reader(body);
    OutgoingMessage message;
    message.cookie = reader.u64();
    message.channel = reader.u16();
    message.recipient = ReadUin(reader);
    if (reader.truncated()) {
        return std::nullopt;
    }
    message.tlvs = ReadTlvMap(reader);
    return message;
}

// Walks the fragments, using each length to step over those it does not need, such as the features
// fragment with id 5. If several have id 1 the last one is returned; if none has, or the block is
// empty, the result is nullopt.
std::optional<MessageText> ReadMessageText(std::span<const uint8_t> fragments) {
    SpanReader reader(fragments);
    std::optional<MessageText> found;
    while (!reader.atEnd()) {
        const uint8_t id = reader.u8();
        reader.u8();  // version
        const uint16_t length = reader.u16();
        // The fragment gets a reader of its own, limited to its length, so that rest() below ends
        // with this fragment and does not run into the next. The length includes the four bytes of
        // charset and subset.
        SpanReader fragment(reader.bytes(length));
        if (reader.truncated()) {
            return std::nullopt;
        }
        if (id == 1) {
            MessageText text;
            text.charset = fragment.u16();
            fragment.u16();  // subset
            const std::span<const uint8_t> rest = fragment.rest();
            text.text.assign(rest.begin(), rest.end());
            found = std::move(text);
        }
    }
    return found;
}

std::string NarrowText(const MessageText& text) {
    if (text.charset != 2) {
        return ToString(text.text);
    }
    std::string narrow;
    // Takes two bytes at a time, high byte first, and drops an odd byte at the end. 00 41 04 16
    // becomes "A?": 0x0041 fits in one byte, 0x0416 does not. A surrogate pair becomes two
    // question marks.
    for (size_t i = 0; i + 1 < text.text.size(); i += 2) {
        const uint16_t unit = static_cast<uint16_t>((text.text[i] << 8) | text.text[i + 1]);
        narrow.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

std::string Utf8Text(const MessageText& text) {
    if (text.charset != 2) {
        return ToString(text.text);
    }
    // The length passed is in 16-bit units, not bytes, hence the division by two; an odd last byte
    // is ignored.
    return WideToUtf8(
        Utf16BEToWideText(text.text.data(), static_cast<int32_t>(text.text.size() / 2)));
}

std::optional<UinNotice> ReadIcbmNotice(std::span<const uint8_t> body) {
    SpanReader reader(body);
    UinNotice notice;
    notice.cookie = reader.u64();
    notice.channel = reader.u16();
    notice.uin = ReadUin(reader);
    if (reader.truncated()) {
        return std::nullopt;
    }
    // What follows the UIN is kept as raw bytes, since its layout depends on the kind of notice.
    // For a typing notice in the layout of TypingBody it would be the 16-bit state.
    const std::span<const uint8_t> rest = reader.rest();
    notice.rest.assign(rest.begin(), rest.end());
    return notice;
}

std::optional<AuthNotice> ReadAuthRequest(std::span<const uint8_t> body) {
    SpanReader reader(body);
    AuthNotice notice;
    notice.uin = ReadUin(reader);
    const uint16_t length = reader.u16();
    notice.reason = ToString(reader.bytes(length));
    if (reader.truncated()) {
        return std::nullopt;
    }
    return notice;
}

std::optional<AuthNotice> ReadAuthReply(std::span<const uint8_t> body) {
    SpanReader reader(body);
    AuthNotice notice;
    notice.uin = ReadUin(reader);
    // Only the value 1 counts as granted; any other byte reads as a refusal.
    notice.granted = reader.u8() == 1;
    const uint16_t length = reader.u16();
    notice.reason = ToString(reader.bytes(length));
    if (reader.truncated()) {
        return std::nullopt;
    }
    return notice;
}

bool SsiItem::hasTlv(uint16_t tlvType) const {
    for (const auto& [type, value] : tlvs) {
        if (type == tlvType) {
            return true;
        }
    }
    return false;
}

// Compares the identifying fields only, so an item still matches after its name or TLVs have
// changed. Use operator== when the whole content must agree.
bool SsiItem::sameItem(const SsiItem& other) const {
    return groupId == other.groupId && itemId == other.itemId && type == other.type;
}

// Each item is a name with its length, three 16-bit ids and a TLV block with its length. One bad
// item discards the whole list, whereas an empty body is valid and gives an empty list.
std::optional<std::vector<SsiItem>> ReadSsiItems(std::span<const uint8_t> body) {
    SpanReader reader(body);
    std::vector<SsiItem> items;
    while (!reader.atEnd()) {
        SsiItem item;
        const uint16_t nameLength = reader.u16();
        item.name = ToString(reader.bytes(nameLength));
        item.groupId = reader.u16();
        item.itemId = reader.u16();
        item.type = reader.u16();
        const uint16_t blockLength = reader.u16();
        SpanReader block(reader.bytes(blockLength));
        if (reader.truncated()) {
            return std::nullopt;
        }
        for (const t_ptr<TLV>& tlv : ReadTLVChain(block)) {
            const std::span<const uint8_t> value = tlv->valueBytes();
            // Kept as a list of pairs instead of a TlvMap, so that order and repeated types
            // survive and WriteSsiItem can write the same sequence again.
            item.tlvs.emplace_back(tlv->type(), Bytes(value.begin(), value.end()));
        }
        // Bytes left after the chain mean that the block length and the TLVs inside it disagree,
        // so the input is rejected.
        if (!block.atEnd()) {
            return std::nullopt;
        }
        items.push_back(std::move(item));
    }
    return items;
}

void WriteSsiItem(Builder& out, const SsiItem& item) {
    // The TLVs are built separately because the block's byte length comes before them. The field
    // order mirrors ReadSsiItems, and the two have to change together.
    Builder block;
    for (const auto& [type, value] : item.tlvs) {
        block.tlv(type, value);
    }
    const Bytes tlvs = block.take();
    out.u16(static_cast<uint16_t>(item.name.size()))
        .text(item.name)
        .u16(item.groupId)
        .u16(item.itemId)
        .u16(item.type)
        .u16(static_cast<uint16_t>(tlvs.size()))
        .bytes(tlvs);
}

std::optional<MetaRequest> ReadMetaRequest(std::span<const uint8_t> body) {
    SpanReader outer(body);
    const TlvMap tlvs = ReadTlvMap(outer);
    const std::optional<Bytes> record = Find(tlvs, 0x0001);
    if (!record) {
        return std::nullopt;
    }
    // The reader looks into the copy held by record, which must therefore outlive it. Inside this
    // TLV the integers are little-endian, while the TLV's own type and length are big-endian.
    SpanReader reader(*record);
    MetaRequest request;
    reader.u16le();  // record size
    request.owner = reader.u32le();
    request.type = reader.u16le();
    request.sequence = reader.u16le();
    // Only this type is read as having a subtype and a target. Reading them for other types could
    // run past a shorter record and have it rejected as truncated; for those both fields stay 0.
    if (request.type == 0x07D0) {
        request.subtype = reader.u16le();
        request.target = reader.u32le();
    }
    if (reader.truncated()) {
        return std::nullopt;
    }
    return request;
}

std::vector<std::string> ReadBuddyAdd(std::span<const uint8_t> body) {
    SpanReader reader(body);
    std::vector<std::string> uins;
    while (!reader.atEnd()) {
        std::string uin = ReadUin(reader);
        if (reader.truncated()) {
            // A cut entry ends the list but keeps the UINs read before it, unlike ReadSsiItems,
            // which gives up the whole result.
            break;
        }
        uins.push_back(std::move(uin));
    }
    return uins;
}

// ---- What the server sends ----

Bytes FamiliesBody() {
    Builder out;
    for (const uint16_t family : {0x0001, 0x0002, 0x0003, 0x0004, 0x0009, 0x000B, 0x0013, 0x0015}) {
        out.u16(family);
    }
    return out.take();
}

Bytes FamilyVersionsBody() {
    Builder out;
    // The list type is spelled out because nested braces of pairs have no type the loop could
    // deduce. The set is not the same as in FamiliesBody: 0x0006 and 0x000A appear only here.
    for (const auto& [family, version] :
         std::initializer_list<std::pair<uint16_t, uint16_t>>{{0x0001, 4},
                                                              {0x0013, 4},
                                                              {0x0002, 1},
                                                              {0x0003, 1},
                                                              {0x0015, 1},
                                                              {0x0004, 1},
                                                              {0x0006, 1},
                                                              {0x0009, 1},
                                                              {0x000A, 1},
                                                              {0x000B, 1}}) {
        out.u16(family).u16(version);
    }
    return out.take();
}

// Writes the class count, then a 35-byte record per class, then an 8-byte group per class. One
// class gives 2 + 35 + 8 = 45 bytes; a count of 0 leaves just the two count bytes.
Bytes RateInfoBody(int classCount) {
    Builder out;
    out.u16(static_cast<uint16_t>(classCount));
    for (int id = 1; id <= classCount; ++id) {
        out.u16(static_cast<uint16_t>(id))
            .u32(80)    // window size
            .u32(2500)  // clear level
            .u32(2000)  // alert level
            .u32(1500)  // limit level
            .u32(800)   // disconnect level
            .u32(3000)  // current level
            .u32(6000)  // max level
            .u32(0)     // last time
            .u8(0);     // current state
    }
    // Groups come after all the class records, in a second loop. Each lists one pair, family
    // 0x0004 with a subtype equal to the class id, so class 3 covers 0x0004/0x0003.
    for (int id = 1; id <= classCount; ++id) {
        out.u16(static_cast<uint16_t>(id)).u16(1).u16(0x0004).u16(static_cast<uint16_t>(id));
    }
    return out.take();
}

Bytes UserInfoBlock(const std::string& uin, uint16_t status, std::span<const uint8_t> caps) {
    Builder out;
    // The number is the TLV count and has to agree with what UserInfoTlvs writes: five fixed ones,
    // plus one when there are capabilities. Both decisions rest on the same caps.empty() test.
    out.uin(uin).u16(0).u16(caps.empty() ? 5 : 6);
    UserInfoTlvs(out, status, caps, !caps.empty());
    return out.take();
}

Bytes UserOfflineBody(const std::string& uin) {
    Builder out;
    return out.uin(uin).u16(0).u16(1).tlv16(0x0001, kUserClass).take();
}

Bytes SsiRightsBody() {
    Builder limits;
    // The six limits are packed as bare 16-bit values into a single 12-byte TLV, so only their
    // position tells them apart and the order matters.
    for (const uint16_t limit : {1000, 100, 200, 200, 1, 1}) {
        limits.u16(limit);
    }
    Builder out;
    return out.tlv(0x0004, limits.take()).take();
}

Bytes SsiReplyBody(std::span<const SsiItem> items) {
    Builder out;
    out.u8(0).u16(static_cast<uint16_t>(items.size()));
    for (const SsiItem& item : items) {
        WriteSsiItem(out, item);
    }
    return out.u32(0x40000000).take();
}

Bytes LocationRightsBody() {
    Builder out;
    return out.tlv16(0x0001, 0x0400).tlv16(0x0002, 0x0010).tlv16(0x0003, 0x000A).take();
}

Bytes BuddyRightsBody() {
    Builder out;
    return out.tlv16(0x0001, 0x0258).tlv16(0x0002, 0x0320).tlv16(0x0003, 0x0200).take();
}

Bytes IcbmParamsBody() {
    Builder out;
    return out.u16(2).u32(3).u16(0x0200).u16(0x03E7).u16(0x03E7).u32(1000).take();
}

Bytes PrivacyRightsBody() {
    Builder out;
    return out.tlv16(0x0001, 0x00A0).tlv16(0x0002, 0x00A0).tlv16(0x0003, 0x01F4).take();
}

Bytes Channel1MessageBody(uint64_t cookie, const std::string& sender, uint16_t senderStatus,
                          std::span<const uint8_t> fragments) {
    Builder out;
    // The header carries the sender's status here; the channel 2 and channel 4 builders pass 0
    // instead.
    MessageHeader(out, cookie, 1, sender, senderStatus);
    return out.tlv(0x0002, fragments).take();
}

// Writes a features fragment (id 5) followed by the text fragment (id 1) that ReadMessageText
// looks for. Unicode "hi" gives a text fragment length of 8: four bytes of charset and subset,
// then 00 68 00 69.
Bytes TextFragments(const std::string& text, bool unicode) {
    Builder features;
    if (unicode) {
        features.u8(0x01).u8(0x06);
    } else {
        features.u8(0x01);
    }
    Builder data;
    data.u16(unicode ? 2 : 0).u16(0);
    for (const char c : text) {
        if (unicode) {
            // Each byte is widened by itself, so the input is treated as Latin-1 and UTF-8
            // sequences are not decoded: C3 A9 becomes 00C3 00A9. The cast to uint8_t prevents
            // sign extension, which could turn E9 into FFE9.
            data.u16(static_cast<uint8_t>(c));
        } else {
            data.u8(static_cast<uint8_t>(c));
        }
    }
    const Bytes featureBytes = features.take();
    const Bytes dataBytes = data.take();
    Builder out;
    out.u8(5).u8(1).u16(static_cast<uint16_t>(featureBytes.size())).bytes(featureBytes);
    out.u8(1).u8(1).u16(static_cast<uint16_t>(dataBytes.size())).bytes(dataBytes);
    return out.take();
}

Bytes Channel2MessageBody(uint64_t cookie, const std::string& sender, const std::string& text,
                          bool utf8) {
    Builder plugin;
    // The 27 counts what follows it up to the next length field: version 2, plugin id 16, then 2 +
    // 4 + 1 + 2. Resizing any of these fields means changing it.
    plugin.u16le(27).u16le(8);  // header length, protocol version
    for (int i = 0; i < 16; ++i) {
        plugin.u8(0);  // plugin id: none, a plain message
    }
    plugin.u16le(0).u32le(3).u8(0).u16le(0xFFFF);
    // A second block with its own length: 14 is the 0xFFFF field plus the twelve zero bytes below.
    plugin.u16le(14).u16le(0xFFFF);
    for (int i = 0; i < 12; ++i) {
        plugin.u8(0);
    }
    plugin.u8(1).u8(0).u16le(0).u16le(1);  // type plain, flags, status, priority
    plugin.u16le(static_cast<uint16_t>(text.size() + 1)).text(text).u8(0);
    plugin.u32le(0).u32le(0x00FFFFFF);
    // The identifier goes in as text with a 32-bit little-endian length, and only when the message
    // is to be marked as UTF-8. The message bytes are the same either way, so the caller must pass
    // text already in that encoding.
    if (utf8) {
        const std::string guid = kUtf8CapabilityText;
        plugin.u32le(static_cast<uint32_t>(guid.size())).text(guid);
    }
    Builder rendezvous;
    // The cookie is written here as well as in the message header, and both copies come from the
    // same argument so that they agree.
    rendezvous.u16(0).u64(cookie).bytes(kRelayCapability);
    rendezvous.tlv16(0x000A, 1).tlv(0x000F, Bytes{}).tlv(0x2711, plugin.take());
    Builder out;
    MessageHeader(out, cookie, 2, sender, 0);
    return out.tlv(0x0005, rendezvous.take()).take();
}

Bytes Channel4MessageBody(uint64_t cookie, const std::string& sender, const std::string& text,
                          uint8_t messageType) {
    Builder inner;
    // The sender appears twice in the body: as digits in the header and here as a little-endian
    // number, so "12345" becomes 39 30 00 00. strtoul stops at the first character that is not a
    // digit and gives 0 when there is no number.
    inner.u32le(static_cast<uint32_t>(std::strtoul(sender.c_str(), nullptr, 10)))
        .u8(messageType)
        .u8(0)
        .u16le(static_cast<uint16_t>(text.size() + 1))
        .text(text)
        .u8(0);
    Builder out;
    MessageHeader(out, cookie, 4, sender, 0);
    return out.tlv(0x0005, inner.take()).take();
}

Bytes ServerAckBody(uint64_t cookie, uint16_t channel, const std::string& recipient) {
    Builder out;
    return out.u64(cookie).u16(channel).uin(recipient).take();
}

Bytes IcbmErrorBody(uint16_t code) {
    Builder out;
    return out.u16(code).take();
}

Bytes TypingBody(const std::string& uin, uint16_t state) {
    Builder out;
    // Cookie 0 and channel 1 are fixed; they fill the places where ReadIcbmNotice expects a cookie
    // and a channel.
    return out.u64(0).u16(1).uin(uin).u16(state).take();
}

// Holds one 16-bit code per result in the order given, with no count or item ids, so a code can be
// matched to its item only by position.
Bytes SsiModAckBody(std::span<const uint16_t> results) {
    Builder out;
    for (const uint16_t result : results) {
        out.u16(result);
    }
    return out.take();
}

Bytes AuthRequestBody(const std::string& from, const std::string& reason) {
    Builder out;
    return out.uin(from).u16(static_cast<uint16_t>(reason.size())).text(reason).u16(0).take();
}

Bytes AuthReplyBody(const std::string& from, bool granted, const std::string& reason) {
    Builder out;
    out.uin(from).u8(granted ? 1 : 0);
    return out.u16(static_cast<uint16_t>(reason.size())).text(reason).take();
}

Bytes YouWereAddedBody(const std::string& from) {
    Builder out;
    return out.uin(from).take();
}

Bytes MetaReplyBody(uint32_t owner, uint16_t replyType, uint16_t sequence,
                    std::span<const uint8_t> data) {
    Builder record;
    // The size covers the owner, type and sequence (4 + 2 + 2 = 8) plus the data, but not the size
    // field itself. Five bytes of data give 13.
    record.u16le(static_cast<uint16_t>(data.size() + 8))
        .u32le(owner)
        .u16le(replyType)
        .u16le(sequence)
        .bytes(data);
    Builder out;
    return out.tlv(0x0001, record.take()).take();
}

// Twelve fixed bytes followed by the text with its length and closing zero. The year takes two
// little-endian bytes, so 2004 is D4 07. No record header is added; MetaReplyBody puts one around
// the data it is given.
Bytes OfflineMessageData(const OfflineMessage& message) {
    Builder out;
    out.u32le(static_cast<uint32_t>(std::strtoul(message.sender.c_str(), nullptr, 10)))
        .u16le(message.year)
        .u8(message.month)
        .u8(message.day)
        .u8(message.hour)
        .u8(message.minute)
        .u8(message.messageType)
        .u8(0)
        .bytes(LeString(message.text));
    return out.take();
}

Bytes MetaErrorBody(uint16_t code) {
    Builder out;
    return out.u16(code).take();
}

namespace {

Bytes Md5(const std::string& data) {
    Bytes digest(16, 0);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        // If the digest call fails, the result is 16 zero bytes, so callers get a value of the
        // usual length and no error signal.
        digest.assign(16, 0);
    }
    return digest;
}

}  // namespace

Bytes LoginHash(const std::string& key, const std::string& password, bool strong) {
    const std::string text = "AOL Instant Messenger (SM)";
    // In the strong form the inner digest goes in as its 16 raw bytes, not as hex text;
    // std::string carries any zero bytes among them unchanged. The order of key, password part and
    // text decides the hash, so it must match the client's.
    return Md5(key + (strong ? ToString(Md5(password)) : password) + text);
}

Bytes LoginAcceptPayload(const std::string& uin, const std::string& bosAddress,
                         std::span<const uint8_t> cookie) {
    Builder out;
    return out.tlv(0x0001, uin).tlv(0x0005, bosAddress).tlv(0x0006, cookie).take();
}

Bytes LoginRefusalPayload(const std::string& uin, uint16_t errorCode) {
    Builder out;
    out.tlv(0x0001, uin).tlv(0x0004, std::string("http://127.0.0.1/refused"));
    return out.tlv16(0x0008, errorCode).take();
}

Bytes DisconnectPayload(uint16_t reason) {
    Builder out;
    return out.tlv16(0x0009, reason).tlv(0x000B, std::string("http://127.0.0.1/signed-off")).take();
}

}  // namespace vastren::testserver
