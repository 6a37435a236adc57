/*
 * Builds complete FLAP frames as bytes, mostly ones a server would send, for use as samples. Small
 * append helpers fill a body buffer field by field; BodyFrame then puts a SNAC header before it,
 * SnacFrame patches in the flags, and Encode adds the FLAP header. Login answers skip the SNAC
 * steps and carry their TLVs straight in the frame. The bodies have no field tags outside their
 * TLVs, so the order of the append calls is the wire format. AllFrames calls the builders with
 * fixed values and names each result.
 */
#include "sample_frames.h"

#include "foundation/text.h"
#include "protocol/family01.h"
#include "protocol/family02.h"
#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family15.h"
#include "protocol/flap.h"
#include "protocol/writer.h"

namespace vastren::samples {

namespace {

// A frame whose payload is given whole, as the server would have written it.
class RawFrame : public FLAP {
public:
    RawFrame(uint8_t channel, t_ptr<charvector> payload) : FLAP(channel) {
        setHeadData(std::move(payload));
    }
};

// A channel 1 or 4 frame carrying TLVs.
class TlvFrame : public FLAP {
public:
    TlvFrame(uint8_t channel, const TLVVector& tlvs) : FLAP(channel) {
        for (const t_ptr<TLV>& tlv : tlvs) {
            addItem(tlv);
        }
    }
};

// A server SNAC with the body filled in by hand.
class ServerSnac : public SNAC {
public:
    // The index is a catalogue index, normally the kIndex of a SNAC class, and it settles family
    // and subtype. The body is taken as it stands, with no check that it suits that class.
    ServerSnac(int32_t index, t_ptr<charvector> body, uint32_t requestId = 0) : SNAC(index) {
        setRequestId(requestId);
        setBody(std::move(body));
    }
};

Bytes ToBytes(const charvector& buffer) {
    const auto span = BytesOf(buffer);
    return Bytes(span.begin(), span.end());
}

Bytes Encode(const FLAP& frame) {
    return ToBytes(*frame.encode());
}

// The SNAC on channel 2 with the header flags given; the client never sends flags, so
// they are written into the encoded header.
Bytes SnacFrame(const SNAC& snac, uint16_t flags = 0) {
    t_ptr<charvector> payload = snac.encode();
    // Offsets 4 and 5 come right after family and subtype, high byte first: flags of 0x8000 are
    // written as 80 00. The patched buffer goes out through RawFrame, because encoding the SNAC
    // again would lose the flags.
    payload->bytes()[4] = static_cast<uint8_t>(flags >> 8);
    payload->bytes()[5] = static_cast<uint8_t>(flags & 0xFF);
    return Encode(RawFrame(kChannelSnac, payload));
}

Bytes BodyFrame(int32_t index, const t_ptr<charvector>& body, uint32_t requestId = 0,
                uint16_t flags = 0) {
    return SnacFrame(ServerSnac(index, body, requestId), flags);
}

// One length byte, then the digits: "234567" becomes 06 32 33 34 35 36 37. The length byte limits
// a UIN to 255 bytes.
void AppendUin(charvector& out, const std::u16string& uin) {
    const t_ptr<charvector> bytes = WideToAnsiBytes(uin);
    out.appendByte(static_cast<uint8_t>(bytes->length()));
    AppendBytes(out, *bytes);
}

// The TLV must not be null, as it is dereferenced here.
void AppendTlv(charvector& out, const t_ptr<TLV>& tlv) {
    AppendBytes(out, *tlv->encode());
}

t_ptr<charvector> Text(const std::string& text) {
    return StringToBytes(text);
}

// A little-endian length that counts the closing NUL, the text and the NUL.
void AppendClosedText(charvector& out, const std::string& text) {
    // "IL" becomes 03 00 49 4C 00, and an empty text still takes three bytes, 01 00 00. The 16-bit
    // length holds texts of up to 65534 bytes.
    AppendUInt16LE(out, static_cast<uint16_t>(text.size() + 1));
    AppendBytes(out, *StringToBytesZ(text));
}

// The capabilities stand back to back with no count, so the length of the enclosing TLV tells
// where they end.
t_ptr<charvector> Capabilities() {
    auto caps = make_t<charvector>();
    for (const Capability& cap : ClientCapabilities()) {
        caps->append(cap.data(), static_cast<int32_t>(cap.size()));
    }
    return caps;
}

// The user block of 01/0F, 03/0B and 04/07: UIN, warning level and the fixed TLVs.
t_ptr<charvector> UserBlock(const std::u16string& uin, const TLVVector& tlvs) {
    auto body = make_t<charvector>();
    AppendUin(*body, uin);
    AppendUInt16BE(*body, 0);  // warning level
    // This counts TLVs, not bytes. It marks the end of the block, which matters when other TLVs
    // follow it directly, as in a message.
    AppendUInt16BE(*body, static_cast<uint16_t>(tlvs.size()));
    for (const t_ptr<TLV>& tlv : tlvs) {
        AppendTlv(*body, tlv);
    }
    return body;
}

// The status fills only the low half of TLV 0x0006: status 1 gives 0x00010001.
TLVVector PresenceTlvs(uint16_t status) {
    return {MakeTLV16(0x0001, 0x0050),       MakeTLV32(0x0006, 0x00010000u | status),
            MakeTLV32(0x000A, 0xC0A80017),   MakeTLV(0x000C, DirectConnectionBlock()),
            MakeTLV(0x000D, Capabilities()), MakeTLV32(0x000F, 3600),
            MakeTLV32(0x0003, 1230000000)};
}

// Cookie, channel and the sender's user block with class and status.
t_ptr<charvector> MessageHeader(uint64_t cookie, uint16_t channel, const std::u16string& uin) {
    auto body = make_t<charvector>();
    AppendUInt64BE(*body, cookie);
    AppendUInt16BE(*body, channel);
    // The block counts just these two TLVs, so whatever a caller appends afterwards belongs to the
    // message and not to the sender.
    AppendBytes(*body, *UserBlock(uin, {MakeTLV16(0x0001, 0x0050), MakeTLV32(0x0006, 0x0011)}));
    return body;
}

// The little-endian record inside TLV 0x0001 of a 15/03 reply.
Bytes MetaReply(uint32_t owner, uint16_t type, const charvector& data) {
    auto record = make_t<charvector>();
    // The length covers owner (4), type (2), sequence (2) and the data, but not itself. One data
    // byte gives 9, written as 09 00, in a record of 11 bytes.
    AppendUInt16LE(*record, static_cast<uint16_t>(8 + data.length()));
    record->appendUInt32LE(owner);
    AppendUInt16LE(*record, type);
    AppendUInt16LE(*record, 2);  // sequence
    AppendBytes(*record, data);
    auto body = make_t<charvector>();
    AppendTlv(*body, MakeTLV(0x0001, record));
    return BodyFrame(SNAC_15_03_SRV_META_REPLY::kIndex, body, 0x00020001);
}

// The start shared by the info replies: the subtype and a success byte. Callers append the fields
// of that subtype straight after it.
t_ptr<charvector> InfoHead(uint16_t subtype) {
    auto data = make_t<charvector>();
    AppendUInt16LE(*data, subtype);
    data->appendByte(kMetaResultSuccess);
    return data;
}

}  // namespace

Bytes Hello() {
    return Encode(FLAP_CLI_IDENT(TLVVector{}));
}

// Both login answers use the sign-off channel and begin with the UIN. The TLVs that follow tell
// them apart: address and cookie here, a URL and an error code in LoginRefused.
Bytes LoginReply(const std::string& bosAddress, const Bytes& cookie) {
    auto value = make_t<charvector>();
    value->append(cookie.data(), static_cast<int32_t>(cookie.size()));
    return Encode(
        TlvFrame(kChannelSignOff, {MakeTLV(0x0001, Text("123456789")),
                                   MakeTLV(0x0005, Text(bosAddress)), MakeTLV(0x0006, value)}));
}

Bytes LoginRefused(uint16_t errorCode) {
    return Encode(TlvFrame(kChannelSignOff, {MakeTLV(0x0001, Text("123456789")),
                                             MakeTLV(0x0004, Text("http://example.org/err")),
                                             MakeTLV16(0x0008, errorCode)}));
}

// Only the family numbers are written, without versions or a count; the body length gives their
// number.
Bytes Families() {
    auto body = make_t<charvector>();
    for (const FamilyVersion& fv : FamilyTable()) {
        AppendUInt16BE(*body, fv.family);
    }
    return BodyFrame(SNAC_01_03_SRV_FAMILIES::kIndex, body);
}

// Writes the class count, then the five class records, then the five groups that assign SNACs to
// them. A class record takes 2 + 8 * 4 + 1 = 35 bytes and a group 2 + 2 + 2 * 4 = 12, so the body
// is 2 + 175 + 60 = 237 bytes.
Bytes RateInfo() {
    auto body = make_t<charvector>();
    constexpr uint16_t kClasses = 5;
    AppendUInt16BE(*body, kClasses);
    for (uint16_t id = 1; id <= kClasses; ++id) {
        AppendUInt16BE(*body, id);
        for (int i = 0; i < 8; ++i) {
            // Each value differs from the others: class 2 gets 2000 to 2007. A reader that mixes
            // up fields or classes therefore gives visibly wrong numbers.
            AppendUInt32BE(*body, 1000u * id + static_cast<uint32_t>(i));  // window, levels, time
        }
        body->appendByte(0);  // state
    }
    for (uint16_t id = 1; id <= kClasses; ++id) {
        AppendUInt16BE(*body, id);
        // Counts family and subtype pairs, not bytes. Class 1 gets the pairs 1/2 and 4/6, class 5
        // gets 1/6 and 4/10.
        AppendUInt16BE(*body, 2);
        AppendUInt16BE(*body, 0x0001);
        AppendUInt16BE(*body, static_cast<uint16_t>(id + 1));
        AppendUInt16BE(*body, 0x0004);
        AppendUInt16BE(*body, static_cast<uint16_t>(id + 5));
    }
    return BodyFrame(SNAC_01_07_SRV_RATE_LIMIT_INFO::kIndex, body, 6);
}

// The same block as in UserOnline, under another SNAC and with a request id, as an answer has.
Bytes OwnInfo(const std::u16string& uin, uint16_t status) {
    return BodyFrame(SNAC_01_0F_SRV_ONLINExINFO::kIndex, UserBlock(uin, PresenceTlvs(status)), 14);
}

Bytes UserOnline(const std::u16string& uin, uint16_t status) {
    return BodyFrame(SNAC_03_0B_SRV_USER_ONLINE::kIndex, UserBlock(uin, PresenceTlvs(status)));
}

Bytes UserOffline(const std::u16string& uin) {
    return BodyFrame(SNAC_03_0C_SRV_USER_OFFLINE::kIndex,
                     UserBlock(uin, {MakeTLV16(0x0001, 0x0050)}));
}

Bytes MessageCh1(uint64_t cookie, const std::u16string& uin, const std::u16string& text,
                 bool unicode) {
    // The UTF-16 form takes its length in code units and yields two bytes for each: five units
    // become 10 bytes.
    const t_ptr<charvector> encoded =
        unicode ? WideToUtf16BE(text.data(), static_cast<int32_t>(text.size()))
                : WideToAnsiBytes(text);
    auto fragments = make_t<charvector>();
    fragments->appendByte(5);
    fragments->appendByte(1);
    // The length of the list that follows: one byte for plain text, two for Unicode. It has to
    // change together with the appends below.
    AppendUInt16BE(*fragments, unicode ? 2 : 1);
    fragments->appendByte(0x01);
    if (unicode) {
        fragments->appendByte(0x06);
    }
    fragments->appendByte(1);
    fragments->appendByte(1);
    // The 4 covers the two 16-bit fields before the text. "hi there" gives 4 + 8 = 12, and five
    // characters in UTF-16 give 4 + 10 = 14.
    AppendUInt16BE(*fragments, static_cast<uint16_t>(4 + encoded->length()));
    AppendUInt16BE(*fragments, unicode ? 0x0002 : 0x0000);
    AppendUInt16BE(*fragments, 0x0000);
    AppendBytes(*fragments, *encoded);

    t_ptr<charvector> body = MessageHeader(cookie, kChannelPlain, uin);
    AppendTlv(*body, MakeTLV(0x0002, fragments));
    AppendTlv(*body, MakeTLV32(0x0016, 1230000000));
    return BodyFrame(SNAC_04_07_SRV_CLIENT_ICBM::kIndex, body);
}

// The text is written as given, so with utf8 set the caller must already pass UTF-8 bytes; the
// flag only adds the GUID at the end. The parts are nested: ext goes into TLV 0x2711, that into
// the rendezvous block, and that into TLV 0x0005 of the body.
Bytes MessageCh2(uint64_t cookie, const std::u16string& uin, const std::string& text, bool utf8) {
    auto ext = make_t<charvector>();
    // Bytes up to the next length field: 2 + 16 + 2 + 4 + 1 + 2 = 27. Adding or removing a field
    // here means changing this number.
    AppendUInt16LE(*ext, 27);
    AppendUInt16LE(*ext, 8);  // protocol version
    for (int i = 0; i < 16; ++i) {
        ext->appendByte(0);  // no plugin
    }
    AppendUInt16LE(*ext, 0);
    ext->appendUInt32LE(3);  // client features
    ext->appendByte(0);
    AppendUInt16LE(*ext, 0xFFFE);  // direct connection sequence
    // The second block: the 2-byte sequence, which repeats the one above, and 12 zero bytes.
    AppendUInt16LE(*ext, 14);
    AppendUInt16LE(*ext, 0xFFFE);
    for (int i = 0; i < 12; ++i) {
        ext->appendByte(0);
    }
    ext->appendByte(0x01);    // plain text
    ext->appendByte(0x00);    // flags
    AppendUInt16LE(*ext, 0);  // status
    AppendUInt16LE(*ext, 1);  // priority
    AppendClosedText(*ext, text);
    ext->appendUInt32LE(0x00000000);  // foreground
    ext->appendUInt32LE(0x00FFFFFF);  // background
    if (utf8) {
        const std::string guid = "{0946134E-4C7F-11D1-8222-444553540000}";
        // A 32-bit length without a closing NUL, unlike the message text: the GUID with its braces
        // counts 38.
        ext->appendUInt32LE(static_cast<uint32_t>(guid.size()));
        AppendBytes(*ext, *Text(guid));
    } else {
        ext->appendUInt32LE(0);
    }

    auto rendezvous = make_t<charvector>();
    AppendUInt16BE(*rendezvous, 0);  // request
    // The cookie stands here and in the message header, with the same value in both places.
    AppendUInt64BE(*rendezvous, cookie);
    rendezvous->append(kCapabilityServerRelay.data(),
                       static_cast<int32_t>(kCapabilityServerRelay.size()));
    AppendTlv(*rendezvous, MakeTLV16(0x000A, 1));
    AppendTlv(*rendezvous, MakeTLV(0x000F, nullptr));
    AppendTlv(*rendezvous, MakeTLV(0x2711, ext));

    t_ptr<charvector> body = MessageHeader(cookie, kChannelAdvanced, uin);
    AppendTlv(*body, MakeTLV(0x0005, rendezvous));
    return BodyFrame(SNAC_04_07_SRV_CLIENT_ICBM::kIndex, body);
}

Bytes MessageCh4(uint64_t cookie, const std::u16string& uin, const std::string& text) {
    auto data = make_t<charvector>();
    // The sender's UIN again, now as a number where the user block has it as digits: "567890"
    // becomes 52 AA 08 00.
    data->appendUInt32LE(ParseUin(uin));
    data->appendByte(0x01);
    data->appendByte(0x00);
    AppendClosedText(*data, text);
    t_ptr<charvector> body = MessageHeader(cookie, kChannelIcq, uin);
    AppendTlv(*body, MakeTLV(0x0005, data));
    AppendTlv(*body, MakeTLV(0x0006, nullptr));
    return BodyFrame(SNAC_04_07_SRV_CLIENT_ICBM::kIndex, body);
}

// Repeats the cookie of the message it confirms, which is how the two are matched; AllFrames gives
// it the cookie of message_ch1.
Bytes ServerAck(uint64_t cookie, const std::u16string& uin) {
    auto body = make_t<charvector>();
    AppendUInt64BE(*body, cookie);
    AppendUInt16BE(*body, kChannelPlain);
    AppendUin(*body, uin);
    return BodyFrame(SNAC_04_0C_SRV_MSG_ACK::kIndex, body);
}

Bytes Typing(const std::u16string& uin, uint16_t state) {
    // The codec's own class writes this body, so here nothing is laid out by hand.
    return SnacFrame(SNAC_04_14_TYPING_NOTIFICATION(uin, state));
}

// One part of a contact list reply. Each part has its own version, record count and time, and all
// use the same request id; the flag marks a part that others follow.
Bytes ListPart(const SSIRecordList& records, bool more) {
    auto body = make_t<charvector>();
    body->appendByte(0);  // format version
    AppendUInt16BE(*body, static_cast<uint16_t>(records.size()));
    for (const t_ptr<SSIRecord>& record : records) {
        AppendBytes(*body, *WriteSSIItem(*record));
    }
    AppendUInt32BE(*body, 1230000000);  // time of the last change
    return BodyFrame(SNAC_13_06_SRV_SSI_REPLY::kIndex, body, 0x00010005,
                     more ? kSnacFlagMoreReplies : 0);
}

Bytes AuthRequest(const std::u16string& uin, const std::string& reason) {
    auto body = make_t<charvector>();
    AppendUin(*body, uin);
    // Big-endian and without a NUL, unlike the texts in the meta replies: "please" is written as
    // 00 06 and six letters.
    AppendUInt16BE(*body, static_cast<uint16_t>(reason.size()));
    AppendBytes(*body, *Text(reason));
    AppendUInt16BE(*body, 0);
    return BodyFrame(SNAC_13_19_SRV_SSI_AUTH_REQUEST::kIndex, body);
}

// The owner goes into the record around the data and the sender into the data itself. The year
// takes two bytes, D9 07 for 2009, and the other time fields one byte each.
Bytes OfflineMessage(uint32_t owner, uint32_t sender, const std::string& text) {
    auto data = make_t<charvector>();
    data->appendUInt32LE(sender);
    AppendUInt16LE(*data, 2009);
    data->appendByte(3);   // month
    data->appendByte(7);   // day
    data->appendByte(14);  // hour
    data->appendByte(5);   // minute
    data->appendByte(0x01);
    data->appendByte(0x00);
    AppendClosedText(*data, text);
    return MetaReply(owner, kMetaReplyOfflineMessage, *data);
}

Bytes EndOfOffline(uint32_t owner) {
    charvector data;
    data.appendByte(0);
    return MetaReply(owner, kMetaReplyEndOfOffline, data);
}

Bytes BasicInfo(uint32_t owner) {
    t_ptr<charvector> data = InfoHead(kInfoBasic);
    // The texts have no tags, so their order identifies them. The empty one still writes its
    // length and NUL; leaving it out would shift every field after it.
    for (const char* text : {"nick", "First", "Last", "user@example.org", "Springfield", "IL",
                             "555-0100", "", "1 Main St", "555-0199", "62701"}) {
        AppendClosedText(*data, text);
    }
    AppendUInt16LE(*data, 1);  // country
    for (uint8_t b : {uint8_t{0xFA}, uint8_t{1}, uint8_t{1}, uint8_t{0}, uint8_t{0}}) {
        data->appendByte(b);
    }
    return MetaReply(owner, kMetaReplyInfo, *data);
}

// Numbers and closed texts alternate with nothing to mark them, so a reader finds a field only by
// having read those before it at their right widths.
Bytes MoreInfo(uint32_t owner) {
    t_ptr<charvector> data = InfoHead(kInfoMore);
    AppendUInt16LE(*data, 33);
    data->appendByte(2);
    AppendClosedText(*data, "http://example.org/");
    AppendUInt16LE(*data, 1976);
    data->appendByte(4);
    data->appendByte(12);
    for (uint8_t lang : {uint8_t{12}, uint8_t{0}, uint8_t{0}}) {
        data->appendByte(lang);
    }
    AppendUInt16LE(*data, 0);
    AppendClosedText(*data, "Shelbyville");
    AppendClosedText(*data, "KY");
    AppendUInt16LE(*data, 1);
    data->appendByte(0xFA);
    return MetaReply(owner, kMetaReplyInfo, *data);
}

// "some notes" makes 3 + 2 + 10 + 1 = 16 data bytes, so the record length written by MetaReply is
// 24.
Bytes NotesInfo(uint32_t owner, const std::string& notes) {
    t_ptr<charvector> data = InfoHead(kInfoNotes);
    AppendClosedText(*data, notes);
    return MetaReply(owner, kMetaReplyInfo, *data);
}

// The code appears twice, as the leading 16-bit field and in TLV 0x0008. There is no inner record
// as in MetaReply.
Bytes MetaError(uint16_t code) {
    auto body = make_t<charvector>();
    AppendUInt16BE(*body, code);
    AppendTlv(*body, MakeTLV16(0x0008, code));
    return BodyFrame(SNAC_15_01_SRV_ICQEXT_ERROR::kIndex, body, 0x00020001);
}

Bytes WithSkippedBlock() {
    const Bytes plain = UserOnline(u"234567", 1);
    // Header, then a 6-byte block that reading skips, then the body.
    Bytes out(plain.begin(), plain.begin() + static_cast<long>(kFlapHeaderSize) + 10);
    // A big-endian length of 6, which does not count its own two bytes, then the six bytes. The
    // frame grows by 8.
    for (uint8_t b : {0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03}) {
        out.push_back(b);
    }
    out.insert(out.end(), plain.begin() + static_cast<long>(kFlapHeaderSize) + 10, plain.end());
    // Sets the top flag bit, which announces the block. Without it the block would be read as the
    // start of the body.
    out[kFlapHeaderSize + 4] |= 0x80;
    const size_t payload = out.size() - kFlapHeaderSize;
    // The copied FLAP length still describes the shorter frame. Left alone, the frame would be cut
    // 8 bytes early and its tail taken for the next frame.
    out[4] = static_cast<uint8_t>(payload >> 8);
    out[5] = static_cast<uint8_t>(payload & 0xFF);
    return out;
}

// Returns the records in list order: the unnamed group 0, "Friends" as group 1, the contacts in
// group 1, and a privacy record. That is contacts + 3 records, so 9 for 6 contacts.
SSIRecordList SampleRecords(int contacts) {
    SSIRecordList records;
    auto group = [&](const std::u16string& name, uint16_t groupId) {
        auto record = make_t<SSIRecord>();
        record->name = name;
        record->itemType = kSsiTypeGroup;
        record->groupId = groupId;
        auto members = make_t<charvector>();
        // The member ids are 0x100 to 0x103 in both groups, whatever the number of contacts;
        // contact ids count up from the same 0x100.
        for (int i = 0; i < 4; ++i) {
            AppendUInt16BE(*members, static_cast<uint16_t>(0x100 + i));
        }
        record->tlvs.push_back(MakeTLV(0x00C8, members));
        records.push_back(record);
    };
    group(u"", 0);
    group(u"Friends", 1);
    for (int i = 0; i < contacts; ++i) {
        auto record = make_t<SSIRecord>();
        record->name = *IntToWide(100000 + i);
        record->itemType = kSsiTypeContact;
        record->itemId = static_cast<uint16_t>(0x100 + i);
        record->groupId = 1;
        record->tlvs.push_back(MakeTextTLV(kSsiTlvNick, u"Contact " + record->name));
        // Marks contacts 3, 10, 17 and so on as awaiting authorisation. With six contacts that is
        // just "100003". The TLV has no value; its presence is the mark.
        if (i % 7 == 3) {
            record->tlvs.push_back(MakeTLV(kSsiTlvAwaitingAuth, nullptr));
        }
        records.push_back(record);
    }
    auto privacy = make_t<SSIRecord>();
    privacy->itemType = kSsiTypePermitDeny;
    privacy->itemId = 0x7777;
    auto mode = make_t<charvector>();
    mode->appendByte(1);
    privacy->tlvs.push_back(MakeTLV(kSsiTlvPrivacyMode, mode));
    records.push_back(privacy);
    return records;
}

std::vector<std::pair<std::string, Bytes>> AllFrames() {
    const Bytes cookie = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const SSIRecordList records = SampleRecords(6);
    SSIRecordList first, second;
    // Fills first up to half, then second: 9 records split into 4 and 5. Sent as list_part1 and
    // list_part2 they make one list.
    for (const t_ptr<SSIRecord>& record : records) {
        (first.size() < records.size() / 2 ? first : second).push_back(record);
    }
    // make_seeds uses these names as file names, so they must differ from each other and from
    // "stream", or one seed would overwrite another. The order is also that of the frames in the
    // stream seed.
    return {
        {"hello", Hello()},
        {"login_reply", LoginReply("192.0.2.10:5190", cookie)},
        {"login_refused", LoginRefused(0x0005)},
        {"families", Families()},
        {"rates", RateInfo()},
        {"own_info", OwnInfo(u"123456789", 0)},
        {"user_online", UserOnline(u"234567", 1)},
        {"user_offline", UserOffline(u"234567")},
        {"message_ch1", MessageCh1(0x1122334455667788, u"345678", u"hi there", false)},
        {"message_ch1_unicode", MessageCh1(0x0102030405060708, u"345678", u"h\u00e9llo", true)},
        {"message_ch2", MessageCh2(0x0A0B0C0D0E0F1011, u"456789", "advanced", false)},
        {"message_ch2_utf8", MessageCh2(0x0A0B0C0D0E0F1012, u"456789", "caf\xc3\xa9", true)},
        {"message_ch4", MessageCh4(0x1111222233334444, u"567890", "icq text")},
        {"server_ack", ServerAck(0x1122334455667788, u"345678")},
        {"typing", Typing(u"345678", kTypingBegun)},
        {"list_part1", ListPart(first, true)},
        {"list_part2", ListPart(second, false)},
        {"auth_request", AuthRequest(u"678901", "please")},
        {"offline_message", OfflineMessage(123456789, 789012, "while you were out")},
        {"offline_end", EndOfOffline(123456789)},
        {"basic_info", BasicInfo(123456789)},
        {"more_info", MoreInfo(123456789)},
        {"notes_info", NotesInfo(123456789, "some notes")},
        {"meta_error", MetaError(0x0004)},
        {"skipped_block", WithSkippedBlock()},
    };
}

}  // namespace vastren::samples
