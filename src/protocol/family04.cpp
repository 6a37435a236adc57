#include "protocol/family04.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "foundation/text.h"
#include "platform/random.h"
#include "protocol/flap.h"
#include "protocol/reader.h"
#include "protocol/writer.h"

namespace vastren {

namespace {

constexpr CatalogueEntry kEntries[] = {
    {SNAC_04_02_CLI_SET_ICBM_PARAMS::kIndex, 0x04, 0x02, "SNAC_04_02_CLI_SET_ICBM_PARAMS",
     SnacDirection::Out, nullptr},
    {SNAC_04_04_CLI_ICBM_PARAM_REQ::kIndex, 0x04, 0x04, "SNAC_04_04_CLI_ICBM_PARAM_REQ",
     SnacDirection::Out, &MakeDefault<SNAC_04_04_CLI_ICBM_PARAM_REQ>},
    {SNAC_04_05_SRV_ICBM_PARAMS::kIndex, 0x04, 0x05, "SNAC_04_05_SRV_ICBM_PARAMS",
     SnacDirection::In, &MakeDefault<SNAC_04_05_SRV_ICBM_PARAMS>},
    {SNAC_04_06_CLI_SEND_ICBM::kIndex, 0x04, 0x06, "SNAC_04_06_CLI_SEND_ICBM_CH1",
     SnacDirection::Out, nullptr},
    {SNAC_04_07_SRV_CLIENT_ICBM::kIndex, 0x04, 0x07, "SNAC_04_07_SRV_CLIENT_ICBM",
     SnacDirection::In, &MakeDefault<SNAC_04_07_SRV_CLIENT_ICBM>},
    {SNAC_04_0B_CLI_ICBM_SEND_ACK::kIndex, 0x04, 0x0B, "SNAC_04_0B_CLI_ICBM_SEND_ACK",
     SnacDirection::Both, &MakeDefault<SNAC_04_0B_CLI_ICBM_SEND_ACK>},
    {SNAC_04_0C_SRV_MSG_ACK::kIndex, 0x04, 0x0C, "SNAC_04_0C_SRV_MSG_ACK", SnacDirection::In,
     &MakeDefault<SNAC_04_0C_SRV_MSG_ACK>},
    {SNAC_04_14_TYPING_NOTIFICATION::kIndex, 0x04, 0x14, "SNAC_04_14_TYPING_NOTIFICATION",
     SnacDirection::Both, &MakeDefault<SNAC_04_14_TYPING_NOTIFICATION>},
};

constexpr uint16_t kTlvFragments = 0x0002;
constexpr uint16_t kTlvRequestAck = 0x0003;
constexpr uint16_t kTlvStatus = 0x0006;
constexpr uint16_t kTlvStoreOffline = 0x0006;
constexpr uint16_t kTlvRendezvous = 0x0005;
constexpr uint16_t kTlvExtension = 0x2711;
constexpr uint16_t kReasonCode = 0x0003;

constexpr uint8_t kFragmentFeatures = 5;
constexpr uint8_t kFragmentText = 1;
constexpr uint8_t kFragmentVersion = 1;
constexpr uint16_t kCharsetUtf16 = 0x0002;

constexpr size_t kPluginOffset = 2;
constexpr size_t kPluginSize = 16;

constexpr size_t kMaxUinBytes = 255;

// The big-endian 16 bits at at; the caller has checked that they are there.
uint16_t Be16At(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// The size of the cookie, the channel and the UIN with its length byte; a UIN longer than
// its length byte can say is cut there.
size_t AddressingSize(std::span<const uint8_t> uin) {
    return 8 + 2 + 1 + std::min(uin.size(), kMaxUinBytes);
}

// Fills a body whose size is known beforehand, in place: no growth and no checks per field.
// Writing more than the size given is a fault of the caller; finish checks it was exact.
// A body that holds nothing to wipe may be written in the caller's scratch space when it
// fits, and is then copied once into a buffer that shares the block of its object.
class BodyWriter {
public:
    explicit BodyWriter(size_t size, std::span<uint8_t> scratch = {}) : size_(size) {
        if (size <= scratch.size()) {
            scratch_ = scratch.data();
            at_ = scratch_;
        } else {
            body_ = make_t<charvector>(static_cast<int32_t>(size));
            body_->resize(static_cast<int32_t>(size));
            at_ = body_->bytes();
        }
    }

    void u8(uint8_t value) { *at_++ = value; }
    void u16(uint16_t value) {
        u8(static_cast<uint8_t>(value >> 8));
        u8(static_cast<uint8_t>(value & 0xFF));
    }
    void u32(uint32_t value) {
        u16(static_cast<uint16_t>(value >> 16));
        u16(static_cast<uint16_t>(value & 0xFFFF));
    }
    void bytes(std::span<const uint8_t> data) {
        if (!data.empty()) {
            std::memcpy(at_, data.data(), data.size());
            at_ += data.size();
        }
    }
    // The cookie's 8 bytes, the channel and the UIN with its length byte.
    void addressing(uint64_t cookie, uint16_t channel, std::span<const uint8_t> uin) {
        u32(static_cast<uint32_t>(cookie >> 32));
        u32(static_cast<uint32_t>(cookie & 0xFFFFFFFF));
        u16(channel);
        const size_t n = std::min(uin.size(), kMaxUinBytes);
        u8(static_cast<uint8_t>(n));
        bytes(uin.first(n));
    }
    void fragment(uint8_t id, std::span<const uint8_t> data) {
        u8(id);
        u8(kFragmentVersion);
        u16(static_cast<uint16_t>(data.size()));
        bytes(data);
    }

    t_ptr<charvector> finish() {
        if (scratch_) {
            assert(at_ == scratch_ + size_);
            return charvector::copyOf(scratch_, static_cast<int32_t>(size_));
        }
        assert(at_ == body_->bytes() + size_);
        return std::move(body_);
    }

private:
    size_t size_;
    uint8_t* scratch_ = nullptr;
    t_ptr<charvector> body_;
    uint8_t* at_ = nullptr;
};

// Room for an acknowledgement's body with a UIN of usual length.
using AckScratch = std::array<uint8_t, 64>;

// A channel 1 text: UTF-16 big-endian for charset 2, the ANSI code page otherwise.
std::u16string DecodeText(uint16_t charset, std::span<const uint8_t> bytes) {
    if (charset != kCharsetUtf16) {
        return MessageWireText(bytes);
    }
    const auto chars = static_cast<int32_t>(std::min<size_t>(bytes.size() / 2, INT32_MAX));
    return Utf16BEToWideText(bytes.data(), chars);
}

// A NUL-closed text of n bytes: the n - 1 bytes before the NUL.
std::span<const uint8_t> ClosedText(std::span<const uint8_t> text) {
    return text.empty() ? text : text.first(text.size() - 1);
}

// The feature lists a sent message announces in fragment 5.
constexpr uint8_t kFeaturesPlain[] = {0x01};
constexpr uint8_t kFeaturesUnicode[] = {0x01, 0x06};

std::span<const uint8_t> SendFeatures(bool unicode) {
    return unicode ? std::span<const uint8_t>(kFeaturesUnicode) : kFeaturesPlain;
}

// The size of a channel 1 body: cookie, channel, UIN with its length, TLV 0x0002 with
// the feature and text fragments, and the two empty TLVs.
int64_t SendBodySize(int64_t uinBytes, int64_t textBytes, bool unicode) {
    const auto features = static_cast<int64_t>(SendFeatures(unicode).size());
    return 8 + 2 + 1 + uinBytes + 4 + (4 + features) + (4 + 4 + textBytes) + 4 + 4;
}

// Where the parts of an advanced message's TLV 0x2711 value lie (little-endian numbers):
// two length-prefixed headers, the first holding the plugin identifier; message type,
// flags, status and priority; the NUL-closed text; then optionally two colours and a
// capability identifier in text form.
struct ExtensionLayout {
    bool foreignPlugin = false;
    bool prefixComplete = false;  // everything up to the text length
    size_t prefixEnd = 0;
    size_t textEnd = 0;             // where the bytes after the text start
    std::span<const uint8_t> text;  // with its NUL; empty when cut
    bool utf8 = false;
};

bool IsUtf8Capability(std::span<const uint8_t> text) {
    const std::optional<Capability> id = ParseBracedGuid(WireText(text));
    return id && *id == kCapabilityUtf8Messages;
}

ExtensionLayout ReadExtension(std::span<const uint8_t> value) {
    ExtensionLayout layout;
    SpanReader reader(value);
    const std::span<const uint8_t> first = reader.bytes(reader.u16le());
    if (first.size() > kPluginOffset) {
        const std::span<const uint8_t> plugin =
            first.subspan(kPluginOffset, std::min(kPluginSize, first.size() - kPluginOffset));
        layout.foreignPlugin =
            std::any_of(plugin.begin(), plugin.end(), [](uint8_t b) { return b != 0; });
    }
    reader.skip(reader.u16le());  // second header
    reader.skip(1 + 1 + 2 + 2);   // message type, flags, status, priority
    if (reader.truncated()) {
        return layout;
    }
    layout.prefixComplete = true;
    layout.prefixEnd = reader.position();
    layout.text = reader.bytes(reader.u16le());
    // A cut text leaves nothing after it to echo.
    layout.textEnd = reader.truncated() ? value.size() : reader.position();
    reader.skip(8);  // colours
    const std::span<const uint8_t> capability = reader.bytes(reader.u32le());
    layout.utf8 = !reader.truncated() && IsUtf8Capability(capability);
    return layout;
}

}  // namespace

std::span<const CatalogueEntry> Family04Entries() {
    return kEntries;
}

bool operator==(const ICQMessage& a, const ICQMessage& b) {
    return a.senderUin == b.senderUin && a.checkRecipient == b.checkRecipient &&
           a.recipientUin == b.recipientUin && a.hasStatus == b.hasStatus &&
           a.senderStatus == b.senderStatus && a.time == b.time && a.text == b.text;
}

std::ostream& operator<<(std::ostream& out, const ICQMessage& message) {
    out << "ICQMessage{from " << WideToUtf8(message.senderUin);
    if (message.checkRecipient) {
        out << " to " << WideToUtf8(message.recipientUin);
    }
    if (message.hasStatus) {
        out << " status " << message.senderStatus;
    }
    const SYSTEMTIME& t = message.time;
    out << " at " << t.wYear << '-' << t.wMonth << '-' << t.wDay << ' ' << t.wHour << ':'
        << t.wMinute << ':' << t.wSecond << " text \"" << WideToUtf8(message.text) << "\"}";
    return out;
}

std::optional<Capability> ParseBracedGuid(std::u16string_view text) {
    // {8-4-4-4-12}: 38 characters with the hyphens at fixed places.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') {
        return std::nullopt;
    }
    Capability result{};
    size_t out = 0;
    for (size_t i = 1; i + 1 < text.size();) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != u'-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || out >= result.size()) {
            return std::nullopt;
        }
        result[out++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    if (out != result.size()) {
        return std::nullopt;
    }
    return result;
}

uint64_t MakeMessageCookie() {
    // Each Rand() is at most 0x7FFF, so the sums cannot carry into the other half.
    const auto r1 = static_cast<uint32_t>(Rand());
    const auto r2 = static_cast<uint32_t>(Rand());
    const auto r3 = static_cast<uint32_t>(Rand());
    const auto r4 = static_cast<uint32_t>(Rand());
    const uint32_t low = r1 + r2 * 65536u;
    const uint32_t high = r3 + r4 * 65536u;
    return (uint64_t{high} << 32) | low;
}

SNAC_04_02_CLI_SET_ICBM_PARAMS::SNAC_04_02_CLI_SET_ICBM_PARAMS(uint16_t channel, uint32_t flags)
    : SNAC(kIndex) {
    setRequestId(2);
    auto body = make_t<charvector>(16);
    AppendUInt16BE(*body, channel);
    AppendUInt32BE(*body, flags);
    AppendUInt16BE(*body, static_cast<uint16_t>(kMaxMessageSnacSize));
    AppendUInt16BE(*body, 999);  // largest sender warning level
    AppendUInt16BE(*body, 999);  // largest receiver warning level
    AppendUInt32BE(*body, 0);    // smallest interval between messages
    setBody(body);
}

SNAC_04_04_CLI_ICBM_PARAM_REQ::SNAC_04_04_CLI_ICBM_PARAM_REQ() : SNAC(kIndex) {
    setRequestId(4);
}

SNAC_04_05_SRV_ICBM_PARAMS::SNAC_04_05_SRV_ICBM_PARAMS() : SNAC(kIndex) {}

SNAC_04_06_CLI_SEND_ICBM::SNAC_04_06_CLI_SEND_ICBM() : SNAC(kIndex) {}

t_ptr<SNAC_04_06_CLI_SEND_ICBM_CH1> SNAC_04_06_CLI_SEND_ICBM_CH1::Create(
    uint64_t cookie, const std::u16string& recipientUin, const std::u16string& text, bool unicode,
    uint32_t requestId) {
    const t_ptr<charvector> uin = WideToAnsiBytes(recipientUin);
    if (static_cast<size_t>(uin->length()) > kMaxUinBytes) {
        return nullptr;
    }
    int64_t textBytes = 0;
    if (unicode) {
        textBytes = 2 * static_cast<int64_t>(text.size());
    } else {
        // Measured by converting, since a code page may take two bytes per character.
        const t_ptr<charvector> ansi = WideToAnsiBytes(text);
        textBytes = ansi->length();
        ansi->zero();
    }
    const int64_t size = 10 + SendBodySize(uin->length(), textBytes, unicode);
    if (size > kMaxMessageSnacSize) {
        return nullptr;
    }
    auto snac = make_t<SNAC_04_06_CLI_SEND_ICBM_CH1>(Key{}, cookie, recipientUin, text, unicode);
    snac->setRequestId(requestId);
    return snac;
}

SNAC_04_06_CLI_SEND_ICBM_CH1::SNAC_04_06_CLI_SEND_ICBM_CH1(Key, uint64_t cookie,
                                                           std::u16string recipientUin,
                                                           std::u16string text, bool unicode)
    : cookie_(cookie),
      recipientUin_(std::move(recipientUin)),
      text_(std::move(text)),
      unicode_(unicode) {}

t_ptr<charvector> SNAC_04_06_CLI_SEND_ICBM_CH1::buildBody() const {
    const t_ptr<charvector> uin = WideToAnsiBytes(recipientUin_);
    const t_ptr<charvector> text =
        unicode_ ? WideToUtf16BE(text_.data(), static_cast<int32_t>(text_.size()))
                 : WideToAnsiBytes(text_);
    const std::span<const uint8_t> features = SendFeatures(unicode_);

    const int32_t fragments = 4 + static_cast<int32_t>(features.size()) + 4 + 4 + text->length();
    BodyWriter body(static_cast<size_t>(SendBodySize(uin->length(), text->length(), unicode_)));
    body.addressing(cookie_, kChannelPlain, BytesOf(*uin));
    body.u16(kTlvFragments);
    body.u16(static_cast<uint16_t>(fragments));
    body.fragment(kFragmentFeatures, features);
    body.u8(kFragmentText);
    body.u8(kFragmentVersion);
    body.u16(static_cast<uint16_t>(4 + text->length()));
    body.u16(unicode_ ? kCharsetUtf16 : 0x0000);
    body.u16(0x0000);  // subset
    body.bytes(BytesOf(*text));
    body.u16(kTlvRequestAck);
    body.u16(0);
    body.u16(kTlvStoreOffline);
    body.u16(0);
    text->zero();
    return body.finish();
}

t_ptr<charvector> SNAC_04_06_CLI_SEND_ICBM_CH1::encode() const {
    const t_ptr<charvector> body = buildBody();
    t_ptr<charvector> out = encodeWith(*body);
    body->zero();
    return out;
}

SNAC_04_07_SRV_CLIENT_ICBM::SNAC_04_07_SRV_CLIENT_ICBM() : SNAC(kIndex) {}

t_ptr<SNAC> SNAC_04_07_SRV_CLIENT_ICBM::refine(const charvector& body) const {
    SpanReader reader(body);
    reader.skip(8);
    const uint16_t channel = reader.u16();
    if (reader.truncated()) {
        return nullptr;
    }
    // Made without value-initialisation: every member has its own initialiser, so zeroing
    // the whole object first would only cost time on every message.
    switch (channel) {
        case kChannelPlain:
            return HoldNew(new SNAC_04_07_SRV_CLIENT_ICBM_CH1);
        case kChannelAdvanced:
            return HoldNew(new SNAC_04_07_SRV_CLIENT_ICBM_CH2);
        case kChannelIcq:
            return HoldNew(new SNAC_04_07_SRV_CLIENT_ICBM_CH4);
        default:
            return nullptr;
    }
}

void SNAC_04_07_SRV_CLIENT_ICBM::readOnce() const {
    read_ = true;
    message_ = decodeMessage();
}

t_ptr<ICQMessage> SNAC_04_07_SRV_CLIENT_ICBM::decodeMessage() const {
    return nullptr;
}

uint16_t SNAC_04_07_SRV_CLIENT_ICBM::channel() const {
    return header().channel;
}

const SNAC_04_07_SRV_CLIENT_ICBM::Header& SNAC_04_07_SRV_CLIENT_ICBM::header() const {
    if (header_) {
        return *header_;
    }
    Header& h = header_.emplace(Header{});
    // Cookie (8), channel (2), UIN length (1) and UIN, warning level (2), count of fixed TLVs
    // (2). Read by offsets, each checked against the size once: every message passes here.
    const std::span<const uint8_t> body = bodyBytes();
    if (body.size() >= 8) {
        h.cookie = (uint64_t{Be16At(body, 0)} << 48) | (uint64_t{Be16At(body, 2)} << 32) |
                   (uint64_t{Be16At(body, 4)} << 16) | Be16At(body, 6);
    }
    if (body.size() >= 10) {
        h.channel = Be16At(body, 8);
    }
    if (body.size() < 11) {
        return h;
    }
    const size_t uinLength = body[10];
    const size_t countAt = 11 + uinLength + 2;
    if (body.size() < countAt + 2) {
        return h;
    }
    // The spans point into the body, which stays as it is for the SNAC's life.
    h.senderUin = body.subspan(11, uinLength);
    const uint16_t fixedCount = Be16At(body, countAt);
    const size_t userInfoStart = countAt + 2;
    // The walk over the fixed TLVs picks up the status on the way, over plain pointers as it
    // runs for every message. A TLV that does not fit ends it there, and what follows counts
    // as the message's own.
    const uint8_t* at = body.data() + userInfoStart;
    const uint8_t* const end = body.data() + body.size();
    for (uint16_t read = 0; read < fixedCount && end - at >= 4; ++read) {
        const auto type = static_cast<uint16_t>((at[0] << 8) | at[1]);
        const auto length = static_cast<size_t>((at[2] << 8) | at[3]);
        if (static_cast<size_t>(end - at - 4) < length) {
            break;
        }
        if (type == kTlvStatus && !h.status) {
            h.status = std::span<const uint8_t>(at + 4, length);
        }
        at += 4 + length;
    }
    const auto atOffset = static_cast<size_t>(at - body.data());
    h.userInfo = body.subspan(userInfoStart, atOffset - userInfoStart);
    h.tlvs = body.subspan(atOffset);
    h.complete = true;
    return h;
}

t_ptr<ICQMessage> SNAC_04_07_SRV_CLIENT_ICBM::startMessage() const {
    const Header& h = header();
    if (!h.complete) {
        return nullptr;
    }
    t_ptr<ICQMessage> message = HoldNew(new ICQMessage);  // not zeroed first, as above
    message->senderUin = WireName(h.senderUin);
    if (const auto& status = h.status) {
        SpanReader reader(*status);
        reader.skip(2);
        const uint16_t value = reader.u16();
        if (!reader.truncated()) {
            message->hasStatus = true;
            message->senderStatus = value;
        }
    }
    message->time = GetLocalTime();
    return message;
}

t_ptr<SNAC> SNAC_04_07_SRV_CLIENT_ICBM_CH1::refine(const charvector&) const {
    return nullptr;
}

t_ptr<ICQMessage> SNAC_04_07_SRV_CLIENT_ICBM_CH1::decodeMessage() const {
    t_ptr<ICQMessage> message = startMessage();
    if (!message) {
        return nullptr;
    }
    const auto fragments = FindTLVValue(header().tlvs, kTlvFragments);
    if (!fragments) {
        return message;
    }
    SpanReader reader(*fragments);
    while (!reader.atEnd()) {
        const uint8_t id = reader.u8();
        reader.skip(1);  // version
        const std::span<const uint8_t> data = reader.bytes(reader.u16());
        if (reader.truncated()) {
            break;
        }
        if (id == kFragmentText) {
            SpanReader text(data);
            charset_ = text.u16();
            subset_ = text.u16();
            message->text = text.truncated() ? std::u16string() : DecodeText(charset_, text.rest());
        } else if (id == kFragmentFeatures) {
            features_ = data;
        }
    }
    return message;
}

t_ptr<SNAC> SNAC_04_07_SRV_CLIENT_ICBM_CH2::refine(const charvector&) const {
    return nullptr;
}

std::span<const uint8_t> SNAC_04_07_SRV_CLIENT_ICBM_CH2::extension() const {
    readMessage();
    return extension_;
}

size_t SNAC_04_07_SRV_CLIENT_ICBM_CH2::extensionPrefixEnd() const {
    readMessage();
    return prefixEnd_;
}

size_t SNAC_04_07_SRV_CLIENT_ICBM_CH2::extensionTextEnd() const {
    readMessage();
    return textEnd_;
}

t_ptr<ICQMessage> SNAC_04_07_SRV_CLIENT_ICBM_CH2::decodeMessage() const {
    const auto rendezvous = FindTLVValue(header().tlvs, kTlvRendezvous);
    if (!rendezvous) {
        return nullptr;
    }
    SpanReader reader(*rendezvous);
    reader.skip(2 + 8);  // request type, cookie
    const std::span<const uint8_t> capability = reader.bytes(kCapabilityServerRelay.size());
    if (reader.truncated() ||
        !std::equal(capability.begin(), capability.end(), kCapabilityServerRelay.begin())) {
        return nullptr;
    }
    const auto extension = FindTLVValue(reader.rest(), kTlvExtension);
    t_ptr<ICQMessage> message = startMessage();
    if (!message || !extension) {
        return message;
    }
    const ExtensionLayout layout = ReadExtension(*extension);
    if (layout.foreignPlugin) {
        return nullptr;
    }
    if (layout.prefixComplete) {
        extension_ = *extension;
        prefixEnd_ = layout.prefixEnd;
        textEnd_ = layout.textEnd;
    }
    // The sender says which it is; only texts without such a word are guessed at.
    message->text = WireText(ClosedText(layout.text), layout.utf8 ? CP_UTF8 : CP_ACP);
    return message;
}

t_ptr<SNAC> SNAC_04_07_SRV_CLIENT_ICBM_CH4::refine(const charvector&) const {
    return nullptr;
}

t_ptr<ICQMessage> SNAC_04_07_SRV_CLIENT_ICBM_CH4::decodeMessage() const {
    t_ptr<ICQMessage> message = startMessage();
    if (!message) {
        return nullptr;
    }
    if (const auto data = FindTLVValue(header().tlvs, kTlvRendezvous)) {
        SpanReader reader(*data);
        reader.skip(4 + 1 + 1);  // sender UIN, message type, flags
        const std::span<const uint8_t> text = reader.bytes(reader.u16le());
        if (!reader.truncated()) {
            message->text = MessageWireText(ClosedText(text));
        }
    }
    return message;
}

SNAC_04_0B_CLI_ICBM_SEND_ACK::SNAC_04_0B_CLI_ICBM_SEND_ACK() : SNAC(kIndex) {}

SNAC_04_0B_CLI_ICBM_SEND_ACK_CH1::SNAC_04_0B_CLI_ICBM_SEND_ACK_CH1(
    const SNAC_04_07_SRV_CLIENT_ICBM_CH1& message) {
    const std::span<const uint8_t> features = message.features();
    const std::span<const uint8_t> uin = message.senderUinBytes();
    // Every field's size is known, so the body is written in place in one buffer.
    AckScratch scratch;
    BodyWriter body(AddressingSize(uin) + 2 + 4 + features.size() + 8, scratch);
    body.addressing(message.cookie(), kChannelPlain, uin);
    body.u16(kReasonCode);
    body.fragment(kFragmentFeatures, features);
    body.u8(kFragmentText);
    body.u8(kFragmentVersion);
    body.u16(4);
    body.u16(message.charset());
    body.u16(message.subset());
    setBody(body.finish());
}

SNAC_04_0B_CLI_ICBM_SEND_ACK_CH2::SNAC_04_0B_CLI_ICBM_SEND_ACK_CH2(
    const SNAC_04_07_SRV_CLIENT_ICBM_CH2& message) {
    const std::span<const uint8_t> extension = message.extension();
    const std::span<const uint8_t> uin = message.senderUinBytes();
    std::span<const uint8_t> prefix;
    std::span<const uint8_t> after;
    if (!extension.empty()) {
        prefix = extension.first(message.extensionPrefixEnd());
        after = extension.subspan(message.extensionTextEnd());
    }
    const size_t emptyText = extension.empty() ? 0 : 3;
    AckScratch scratch;
    BodyWriter body(AddressingSize(uin) + 2 + prefix.size() + emptyText + after.size(), scratch);
    body.addressing(message.cookie(), kChannelAdvanced, uin);
    body.u16(kReasonCode);
    if (!extension.empty()) {
        body.bytes(prefix);
        body.u8(1);  // an empty text: just its NUL, length 1 little-endian
        body.u8(0);
        body.u8(0);
        body.bytes(after);
    }
    setBody(body.finish());
}

t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> SNAC_04_07_SRV_CLIENT_ICBM::acknowledgement() const {
    return nullptr;
}

t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> SNAC_04_07_SRV_CLIENT_ICBM_CH1::acknowledgement() const {
    return make_t<SNAC_04_0B_CLI_ICBM_SEND_ACK_CH1>(*this);
}

t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> SNAC_04_07_SRV_CLIENT_ICBM_CH2::acknowledgement() const {
    return make_t<SNAC_04_0B_CLI_ICBM_SEND_ACK_CH2>(*this);
}

t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> BuildAcknowledgement(
    const SNAC_04_07_SRV_CLIENT_ICBM& message) {
    if (!message.readMessage()) {
        return nullptr;
    }
    return message.acknowledgement();
}

SNAC_04_0C_SRV_MSG_ACK::SNAC_04_0C_SRV_MSG_ACK() : SNAC(kIndex) {}

std::optional<uint64_t> SNAC_04_0C_SRV_MSG_ACK::cookie() const {
    SpanReader reader(*body());
    const uint64_t cookie = reader.u64();
    if (reader.truncated()) {
        return std::nullopt;
    }
    return cookie;
}

SNAC_04_14_TYPING_NOTIFICATION::SNAC_04_14_TYPING_NOTIFICATION() : SNAC(kIndex) {}

SNAC_04_14_TYPING_NOTIFICATION::SNAC_04_14_TYPING_NOTIFICATION(const std::u16string& recipientUin,
                                                               uint16_t state)
    : SNAC(kIndex) {
    const t_ptr<charvector> uin = WideToAnsiBytes(recipientUin);
    BodyWriter body(AddressingSize(BytesOf(*uin)) + 2);
    body.addressing(0, kChannelPlain, BytesOf(*uin));
    body.u16(state);
    setBody(body.finish());
}

void SNAC_04_14_TYPING_NOTIFICATION::decode() const {
    if (decoded_) {
        return;
    }
    decoded_ = true;
    SpanReader reader(*body());
    reader.skip(8 + 2);  // cookie, channel
    const std::span<const uint8_t> uin = reader.bytes(reader.u8());
    const uint16_t state = reader.u16();
    if (!reader.truncated()) {
        uin_ = WireName(uin);
        state_ = state;
    }
}

const std::u16string& SNAC_04_14_TYPING_NOTIFICATION::uin() const {
    decode();
    return uin_;
}

uint16_t SNAC_04_14_TYPING_NOTIFICATION::state() const {
    decode();
    return state_;
}

std::optional<IcbmError> FindIcbmError(const FLAP& frame) {
    if (!frame.items()) {
        return std::nullopt;
    }
    for (const t_ptr<ITEM>& item : *frame.items()) {
        const t_ptr<SNAC> snac =
            item && item->itemKind() == kItemKindSnac ? t_ptr_cast<SNAC>(item) : nullptr;
        if (snac && snac->family() == 0x0004 && snac->subtype() == 0x0001) {
            const std::span<const uint8_t> body = snac->bodyBytes();
            const auto code =
                body.size() >= 2 ? static_cast<uint16_t>((body[0] << 8) | body[1]) : uint16_t{0};
            return IcbmError{snac->requestId(), code};
        }
    }
    return std::nullopt;
}

std::u16string IcbmErrorText(uint16_t code) {
    switch (code) {
        case 0x0002:
        case 0x0003:
            return u"sent too fast, try again in a moment";
        case 0x0004:
            return u"the contact is unknown or cannot get messages now";
        case 0x0009:
        case 0x000A:
            return u"the contact's program cannot take it";
        case 0x000E:
            return u"the server could not read it";
        case 0x0010:
            return u"the contact does not take messages from you";
        default:
            return u"the server refused it";
    }
}

}  // namespace vastren
