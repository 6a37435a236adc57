// Server-side wire building and the reading of what clients send. The codec is built for
// the client's side, so the server's own SNACs are assembled here from the codec's writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/charvector.h"
#include "protocol/reader.h"

namespace vastren::testserver {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text);
std::string ToString(std::span<const uint8_t> bytes);

// Appends through the codec's big-endian writer; the *le appends serve family 0x15.
class Builder {
public:
    Builder& u8(uint8_t value);
    Builder& u16(uint16_t value);
    Builder& u32(uint32_t value);
    Builder& u64(uint64_t value);
    Builder& u16le(uint16_t value);
    Builder& u32le(uint32_t value);
    Builder& bytes(std::span<const uint8_t> data);
    Builder& text(const std::string& value);
    // Length byte and the UIN digits, as UINs travel in SNAC bodies.
    Builder& uin(const std::string& value);
    Builder& tlv(uint16_t type, std::span<const uint8_t> value);
    Builder& tlv(uint16_t type, const std::string& value);
    Builder& tlv16(uint16_t type, uint16_t value);
    Builder& tlv32(uint16_t type, uint32_t value);

    size_t size() const { return static_cast<size_t>(buffer_->length()); }
    Bytes take() const;

private:
    t_ptr<charvector> buffer_ = make_t<charvector>();
};

Bytes EncodeFrame(uint8_t channel, uint16_t sequence, std::span<const uint8_t> payload);
Bytes EncodeSnac(uint16_t family, uint16_t subtype, uint16_t flags, uint32_t requestId,
                 std::span<const uint8_t> body);

// A TLV chain keyed by type; the first TLV of a type wins, as lookups do in the client.
using TlvMap = std::map<uint16_t, Bytes>;
TlvMap ReadTlvMap(SpanReader& reader);
std::optional<Bytes> Find(const TlvMap& tlvs, uint16_t type);

// Capability identifiers the server hands out in presence notices.
Bytes Utf8Capability();
Bytes ServerRelayCapability();

// ---- What the client sends ----

struct Ident {
    std::string uin;
    std::string password;  // roasting undone
};
std::optional<Ident> ReadIdent(std::span<const uint8_t> payload);
std::optional<Bytes> ReadCookie(std::span<const uint8_t> payload);

struct OutgoingMessage {  // a 04/06 body
    uint64_t cookie = 0;
    uint16_t channel = 0;
    std::string recipient;
    TlvMap tlvs;
    bool wantsAck() const { return tlvs.count(0x0003) != 0; }
    bool storeIfOffline() const { return tlvs.count(0x0006) != 0; }
};
std::optional<OutgoingMessage> ReadOutgoingMessage(std::span<const uint8_t> body);

// The text of a channel-1 fragment block, as the codepage bytes or UTF-16BE it carries.
struct MessageText {
    uint16_t charset = 0;
    Bytes text;
};
std::optional<MessageText> ReadMessageText(std::span<const uint8_t> fragments);
// The same text as single bytes (UTF-16 reduced to Latin-1), for the offline store.
std::string NarrowText(const MessageText& text);
// The same text as UTF-8 (8-bit text passes unchanged), as servers that keep Unicode store it.
std::string Utf8Text(const MessageText& text);

struct UinNotice {  // 04/0B, 04/14, 13/18, 13/1A and the like: cookie, channel, UIN, rest
    uint64_t cookie = 0;
    uint16_t channel = 0;
    std::string uin;
    Bytes rest;
};
std::optional<UinNotice> ReadIcbmNotice(std::span<const uint8_t> body);

struct AuthNotice {  // 13/18 (request) and 13/1A (reply)
    std::string uin;
    bool granted = false;
    std::string reason;
};
std::optional<AuthNotice> ReadAuthRequest(std::span<const uint8_t> body);
std::optional<AuthNotice> ReadAuthReply(std::span<const uint8_t> body);

struct SsiItem {
    std::string name;
    uint16_t groupId = 0;
    uint16_t itemId = 0;
    uint16_t type = 0;
    std::vector<std::pair<uint16_t, Bytes>> tlvs;

    bool hasTlv(uint16_t tlvType) const;
    bool sameItem(const SsiItem& other) const;
    friend bool operator==(const SsiItem&, const SsiItem&) = default;
};
// Items back to back; nothing when one is cut.
std::optional<std::vector<SsiItem>> ReadSsiItems(std::span<const uint8_t> body);
void WriteSsiItem(Builder& out, const SsiItem& item);

struct MetaRequest {  // 15/02 inner record
    uint32_t owner = 0;
    uint16_t type = 0;
    uint16_t sequence = 0;
    uint16_t subtype = 0;  // 0x07D0 only
    uint32_t target = 0;   // 0x07D0 only
};
std::optional<MetaRequest> ReadMetaRequest(std::span<const uint8_t> body);

std::vector<std::string> ReadBuddyAdd(std::span<const uint8_t> body);

// ---- What the server sends ----

Bytes FamiliesBody();
Bytes FamilyVersionsBody();
Bytes RateInfoBody(int classCount);
// 01/0F and 03/0B share the user-info layout.
Bytes UserInfoBlock(const std::string& uin, uint16_t status, std::span<const uint8_t> caps);
Bytes UserOfflineBody(const std::string& uin);
Bytes SsiRightsBody();
Bytes SsiReplyBody(std::span<const SsiItem> items);
Bytes LocationRightsBody();
Bytes BuddyRightsBody();
Bytes IcbmParamsBody();
Bytes PrivacyRightsBody();

Bytes Channel1MessageBody(uint64_t cookie, const std::string& sender, uint16_t senderStatus,
                          std::span<const uint8_t> fragments);
// A channel-1 fragment block for text: 8-bit, or UTF-16BE when unicode.
Bytes TextFragments(const std::string& text, bool unicode);
Bytes Channel2MessageBody(uint64_t cookie, const std::string& sender, const std::string& text,
                          bool utf8);
Bytes Channel4MessageBody(uint64_t cookie, const std::string& sender, const std::string& text,
                          uint8_t messageType);
Bytes ServerAckBody(uint64_t cookie, uint16_t channel, const std::string& recipient);
Bytes IcbmErrorBody(uint16_t code);
Bytes TypingBody(const std::string& uin, uint16_t state);
Bytes SsiModAckBody(std::span<const uint16_t> results);
Bytes AuthRequestBody(const std::string& from, const std::string& reason);
Bytes AuthReplyBody(const std::string& from, bool granted, const std::string& reason);
Bytes YouWereAddedBody(const std::string& from);

struct OfflineMessage {
    std::string sender;
    std::string text;
    uint16_t year = 2004;
    uint8_t month = 1, day = 1, hour = 0, minute = 0;
    uint8_t messageType = 1;
};
// Family 0x15 replies: TLV 0x0001 around a little-endian record.
Bytes MetaReplyBody(uint32_t owner, uint16_t replyType, uint16_t sequence,
                    std::span<const uint8_t> data);
Bytes OfflineMessageData(const OfflineMessage& message);
Bytes MetaErrorBody(uint16_t code);

// The hash a challenge login must send: MD5(key, MD5(password), text) when strong, else
// MD5(key, password, text), with the fixed text servers mix in.
Bytes LoginHash(const std::string& key, const std::string& password, bool strong);

Bytes LoginAcceptPayload(const std::string& uin, const std::string& bosAddress,
                         std::span<const uint8_t> cookie);
Bytes LoginRefusalPayload(const std::string& uin, uint16_t errorCode);
Bytes DisconnectPayload(uint16_t reason);

}  // namespace vastren::testserver
