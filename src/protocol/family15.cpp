/*
 * Builds the meta requests a client sends in family 0x15 and decodes the replies. Each request
 * class passes its type, sequence and data up to one base constructor, which writes the whole
 * body. A reply starts as the general 15/03 class; refine() looks at the reply type and, for
 * information replies, at the subtype, and creates the more specific class. The readers on those
 * classes parse the body at fixed offsets, and readMessage() and the info() methods do so on first
 * use and keep the outcome, so the body must be set before they are called.
 */
#include "protocol/family15.h"

#include "foundation/text.h"
#include "platform/systemtime.h"
#include "protocol/reader.h"
#include "protocol/snac_errors.h"
#include "protocol/writer.h"

namespace vastren {

namespace {

// The request entry has no factory: its constructor is protected and needs arguments, while the
// two received classes can be made empty.
constexpr CatalogueEntry kEntries[] = {
    {SNAC_15_01_SRV_ICQEXT_ERROR::kIndex, 0x15, 0x01, "SNAC_15_01_SRV_ICQEXT_ERROR",
     SnacDirection::In, &MakeDefault<SNAC_15_01_SRV_ICQEXT_ERROR>},
    {SNAC_15_02_CLI_META_REQ::kIndex, 0x15, 0x02, "SNAC_15_02_CLI_META_REQ", SnacDirection::Out,
     nullptr},
    {SNAC_15_03_SRV_META_REPLY::kIndex, 0x15, 0x03, "SNAC_15_03_SRV_META_REPLY", SnacDirection::In,
     &MakeDefault<SNAC_15_03_SRV_META_REPLY>},
};

constexpr uint16_t kTlvMetaData = 0x0001;

// Offsets in a reply body: TLV header (4), record size (2), owner UIN (4), reply type
// (2), sequence (2), then the reply data.
constexpr size_t kOwnerOffset = 6;
constexpr size_t kReplyTypeOffset = 10;
constexpr size_t kReplyDataOffset = 14;
// The data of an information reply opens with a 2-byte subtype at 14, which puts the 1-byte result
// at 16 and the fields at 17.
constexpr size_t kInfoResultOffset = 16;
constexpr size_t kInfoDataOffset = 17;

// A 2-byte length N that counts the closing NUL, then N bytes; the text is the N - 1
// bytes before the NUL. A cut string leaves the reader truncated and reads as empty.
std::u16string ReadString(SpanReader& reader) {
    // For example, 05 00 followed by "John" and a NUL gives a span of 5 bytes and the text "John".
    // The last byte is dropped without being looked at. A length of 0 gives an empty span, which
    // must be caught first because size() - 1 would wrap around.
    const std::span<const uint8_t> bytes = reader.bytes(reader.u16le());
    return bytes.empty() ? std::u16string() : WireText(bytes.first(bytes.size() - 1));
}

std::u16string UinText(uint32_t uin) {
    return *IntToWide(static_cast<int32_t>(uin));
}

// The info reply's data reader, past subtype and result; nothing when the reply failed.
std::optional<SpanReader> InfoData(const SNAC_15_03_07DA_SRV_META_INFO_REPLY& reply) {
    // A body too short to hold the result byte reads as result 0, which is not the success value,
    // so it takes this path too.
    if (!reply.succeeded()) {
        return std::nullopt;
    }
    return SpanReader(*reply.body(), kInfoDataOffset);
}

// Information requests: the subtype and the UIN asked about.
t_ptr<charvector> InfoRequestData(uint16_t subtype, const std::u16string& targetUin) {
    // Six bytes: 2 for the subtype and 4 for the UIN, both little-endian like the record they go
    // into.
    auto data = make_t<charvector>(6);
    AppendUInt16LE(*data, subtype);
    data->appendUInt32LE(ParseUin(targetUin));
    return data;
}

}  // namespace

std::span<const CatalogueEntry> Family15Entries() {
    return kEntries;
}

uint32_t ParseUin(std::u16string_view text) {
    uint64_t value = 0;
    for (const char16_t c : text) {
        // Parsing stops here and keeps what it has, so "123-456" gives 123 and "abc" gives 0.
        if (c < u'0' || c > u'9') {
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - u'0');
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however long the text is. "4294967296" stops here and
        // returns 0xFFFFFFFF.
        if (value > 0xFFFFFFFFu) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32_t>(value);
}

SNAC_15_01_SRV_ICQEXT_ERROR::SNAC_15_01_SRV_ICQEXT_ERROR() : SNAC(kIndex) {}

std::optional<uint16_t> SNAC_15_01_SRV_ICQEXT_ERROR::errorCode() const {
    SpanReader reader(*body());
    // Read with u16 and not u16le: the error code stands directly in the body, outside the
    // little-endian records of the meta SNACs.
    const uint16_t code = reader.u16();
    if (reader.truncated()) {
        return std::nullopt;
    }
    return code;
}

std::u16string SNAC_15_01_SRV_ICQEXT_ERROR::errorText() const {
    // The lookup works from the whole body and does not go through errorCode().
    const std::string_view text = SnacErrorTextFromBody(*body());
    return std::u16string(text.begin(), text.end());  // the texts are ASCII
}

SNAC_15_02_CLI_META_REQ::SNAC_15_02_CLI_META_REQ(uint32_t requestId, const std::u16string& ownerUin,
                                                 uint16_t requestType, uint16_t sequence,
                                                 const charvector& data)
    : SNAC(kIndex) {
    setRequestId(requestId);
    // The TLV length covers the record size (2), owner UIN (4), request type (2) and sequence (2),
    // hence 10, plus the data. With no data the length is 10 and the body 14 bytes; with the 6
    // data bytes of an information request they are 16 and 20.
    const auto length = static_cast<uint16_t>(10 + data.length());
    auto body = make_t<charvector>(4 + length);
    AppendUInt16BE(*body, kTlvMetaData);
    AppendUInt16BE(*body, length);
    // The record size leaves out its own two bytes, so a TLV length of 10 goes with a record size
    // of 8. The TLV header is big-endian and everything inside it little-endian: 00 01 00 0A, then
    // 08 00.
    AppendUInt16LE(*body, static_cast<uint16_t>(length - 2));
    body->appendUInt32LE(ParseUin(ownerUin));
    AppendUInt16LE(*body, requestType);
    AppendUInt16LE(*body, sequence);
    AppendBytes(*body, data);
    setBody(body);
}

// Request id and sequence are fixed, so two of these requests for the same owner are identical.
// The request type says everything, and the data stays empty.
SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ::SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ(
    const std::u16string& ownerUin)
    : SNAC_15_02_CLI_META_REQ(0x00020001, ownerUin, kMetaOfflineMessagesRequest, 2, charvector()) {}

SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ::SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ(
    const std::u16string& ownerUin)
    : SNAC_15_02_CLI_META_REQ(0, ownerUin, kMetaDeleteOfflineMessages, 0, charvector()) {}

// The temporary data block lives until the base constructor returns, which is long enough because
// its bytes are appended to the body there.
SNAC_15_02_07D0_CLI_META_INFO_REQ::SNAC_15_02_07D0_CLI_META_INFO_REQ(
    uint32_t requestId, const std::u16string& ownerUin, uint16_t sequence, uint16_t subtype,
    const std::u16string& targetUin)
    : SNAC_15_02_CLI_META_REQ(requestId, ownerUin, kMetaInfoRequest, sequence,
                              *InfoRequestData(subtype, targetUin)) {}

SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST::SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST(
    uint32_t requestId, const std::u16string& ownerUin, const std::u16string& targetUin)
    : SNAC_15_02_07D0_CLI_META_INFO_REQ(requestId, ownerUin, 2, kMetaFullInfoSubtype, targetUin) {}

// Differs from the request above in more than the subtype: the request id is always 0, and the
// sequence 0x0200 goes out as bytes 00 02, where the other's 2 goes out as 02 00.
SNAC_15_02_07D0_04D0_CLI_FULLINFO_REQUEST2::SNAC_15_02_07D0_04D0_CLI_FULLINFO_REQUEST2(
    const std::u16string& ownerUin, const std::u16string& targetUin)
    : SNAC_15_02_07D0_CLI_META_INFO_REQ(0, ownerUin, 0x0200, kMetaFullInfoSubtype2, targetUin) {}

SNAC_15_03_SRV_META_REPLY::SNAC_15_03_SRV_META_REPLY() : SNAC(kIndex) {}

// First of two steps: picks a class by reply type alone. For kMetaReplyInfo the object returned
// has its own refine(), which goes on to the subtype. A null result means that no more specific
// class fits, either because the type is unknown or because the body has fewer than 12 bytes.
t_ptr<SNAC> SNAC_15_03_SRV_META_REPLY::refine(const charvector& body) const {
    SpanReader reader(body, kReplyTypeOffset);
    const uint16_t type = reader.u16le();
    if (reader.truncated()) {
        return nullptr;
    }
    switch (type) {
        case kMetaReplyOfflineMessage:
            return make_t<SNAC_15_03_0041_SRV_OFFLINE_MESSAGE>();
        case kMetaReplyEndOfOffline:
            return make_t<SNAC_15_03_0042_SRV_END_OF_OFFLINE_MSGS>();
        case kMetaReplyInfo:
            return make_t<SNAC_15_03_07DA_SRV_META_INFO_REPLY>();
        default:
            return nullptr;
    }
}

uint16_t SNAC_15_03_SRV_META_REPLY::replyType() const {
    SpanReader reader(*body(), kReplyTypeOffset);
    return reader.u16le();
}

// Ends the refinement. The inherited refine() would find the same reply type in the same body and
// create another object of this very class.
t_ptr<SNAC> SNAC_15_03_0041_SRV_OFFLINE_MESSAGE::refine(const charvector&) const {
    return nullptr;
}

t_ptr<ICQMessage> SNAC_15_03_0041_SRV_OFFLINE_MESSAGE::readMessage() const {
    // A separate flag is needed because a null message_ is also a valid outcome: a cut body is
    // then parsed only once.
    if (read_) {
        return message_;
    }
    read_ = true;
    SpanReader reader(*body(), kOwnerOffset);
    const uint32_t owner = reader.u32le();
    // Steps over the reply type and sequence: 14 - 6 - 4 leaves 4 bytes between the owner UIN and
    // the reply data.
    reader.skip(kReplyDataOffset - kOwnerOffset - 4);
    const uint32_t sender = reader.u32le();
    SYSTEMTIME utc;
    utc.wYear = reader.u16le();
    utc.wMonth = reader.u8();
    utc.wDay = reader.u8();
    utc.wHour = reader.u8();
    utc.wMinute = reader.u8();
    reader.skip(2);  // message type and flags
    const uint16_t length = reader.u16le();
    // One check covers all the reads above, since a reader stays truncated once a read is cut. The
    // fixed part ends at byte 28, so a shorter body gives no message. The text is read after this
    // check, which is why a cut text still yields a message.
    if (reader.truncated()) {
        return nullptr;
    }
    auto message = make_t<ICQMessage>();
    message->recipientUin = UinText(owner);
    message->checkRecipient = true;
    message->senderUin = UinText(sender);
    // The server sends UTC; the zone's rules for that instant give the local time.
    message->time = UtcToLocal(utc);
    const std::span<const uint8_t> text = reader.bytes(length);
    // The length counts the closing NUL, which is dropped here; the test keeps size() - 1 from
    // wrapping on an empty span.
    if (!text.empty()) {
        message->text = MessageWireText(text.first(text.size() - 1));
    }
    message_ = message;
    return message_;
}

t_ptr<SNAC> SNAC_15_03_0042_SRV_END_OF_OFFLINE_MSGS::refine(const charvector&) const {
    return nullptr;
}

// Second step, by information subtype. The result byte is not looked at, so a failed reply still
// gets its specific class and reports the failure through succeeded() or info().
t_ptr<SNAC> SNAC_15_03_07DA_SRV_META_INFO_REPLY::refine(const charvector& body) const {
    SpanReader reader(body, kReplyDataOffset);
    const uint16_t subtype = reader.u16le();
    if (reader.truncated()) {
        return nullptr;
    }
    switch (subtype) {
        case kInfoBasic:
            return make_t<SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO>();
        case kInfoWork:
            return make_t<SNAC_15_03_07DA_00D2_SRV_META_WORK_USERINFO>();
        case kInfoMore:
            return make_t<SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO>();
        case kInfoNotes:
            return make_t<SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO>();
        case kInfoEmail:
            return make_t<SNAC_15_03_07DA_00EB_SRV_META_EMAIL_USERINFO>();
        case kInfoInterests:
            return make_t<SNAC_15_03_07DA_00F0_SRV_META_INTERESTS_USERINFO>();
        case kInfoAffiliations:
            return make_t<SNAC_15_03_07DA_00FA_SRV_META_AFFILATIONS_USERINFO>();
        case kInfoHomepageCategory:
            return make_t<SNAC_15_03_07DA_010E_SRV_META_HPAGECAT_USERINFO>();
        case kInfoLastUserFound:
            return make_t<SNAC_15_03_07DA_01AE_SRV_LAST_USER_FOUND>();
        default:
            return nullptr;
    }
}

uint16_t SNAC_15_03_07DA_SRV_META_INFO_REPLY::infoSubtype() const {
    SpanReader reader(*body(), kReplyDataOffset);
    return reader.u16le();
}

uint8_t SNAC_15_03_07DA_SRV_META_INFO_REPLY::result() const {
    // The 0 read from a short body differs from kMetaResultSuccess, so succeeded() is then false.
    SpanReader reader(*body(), kInfoResultOffset);
    return reader.u8();
}

t_ptr<SNAC> SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO::refine(const charvector&) const {
    return nullptr;
}

const BasicInfoReply& SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO::info() const {
    if (info_) {
        return *info_;
    }
    // Stored before anything is parsed, so a failed reply is remembered too, with ok false and
    // default fields. The returned reference points into this object and must not outlive it.
    BasicInfoReply& info = info_.emplace();
    std::optional<SpanReader> data = InfoData(*this);
    if (!data) {
        return info;
    }
    // Tells only that the server reported success; it stays true when the body is cut further on.
    info.ok = true;
    // Once a read is cut the reader yields empties and zeros, so later fields stay empty.
    SpanReader& r = *data;
    // The strings have no tags, only their order, so this list must keep the order of the wire.
    // Swapping two entries would put each value in the other's field.
    for (std::u16string* text :
         {&info.nick, &info.firstName, &info.lastName, &info.email, &info.city, &info.state,
          &info.phone, &info.fax, &info.street, &info.cellular, &info.zip}) {
        *text = ReadString(r);
    }
    info.country = r.u16le();
    info.timeZone = r.u8();
    info.authorization = r.u8();
    info.webAware = r.u8();
    info.directConnection = r.u8();
    info.publishEmail = r.u8();
    return info;
}

// Ends the refinement as above. The class has no reader of its own, so only the inherited subtype
// and result are available.
t_ptr<SNAC> SNAC_15_03_07DA_00D2_SRV_META_WORK_USERINFO::refine(const charvector&) const {
    return nullptr;
}

t_ptr<SNAC> SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO::refine(const charvector&) const {
    return nullptr;
}

const MoreInfoReply& SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO::info() const {
    if (info_) {
        return *info_;
    }
    // Cached in the same way as the basic information, failed replies included.
    MoreInfoReply& info = info_.emplace();
    std::optional<SpanReader> data = InfoData(*this);
    if (!data) {
        return info;
    }
    info.ok = true;
    SpanReader& r = *data;
    // Here numbers and strings alternate on the wire, so each read depends on the one before it
    // having consumed exactly its own bytes.
    info.age = r.u16le();
    info.gender = r.u8();
    info.genderText = info.gender == 1 ? u"Female" : info.gender == 2 ? u"Male" : u"";
    info.homepage = ReadString(r);
    info.birthYear = r.u16le();
    info.birthMonth = r.u8();
    info.birthDay = r.u8();
    for (uint8_t& language : info.languages) {
        language = r.u8();
    }
    // Two bytes that are not kept; without the skip they would be taken as the length of
    // originCity.
    r.skip(2);
    info.originCity = ReadString(r);
    info.originState = ReadString(r);
    info.originCountry = r.u16le();
    info.timeZone = r.u8();
    return info;
}

t_ptr<SNAC> SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO::refine(const charvector&) const {
    return nullptr;
}

const NotesInfoReply& SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO::info() const {
    if (info_) {
        return *info_;
    }
    NotesInfoReply& info = info_.emplace();
    std::optional<SpanReader> data = InfoData(*this);
    if (!data) {
        return info;
    }
    info.ok = true;
    info.notes = ReadString(*data);
    return info;
}

// This override and the four below end the refinement for classes that add no reader.
t_ptr<SNAC> SNAC_15_03_07DA_00EB_SRV_META_EMAIL_USERINFO::refine(const charvector&) const {
    return nullptr;
}

t_ptr<SNAC> SNAC_15_03_07DA_00F0_SRV_META_INTERESTS_USERINFO::refine(const charvector&) const {
    return nullptr;
}

t_ptr<SNAC> SNAC_15_03_07DA_00FA_SRV_META_AFFILATIONS_USERINFO::refine(const charvector&) const {
    return nullptr;
}

t_ptr<SNAC> SNAC_15_03_07DA_010E_SRV_META_HPAGECAT_USERINFO::refine(const charvector&) const {
    return nullptr;
}

t_ptr<SNAC> SNAC_15_03_07DA_01AE_SRV_LAST_USER_FOUND::refine(const charvector&) const {
    return nullptr;
}

namespace {

// Writes the leading space itself, so calls can follow one another without separators. Quotes
// inside the text are not escaped.
std::ostream& PrintText(std::ostream& out, const char* name, const std::u16string& text) {
    return out << ' ' << name << "=\"" << WideToUtf8(text) << '"';
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const BasicInfoReply& info) {
    out << "BasicInfoReply{ok=" << info.ok;
    PrintText(out, "nick", info.nick);
    PrintText(out, "first", info.firstName);
    PrintText(out, "last", info.lastName);
    PrintText(out, "email", info.email);
    PrintText(out, "city", info.city);
    PrintText(out, "state", info.state);
    PrintText(out, "phone", info.phone);
    PrintText(out, "fax", info.fax);
    PrintText(out, "street", info.street);
    PrintText(out, "cellular", info.cellular);
    PrintText(out, "zip", info.zip);
    // int{} makes the uint8_t fields print as numbers; the stream would otherwise write them as
    // characters.
    return out << " country=" << info.country << " zone=" << int{info.timeZone}
               << " auth=" << int{info.authorization} << " webaware=" << int{info.webAware}
               << " direct=" << int{info.directConnection} << " publish=" << int{info.publishEmail}
               << '}';
}

std::ostream& operator<<(std::ostream& out, const MoreInfoReply& info) {
    out << "MoreInfoReply{ok=" << info.ok << " age=" << info.age << " gender=" << int{info.gender};
    PrintText(out, "genderText", info.genderText);
    PrintText(out, "homepage", info.homepage);
    // Parts are not padded with zeros: 7 May 1980 prints as 1980-5-7.
    out << " birth=" << info.birthYear << '-' << int{info.birthMonth} << '-' << int{info.birthDay}
        << " languages=" << int{info.languages[0]} << ',' << int{info.languages[1]} << ','
        << int{info.languages[2]};
    PrintText(out, "originCity", info.originCity);
    PrintText(out, "originState", info.originState);
    return out << " originCountry=" << info.originCountry << " zone=" << int{info.timeZone} << '}';
}

std::ostream& operator<<(std::ostream& out, const NotesInfoReply& info) {
    out << "NotesInfoReply{ok=" << info.ok;
    return PrintText(out, "notes", info.notes) << '}';
}

}  // namespace vastren
