/*
 * Tests the decoders against a second, plainer reading of the same bytes: offsets and lengths are
 * worked out here by hand and compared with what the decoded objects report. ExerciseFrame holds a
 * frame against its payload and passes its SNACs to ExerciseSnac, which finds the concrete class
 * by dynamic_cast and hands messages, item lists and meta replies to their own helpers. Answers
 * built from the decoded values end in Send, which encodes and measures them. No state is kept
 * between calls. The order of checks matters inside a function, because later lines dereference or
 * index what an earlier Check has established.
 */
#include "exercise.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>

#include "foundation/text.h"
#include "protocol/catalogue.h"
#include "protocol/family01.h"
#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family13.h"
#include "protocol/family15.h"
#include "protocol/family17.h"
#include "protocol/snac_errors.h"
#include "protocol/userinfo.h"

namespace vastren::fuzz {

namespace {

// Everything printed goes here and is thrown away; printing must merely not fail.
void Print(const auto& value) {
    std::ostringstream out;
    out << value;
}

// Reads p[0] and p[1] with no bounds of its own, so a caller must first know that two bytes are
// there. Bytes 12 34 (hex) give 0x1234.
uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The low byte comes first, as in the meta reply bodies: bytes DA 07 (hex) give 0x07DA. Both at
// and at + 1 must lie inside bytes; ExerciseMeta tests the body size before each call.
uint16_t LittleEndian16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Passing both ends makes std::equal compare the lengths too, so spans of different sizes are
// unequal and neither is read past its end.
bool Equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A channel-2 payload against the SNAC read from it, by the header layout alone.
void CheckSnacRead(const FLAP& frame) {
    const auto payload = BytesOf(*frame.receivedPayload());
    // Without a skipped block the body starts right after the 10 header bytes: family, subtype and
    // flags of two bytes each, then a request id of four.
    size_t start = 10;
    bool readable = payload.size() >= 10;
    // The flag puts a block between header and body: a two-byte length at offset 10, then that
    // many bytes. A length of 6 moves the body to 12 + 6 = 18. The payload must reach 12 bytes
    // before the length may be read, hence the second size test.
    if (readable && (BigEndian16(payload.data() + 4) & kSnacFlagSkippedBlock)) {
        readable = payload.size() >= 12;
        start = readable ? 12 + size_t{BigEndian16(payload.data() + 10)} : 0;
        // A block ending exactly at the end of the payload still counts as readable and leaves an
        // empty body. One byte more and the frame must hold no SNAC.
        readable = readable && start <= payload.size();
    }
    // A null item list and an empty one both mean that nothing was read.
    const bool hasSnac = frame.items() && !frame.items()->empty();
    Check(hasSnac == readable, "a SNAC exactly when its header and skipped block fit");
    if (!hasSnac) {
        return;
    }
    Check(frame.items()->size() == 1, "one SNAC per frame");
    const auto* snac = dynamic_cast<const SNAC*>(frame.items()->front().get());
    Check(snac != nullptr, "the item of a channel-2 frame is a SNAC");
    Check(snac->family() == BigEndian16(payload.data()) &&
              snac->subtype() == BigEndian16(payload.data() + 2) &&
              snac->flags() == BigEndian16(payload.data() + 4) &&
              snac->requestId() == (uint32_t{BigEndian16(payload.data() + 6)} << 16 |
                                    BigEndian16(payload.data() + 8)),
          "SNAC header fields as received");
    Check(Equal(BytesOf(*snac->body()), payload.subspan(start)), "the body is the rest");
}

// What the client would put on the wire: the frame must hold exactly what its header says.
void Send(t_ptr<SNAC> snac) {
    // Null is passed over, so a builder that declines to make a SNAC needs no test by the caller.
    if (!snac) {
        return;
    }
    // Encoded alone first, because the frame below takes over the pointer and snac can't be used
    // after that.
    const t_ptr<charvector> encoded = snac->encode();
    Check(encoded->length() >= 10, "an encoded SNAC holds its header");
    FLAP_GENERAL frame(std::move(snac));
    const t_ptr<charvector> bytes = frame.encode();
    Check(bytes->length() >= static_cast<int32_t>(kFlapHeaderSize), "frame header written");
    // The length field counts only what follows the frame header. A SNAC with an empty body
    // therefore gives a field of 10 and kFlapHeaderSize + 10 bytes in all.
    Check(BigEndian16(bytes->bytes() + 4) + kFlapHeaderSize == static_cast<size_t>(bytes->length()),
          "frame length field matches its bytes");
    Print(frame);
}

void ExerciseTlvs(const auto& tlvs) {
    for (const t_ptr<TLV>& tlv : tlvs) {
        Check(static_cast<bool>(tlv), "no empty TLV in a decoded list");
        // Two bytes of type and two of length precede the value, so a 3-byte value encodes to 7
        // bytes.
        Check(tlv->encode()->length() == 4 + tlv->value()->length(), "TLV encodes whole");
        Print(*tlv);
    }
}

// A chain finds by type, without its TLV objects, the value its TLVs give.
void ExerciseChain(const TLVChain& chain) {
    // Each type is looked up whether or not the chain holds it, so an absent type must be reported
    // as absent by both ways of searching.
    for (const uint16_t type : {kUserStatusTlvType, uint16_t{0x000D}}) {
        const std::optional<std::span<const uint8_t>> found = chain.find(type);
        const t_ptr<TLV> first = FindTLV(chain, type);
        Check(found.has_value() == static_cast<bool>(first), "chain finds the TLVs it holds");
        // Compares addresses rather than contents: the span must view the very bytes the first TLV
        // of that type views, so a later duplicate with an equal value would not pass.
        // Dereferencing found relies on the check above, which ties it to first.
        Check(!first || (found->data() == first->valueBytes().data() &&
                         found->size() == first->valueBytes().size()),
              "chain finds the first value of a type");
    }
    ExerciseTlvs(chain);
}

void ExerciseMessage(const t_ptr<ICQMessage>& message) {
    if (!message) {
        return;
    }
    Print(*message);
    // The client answers a message by typing back, and echoes the sender in new messages.
    Send(make_t<SNAC_04_14_TYPING_NOTIFICATION>(message->senderUin, kTypingBegun));
    // The same text goes through both encodings. Create may return null, which is accepted here; a
    // SNAC it does return must keep to the size limit.
    for (const bool unicode : {false, true}) {
        const t_ptr<SNAC_04_06_CLI_SEND_ICBM_CH1> reply =
            SNAC_04_06_CLI_SEND_ICBM_CH1::Create(1, message->senderUin, message->text, unicode);
        if (reply) {
            Check(reply->encode()->length() <= kMaxMessageSnacSize, "sent message within limit");
            Send(reply);
        }
    }
}

void ExerciseIcbm(const SNAC_04_07_SRV_CLIENT_ICBM& icbm) {
    const uint16_t channel = icbm.channel();
    const t_ptr<ICQMessage> message = icbm.readMessage();
    // The second call must return what the first did, including null when the body holds no
    // message.
    Check(icbm.readMessage() == message, "a message is read once and kept");
    ExerciseMessage(message);

    if (const auto* ch1 = dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH1*>(&icbm)) {
        Check(channel == kChannelPlain, "channel 1 class on channel 1");
        (void)ch1->cookie();
        (void)ch1->senderUinBytes();
        (void)ch1->features();
        (void)ch1->charset();
        (void)ch1->subset();
    }
    if (const auto* ch2 = dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH2*>(&icbm)) {
        Check(channel == kChannelAdvanced, "channel 2 class on channel 2");
        const std::span<const uint8_t> extension = ch2->extension();
        (void)ch2->cookie();
        // The two offsets have meaning only when there is an extension. Their order is checked
        // here because the acknowledgement size further down subtracts extensionTextEnd from the
        // extension size, which would wrap if the text ended beyond it.
        if (!extension.empty()) {
            Check(ch2->extensionPrefixEnd() <= ch2->extensionTextEnd() &&
                      ch2->extensionTextEnd() <= extension.size(),
                  "text bounds inside the extension");
        }
    }
    if (dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH4*>(&icbm)) {
        Check(channel == kChannelIcq, "channel 4 class on channel 4");
    }

    const auto body = BytesOf(*icbm.body());
    // The channel follows an 8-byte cookie, so it takes 10 bytes to read. For a shorter body there
    // is nothing to compare the accessor with.
    if (body.size() >= 10) {
        Check(channel == BigEndian16(body.data() + 8), "the channel is body bytes 8 and 9");
        const bool specific = dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH1*>(&icbm) ||
                              dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH2*>(&icbm) ||
                              dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH4*>(&icbm);
        // Holds both ways: a known channel must yield one of the three classes, and any other
        // channel must stay with the general one.
        Check(specific == (channel == kChannelPlain || channel == kChannelAdvanced ||
                           channel == kChannelIcq),
              "channels 1, 2 and 4 refine to their classes");
    }

    const t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> ack = BuildAcknowledgement(icbm);
    // Compares two yes-or-no answers, so a missing acknowledgement fails just as an unexpected one
    // does. A channel 4 message, for instance, must give none.
    Check((ack != nullptr) ==
              (message != nullptr && (channel == kChannelPlain || channel == kChannelAdvanced)),
          "channel 1 and 2 messages, and only they, are acknowledged");
    if (ack) {
        const auto ackBody = BytesOf(*ack->body());
        // The length byte of the sender UIN, whose characters start at body byte 11. For an
        // 8-digit UIN the first 19 bytes are copied, the reason sits at bytes 19 and 20, and the
        // acknowledgement has at least 21. It is read only once an acknowledgement exists, which
        // the check above ties to a message read from this body.
        const size_t uin = body[10];
        // Cookie, channel, sender UIN and the reason code, copied from the message.
        Check(ackBody.size() >= 13 + uin && Equal(ackBody.first(11 + uin), body.first(11 + uin)) &&
                  BigEndian16(ackBody.data() + 11 + uin) == 0x0003,
              "an acknowledgement opens with the message's addressing and reason 3");
        if (const auto* ch1 = dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH1*>(&icbm)) {
            // Around the features stand 4 bytes before and 8 after. With an 8-digit UIN and one
            // byte of features that makes 13 + 8 + 4 + 1 + 8 = 34.
            Check(ackBody.size() == 13 + uin + 4 + ch1->features().size() + 8,
                  "a channel 1 acknowledgement holds features, charset and subset");
        }
        if (const auto* ch2 = dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM_CH2*>(&icbm)) {
            const auto extension = ch2->extension();
            // Three bytes take the place of everything between the two offsets. An extension of 60
            // bytes with offsets 40 and 50 is echoed as 40 + 3 + 10 = 53 bytes.
            const size_t echoed =
                extension.empty()
                    ? 0
                    : ch2->extensionPrefixEnd() + 3 + (extension.size() - ch2->extensionTextEnd());
            Check(ackBody.size() == 13 + uin + echoed,
                  "a channel 2 acknowledgement echoes the extension without its text");
        }
        Send(ack);
    }
}

void ExerciseRecords(const t_ptr<SSIRecordBatch>& records) {
    Check(static_cast<bool>(records), "the record list is never absent");
    for (const t_ptr<SSIRecord>& record : *records) {
        Check(static_cast<bool>(record), "no empty record");
        Print(*record);
        ExerciseTlvs(record->tlvs);
        // What the client writes back when it edits an item must read back the same.
        const t_ptr<charvector> written = WriteSSIItem(*record);
        // No bytes were produced for this record, so there is nothing to read back.
        if (!written) {
            continue;
        }
        int32_t position = 0;
        // The reader advances position past what it used; ending at the full length shows that no
        // written byte was left over.
        const t_ptr<SSIRecord> again = ReadSSIItem(*written, position);
        Check(again && position == written->length(), "a written item reads back whole");
        Check(again->itemType == record->itemType && again->itemId == record->itemId &&
                  again->groupId == record->groupId && again->tlvs.size() == record->tlvs.size(),
              "a written item keeps its fields");
    }
    // Both requests carry the whole batch. An empty batch is sent as well, which covers their
    // encoding with no items.
    const SSIRecordList edited(records->begin(), records->end());
    Send(make_t<SNAC_13_09_CLI_SSI_UPDATE>(edited));
    Send(make_t<SNAC_13_0A_CLI_SSI_DELETE>(edited));
}

void ExerciseMeta(const SNAC_15_03_SRV_META_REPLY& reply) {
    const auto body = BytesOf(*reply.body());
    // Twelve bytes are needed for the type at offsets 10 and 11. A shorter body must report type 0
    // instead of reading past its end.
    if (body.size() >= 12) {
        const uint16_t type = LittleEndian16(body, 10);
        Check(reply.replyType() == type, "the reply type is body bytes 10 and 11");
        Check((dynamic_cast<const SNAC_15_03_0041_SRV_OFFLINE_MESSAGE*>(&reply) != nullptr) ==
                      (type == kMetaReplyOfflineMessage) &&
                  (dynamic_cast<const SNAC_15_03_0042_SRV_END_OF_OFFLINE_MSGS*>(&reply) !=
                   nullptr) == (type == kMetaReplyEndOfOffline) &&
                  (dynamic_cast<const SNAC_15_03_07DA_SRV_META_INFO_REPLY*>(&reply) != nullptr) ==
                      (type == kMetaReplyInfo),
              "the reply type picks the class");
    } else {
        Check(reply.replyType() == 0, "reply type 0 for a short body");
    }
    // The subtype takes bytes 14 and 15, so an information reply of 12 to 15 bytes is left out
    // here. The size test must come first, since it also covers the read of the type.
    if (body.size() >= 16 && LittleEndian16(body, 10) == kMetaReplyInfo) {
        const uint16_t subtype = LittleEndian16(body, 14);
        // Each class must appear for its own subtype and for no other; an unknown subtype must
        // match none of the three.
        Check((dynamic_cast<const SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO*>(&reply) !=
               nullptr) == (subtype == kInfoBasic) &&
                  (dynamic_cast<const SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO*>(&reply) !=
                   nullptr) == (subtype == kInfoMore) &&
                  (dynamic_cast<const SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO*>(&reply) !=
                   nullptr) == (subtype == kInfoNotes),
              "the information subtype picks the class");
    }
    if (const auto* offline = dynamic_cast<const SNAC_15_03_0041_SRV_OFFLINE_MESSAGE*>(&reply)) {
        const t_ptr<ICQMessage> message = offline->readMessage();
        Check(offline->readMessage() == message, "an offline message is read once");
        ExerciseMessage(message);
        if (message) {
            Send(make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(1, message->recipientUin,
                                                                   message->senderUin));
            Send(make_t<SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ>(message->recipientUin));
        }
    }
    if (const auto* info = dynamic_cast<const SNAC_15_03_07DA_SRV_META_INFO_REPLY*>(&reply)) {
        (void)info->infoSubtype();
        (void)info->result();
        (void)info->succeeded();
    }
    if (const auto* basic =
            dynamic_cast<const SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO*>(&reply)) {
        // The accessor returns a reference, so equal addresses show that both calls give one
        // stored object and not a fresh one each time.
        Check(&basic->info() == &basic->info(), "basic info kept");
        Print(basic->info());
    }
    if (const auto* more =
            dynamic_cast<const SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO*>(&reply)) {
        Print(more->info());
    }
    if (const auto* notes =
            dynamic_cast<const SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO*>(&reply)) {
        Print(notes->info());
    }
}

}  // namespace

// Unlike assert, this does not depend on NDEBUG and works in every build. The condition is
// evaluated before the call, so anything it dereferences must be guarded by an earlier Check or
// within the same expression.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// The tests below are separate ifs, not a chain: each class is tried on its own, and a SNAC that
// matches none still gets the general checks at the top.
void ExerciseSnac(const SNAC& snac) {
    (void)snac.describe();
    Print(snac);
    Check(static_cast<bool>(snac.body()), "a received SNAC has a body");
    // Refining an already refined SNAC must give null, meaning that no more specific class is left
    // to pick.
    Check(snac.refine(*snac.body()) == nullptr, "reading refines as far as it goes");
    if (snac.catalogueIndex() != 0) {
        Check(CatalogueLookup(snac.family(), snac.subtype()) == snac.catalogueIndex(),
              "the catalogue index matches the pair");
    }
    const t_ptr<charvector> encoded = snac.encode();
    // The sum has no room for a skipped block, so a SNAC received with one encodes shorter than it
    // arrived.
    Check(encoded->length() == 10 + snac.body()->length(), "SNAC encodes header and body");
    (void)SnacErrorTextFromBody(*snac.body());

    if (const auto* rates = dynamic_cast<const SNAC_01_07_SRV_RATE_LIMIT_INFO*>(&snac)) {
        Send(make_t<SNAC_01_08_CLI_RATES_ACK>(rates->groupIds()));
    }
    if (const auto* own = dynamic_cast<const SNAC_01_0F_SRV_ONLINExINFO*>(&snac)) {
        (void)own->uin();
        (void)own->statusFlags();
        (void)own->status();
    }
    if (const auto* online = dynamic_cast<const SNAC_03_0B_SRV_USER_ONLINE*>(&snac)) {
        Check(static_cast<bool>(online->tlvs()), "online TLVs never absent");
        ExerciseChain(*online->tlvs());
        Send(make_t<SNAC_03_04_CLI_BUDDYLIST_ADD>(std::u16string(online->uin())));
    }
    if (const auto* offline = dynamic_cast<const SNAC_03_0C_SRV_USER_OFFLINE*>(&snac)) {
        Check(static_cast<bool>(offline->tlvs()), "offline TLVs never absent");
        ExerciseChain(*offline->tlvs());
        (void)offline->uin();
    }
    if (const auto* icbm = dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM*>(&snac)) {
        ExerciseIcbm(*icbm);
    }
    if (const auto* ack = dynamic_cast<const SNAC_04_0C_SRV_MSG_ACK*>(&snac)) {
        Check(ack->cookie().has_value() == (snac.body()->length() >= 8), "cookie when 8 bytes");
        if (const std::optional<uint64_t> cookie = ack->cookie()) {
            const uint8_t* b = snac.body()->bytes();
            // Each half is widened to 64 bits before its shift, which would otherwise overflow an
            // int. Bytes 01 to 08 give 0x0102030405060708.
            Check(*cookie == (uint64_t{BigEndian16(b)} << 48 | uint64_t{BigEndian16(b + 2)} << 32 |
                              uint64_t{BigEndian16(b + 4)} << 16 | BigEndian16(b + 6)),
                  "the cookie is the first 8 bytes, high half first");
        }
    }
    if (const auto* typing = dynamic_cast<const SNAC_04_14_TYPING_NOTIFICATION*>(&snac)) {
        (void)typing->state();
        Send(make_t<SNAC_04_14_TYPING_NOTIFICATION>(typing->uin(), kTypingFinished));
    }
    if (const auto* list = dynamic_cast<const SNAC_13_06_SRV_SSI_REPLY*>(&snac)) {
        const t_ptr<SSIRecordBatch> records = list->records();
        Check(list->records().get() == records.get(), "records read once and kept");
        const auto body = BytesOf(*snac.body());
        // The announced count is at body bytes 1 and 2. Bytes 00 00 05 announce five records; a
        // list cut short may hold fewer, and a body under 3 bytes must give none.
        Check(records->size() <= (body.size() >= 3 ? BigEndian16(body.data() + 1) : 0u),
              "no more records than announced");
        ExerciseRecords(records);
    }
    if (const auto* request = dynamic_cast<const SNAC_13_19_SRV_SSI_AUTH_REQUEST*>(&snac)) {
        if (const s_ptr<std::u16string> uin = request->uin()) {
            Send(make_t<SNAC_13_1A_CLI_SSI_AUTH_REPLY>(*uin, u"ok"));
            // The UIN also serves as the second text, so arbitrary received characters reach that
            // field's encoding too.
            Send(make_t<SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST>(*uin, *uin));
        }
    }
    if (const auto* reply = dynamic_cast<const SNAC_13_1B_SRV_SSI_AUTH_REPLY*>(&snac)) {
        (void)reply->uin();
        (void)reply->granted();
    }
    if (const auto* added = dynamic_cast<const SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED*>(&snac)) {
        (void)added->uin();
    }
    if (const auto* error = dynamic_cast<const SNAC_15_01_SRV_ICQEXT_ERROR*>(&snac)) {
        Check(error->errorCode().has_value() == (snac.body()->length() >= 2), "code when 2 bytes");
        // The bytes are read only when a code is present, which the check above ties to a body of
        // at least 2 bytes.
        Check(!error->errorCode() || *error->errorCode() == BigEndian16(snac.body()->bytes()),
              "the code is the first 2 bytes");
        (void)error->errorText();
    }
    if (const auto* meta = dynamic_cast<const SNAC_15_03_SRV_META_REPLY*>(&snac)) {
        ExerciseMeta(*meta);
    }
    if (const auto* key = dynamic_cast<const SNAC_17_07_SRV_AUTH_KEY_RESPONSE*>(&snac)) {
        // Two bytes of length precede the key, so a 16-byte key needs a body of at least 18. An
        // empty key passes for any body, even one too short for the length.
        Check(static_cast<int64_t>(key->key().size()) + 2 <= snac.body()->length() ||
                  key->key().empty(),
              "the key lies inside the body");
    }
    if (const auto* reply = dynamic_cast<const SNAC_17_03_SRV_LOGIN_REPLY*>(&snac)) {
        for (const t_ptr<TLV>& tlv : reply->tlvs()) {
            Check(static_cast<bool>(tlv), "no empty reply TLV");
        }
    }
}

void ExerciseFrame(const FLAP& frame) {
    (void)frame.describe();
    Print(frame);
    Check(static_cast<bool>(frame.receivedPayload()), "a received frame keeps its payload");
    (void)FindTLV(frame, kCookieTlvType);
    (void)FindTLV(frame, 0x0005);
    // Runs from 0 up to and including kCatalogueSize, so the lookup must cope with both ends of
    // the range.
    for (int32_t index = 0; index <= kCatalogueSize; ++index) {
        (void)FindSNAC(frame, index);
    }
    if (frame.channel() == kChannelSnac) {
        CheckSnacRead(frame);
    }
    if (frame.items()) {
        for (const t_ptr<ITEM>& item : *frame.items()) {
            Check(static_cast<bool>(item), "no empty item");
            if (const auto* snac = dynamic_cast<const SNAC*>(item.get())) {
                Check(frame.channel() == kChannelSnac, "SNACs only on channel 2");
                ExerciseSnac(*snac);
            } else if (const auto* tlv = dynamic_cast<const TLV*>(item.get())) {
                Check(tlv->encode()->length() == 4 + tlv->value()->length(), "TLV encodes whole");
                Print(*tlv);
            }
        }
    }
    // Received TLV frames encode back to the bytes they were read from, up to where
    // reading stopped.
    const t_ptr<charvector> bytes = frame.encode();
    Check(BigEndian16(bytes->bytes() + 4) + kFlapHeaderSize == static_cast<size_t>(bytes->length()),
          "re-encoded frame length field matches its bytes");
    // SNAC frames are left out because a skipped block is not written back, so their bytes may
    // rightly differ from those received.
    if (frame.channel() != kChannelSnac) {
        const auto payload = BytesOf(*frame.receivedPayload());
        const auto again = BytesOf(*bytes).subspan(kFlapHeaderSize);
        // The size comparison comes first because this form of std::equal trusts the payload to be
        // at least as long. A payload of one 5-byte TLV and 2 stray bytes encodes back to 5 bytes,
        // which must equal its first 5.
        Check(again.size() <= payload.size() &&
                  std::equal(again.begin(), again.end(), payload.begin()),
              "a TLV frame encodes back to its own bytes");
    }
}

}  // namespace vastren::fuzz
