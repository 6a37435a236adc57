/*
 * Checks the family 0x13 SNACs, which edit and read the contact list stored on the server and
 * carry authorization messages. Wire bytes are assembled independently by Item and ListBody, so a
 * mistake shared by the writer and the reader still shows. Contact and MakeTlv build the record
 * side, and ReadList takes a body through the receive path to its record batch. Tests then compare
 * records with bytes in either direction, and cut or falsify the length fields to fix what remains
 * readable. The last tests cover body-less requests, catalogue numbering and authorization
 * requests and replies.
 */
#include "protocol/family13.h"

#include <gtest/gtest.h>

#include <memory>

#include "ext_wire.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

using namespace ext_test;

t_ptr<SSIRecord> Contact(const std::u16string& uin, uint16_t groupId, uint16_t itemId,
                         std::initializer_list<t_ptr<TLV>> tlvs = {}) {
    auto record = make_t<SSIRecord>();
    record->name = uin;
    record->groupId = groupId;
    record->itemId = itemId;
    record->itemType = kSsiTypeContact;
    record->tlvs.assign(tlvs.begin(), tlvs.end());
    return record;
}

t_ptr<TLV> MakeTlv(uint16_t type, const Bytes& value) {
    return MakeTLV(type, Buffer(value));
}

// Wire form of one item: name length, name, group, item, type and TLV block length, all big-endian
// 16-bit, then the block. An item with no name and no TLVs is therefore 10 bytes, the least a
// reader can accept. Both lengths are computed here, so a test that needs a false one has to cut
// or build the bytes itself.
Bytes Item(const std::string& name, uint16_t group, uint16_t item, uint16_t type,
           const Bytes& tlvs) {
    return Concat({Be16(static_cast<uint16_t>(name.size())), Ascii(name), Be16(group), Be16(item),
                   Be16(type), Be16(static_cast<uint16_t>(tlvs.size())), tlvs});
}

// The count is passed separately from the items so that a test can state a wrong one. The four
// zero bytes close the list; they are fewer than the 10 bytes of the smallest item, so they can't
// be taken for another record.
Bytes ListBody(uint16_t count, const Bytes& items) {
    return Concat({{0x00}, Be16(count), items, {0x00, 0x00, 0x00, 0x00}});
}

// Null means the body was not received as a list reply. An empty batch is a different result: the
// reply was recognised but held no whole item.
t_ptr<SSIRecordBatch> ReadList(const Bytes& body) {
    const auto reply = ReceiveAs<SNAC_13_06_SRV_SSI_REPLY>(0x13, 0x06, body);
    return reply ? reply->records() : nullptr;
}

// Item names are UTF-16 in a record and single bytes on the wire, so these tests run on the code
// page fixture. The request and catalogue tests further down carry no text and do without it.
class SsiItems : public Cp1252 {};

TEST_F(SsiItems, WrittenAndReadBack) {
    // The item id 0x0203 has two different bytes, so a swapped byte order would show in the
    // comparison.
    const auto record =
        Contact(u"12345", 1, 0x0203,
                {MakeTlv(kSsiTlvNick, Ascii("Bob")), MakeTlv(kSsiTlvAwaitingAuth, {})});
    const Bytes expected =
        Item("12345", 1, 0x0203, 0, Concat({Tlv(0x0131, Ascii("Bob")), Tlv(0x0066, {})}));
    EXPECT_EQ(ToBytes(WriteSSIItem(*record)), expected);

    // The stray 0xFF puts the item at offset 1. A reader that counted from the start of the buffer
    // instead of from position would fail here, and position must end just past the item.
    const t_ptr<charvector> bytes = Buffer(Concat({{0xFF}, expected}));
    int32_t position = 1;
    const t_ptr<SSIRecord> read = ReadSSIItem(*bytes, position);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *record);
    EXPECT_EQ(position, bytes->length());
}

TEST_F(SsiItems, EmptyNameAndNoTlvs) {
    auto group = make_t<SSIRecord>();
    group->itemType = kSsiTypeGroup;
    group->groupId = 7;
    EXPECT_EQ(ToBytes(WriteSSIItem(*group)), Item("", 7, 0, 1, {}));
}

// The item is 22 bytes: 15 for the name and the fixed fields, 7 for the TLV. Each shorter prefix,
// from 0 to 21 bytes, must give null and leave position at 0, so a caller can tell that nothing
// was consumed.
TEST_F(SsiItems, CutItemLeavesThePositionAlone) {
    const Bytes whole = Item("12345", 1, 2, 0, Tlv(0x0131, Ascii("Bob")));
    for (size_t n = 0; n < whole.size(); ++n) {
        const t_ptr<charvector> bytes = Buffer(Bytes(whole.begin(), whole.begin() + n));
        int32_t position = 0;
        EXPECT_FALSE(ReadSSIItem(*bytes, position)) << n;
        EXPECT_EQ(position, 0);
    }
}

TEST_F(SsiItems, UnwritableRecordsAreRefused) {
    // 0x10000 is one more than a 16-bit length can state; cut to 16 bits it would be written as 0
    // and the name's bytes would be read as the following fields. The TLV value below breaks the
    // same limit.
    const auto longName = Contact(std::u16string(0x10000, u'1'), 1, 1);
    EXPECT_FALSE(WriteSSIItem(*longName));
    auto bigValue = make_t<charvector>();
    bigValue->resize(0x10000);
    const auto longTlv = Contact(u"1", 1, 1, {MakeTLV(0x0131, bigValue)});
    EXPECT_FALSE(WriteSSIItem(*longTlv));
    // The edit SNAC carries the records that can be written, and only whole ones.
    const SNAC_13_08_CLI_SSI_ADD add(SSIRecordList{longName, Contact(u"42", 1, 2), longTlv});
    EXPECT_EQ(ToBytes(add.body()), Item("42", 1, 2, 0, {}));
    // Two large records would not fit one frame together: the second one stays out.
    const auto large = Contact(std::u16string(40000, u'1'), 1, 1);
    const SNAC_13_09_CLI_SSI_UPDATE update(SSIRecordList{large, large, Contact(u"42", 1, 2)});
    EXPECT_EQ(ToBytes(update.body()),
              Concat({ToBytes(WriteSSIItem(*large)), Item("42", 1, 2, 0, {})}));
    EXPECT_LE(update.encode()->length(), 0xFFFF);
}

// The count is an upper limit, and the bytes present decide the rest: reading stops at the count
// or at the first item that is not whole, whichever comes first. Even an empty body gives a batch,
// never null.
TEST_F(SsiItems, ListReplyReadsWhatIsWhole) {
    const Bytes first =
        Item("12345", 1, 2, 0, Concat({Tlv(0x0131, Ascii("Bob")), Tlv(0x0066, {})}));
    const Bytes second = Item("Friends", 1, 0, 1, {});
    struct Row {
        const char* name;
        Bytes body;
        size_t records;
    };
    // Drops the last byte of the TLV block length. The row using it builds its body without
    // ListBody, because the first closing zero would stand in for the lost byte and make the item
    // whole again.
    const Bytes cutSecond(second.begin(), second.end() - 1);
    const Row rows[] = {
        {"count 0", ListBody(0, {}), 0},
        {"two items", ListBody(2, Concat({first, second})), 2},
        {"count beyond the items", ListBody(5, Concat({first, second})), 2},
        {"count below the items", ListBody(1, Concat({first, second})), 1},
        {"cut second item", Concat({{0x00}, Be16(2), first, cutSecond}), 1},
        {"no count", {0x00}, 0},
        {"empty body", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto records = ReadList(row.body);
        ASSERT_TRUE(records);
        EXPECT_EQ(records->size(), row.records);
    }

    const auto records = ReadList(ListBody(2, Concat({first, second})));
    const SSIRecord& contact = *records->front();
    EXPECT_EQ(contact.name, u"12345");
    ASSERT_EQ(contact.tlvs.size(), 2u);
    EXPECT_EQ(contact.tlvs.front()->type(), kSsiTlvNick);
    EXPECT_EQ(contact.tlvs.back()->type(), kSsiTlvAwaitingAuth);
    const SSIRecord& group = *records->back();
    EXPECT_EQ(group.name, u"Friends");
    EXPECT_EQ(group.itemType, kSsiTypeGroup);
    EXPECT_TRUE(group.tlvs.empty());
}

// A reply cut from a stream lives in the block of its frame; its records outlive
// the frame, the reply and the bytes they were cut from.
TEST_F(SsiItems, RecordsOutliveTheirFrame) {
    const Bytes body = ListBody(
        2, Concat({Item("12345", 1, 2, 0, Concat({Tlv(0x0131, Ascii("Bob")), Tlv(0x0066, {})})),
                   Item("Friends", 1, 0, 1, Tlv(0x00C8, {0x00, 0x02}))}));
    // A SNAC header of 10 bytes: family, subtype, flags and a request id of two 16-bit halves,
    // here all zero after the subtype. The frame around it adds the 0x2A marker, channel 2, a
    // sequence number and the length.
    const Bytes snac = Concat({Be16(0x13), Be16(0x06), Be16(0), Be16(0), Be16(0), body});
    // Held by pointer so that the input bytes can be freed before the records are checked.
    auto wire = std::make_unique<Bytes>(
        Concat({{0x2A, 0x02, 0x00, 0x01}, Be16(static_cast<uint16_t>(snac.size())), snac}));
    size_t position = 0;
    t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(*wire), position);
    ASSERT_TRUE(frame);
    t_ptr<SNAC_13_06_SRV_SSI_REPLY> reply = FindSNACAs<SNAC_13_06_SRV_SSI_REPLY>(*frame);
    ASSERT_TRUE(reply);
    t_ptr<SSIRecordBatch> records = reply->records();
    ASSERT_EQ(records->size(), 2u);
    // One whole record and one bare TLV from another record are kept. The TLV is the harder case,
    // since neither its record nor the batch is held any longer once records is reset.
    const t_ptr<SSIRecord> contact = records->front();
    const t_ptr<TLV> members = records->back()->tlvs.front();
    // All owners must be released before the checks below; with any of them still held, the test
    // would pass even if the records borrowed their memory.
    records.reset();
    reply.reset();
    frame.reset();
    wire.reset();
    EXPECT_EQ(contact->name, u"12345");
    ASSERT_EQ(contact->tlvs.size(), 2u);
    EXPECT_EQ(ToBytes(contact->tlvs.front()->value()), Ascii("Bob"));
    EXPECT_EQ(contact->tlvs.back()->type(), kSsiTlvAwaitingAuth);
    EXPECT_EQ(ToBytes(members->value()), (Bytes{0x00, 0x02}));
}

// A received item shares its TLVs with the others of its reply; changing it, or a copy of
// it, touches no other item, and each lives on alone.
TEST_F(SsiItems, ReceivedItemsChangeAndCopyAlone) {
    const Bytes body = ListBody(
        2, Concat({Item("1", 1, 1, 0, Tlv(0x0131, Ascii("Ann"))),
                   Item("2", 1, 2, 0, Concat({Tlv(0x0131, Ascii("Bob")), Tlv(0x0066, {})}))}));
    t_ptr<SSIRecordBatch> records = ReadList(body);
    ASSERT_EQ(records->size(), 2u);
    const t_ptr<SSIRecord> first = records->front();
    // The copy is taken before first is changed and before the batch goes, so it has to keep its
    // own list of TLVs. The later assignment replaces its two TLVs with those of first, whose
    // second one was added after reception.
    const t_ptr<SSIRecord> copy = make_t<SSIRecord>(*records->back());
    EXPECT_EQ(*copy, *records->back());
    first->tlvs.push_back(MakeTlv(kSsiTlvAwaitingAuth, {}));
    records.reset();

    ASSERT_EQ(first->tlvs.size(), 2u);
    EXPECT_EQ(ToBytes(first->tlvs.front()->value()), Ascii("Ann"));
    EXPECT_EQ(first->tlvs.back()->type(), kSsiTlvAwaitingAuth);
    EXPECT_EQ(copy->name, u"2");
    ASSERT_EQ(copy->tlvs.size(), 2u);
    EXPECT_EQ(ToBytes(copy->tlvs.front()->value()), Ascii("Bob"));
    *copy = *first;
    EXPECT_EQ(*copy, *first);
}

TEST_F(SsiItems, TlvOverrunningItsBlockEndsTheBlockOnly) {
    // The block says 9 bytes; its second TLV claims more than the block holds.
    const Bytes block = Concat({Tlv(0x0066, {}), {0x01, 0x31, 0x00, 0x04, 0x41}});
    const Bytes body = ListBody(2, Concat({Item("1", 1, 1, 0, block), Item("2", 1, 2, 0, {})}));
    const auto records = ReadList(body);
    ASSERT_EQ(records->size(), 2u);
    ASSERT_EQ(records->front()->tlvs.size(), 1u);
    EXPECT_EQ(records->front()->tlvs.front()->type(), kSsiTlvAwaitingAuth);
    EXPECT_EQ(records->back()->name, u"2");
}

// A contact's name is a UIN: cut, it would name another user, so the NUL stays for the
// session to refuse the name. Other names are texts and end at the NUL.
TEST_F(SsiItems, ContactNameKeepsItsNulOtherNamesEndAtIt) {
    // The explicit length 5 keeps the bytes after the NUL; built from the literal alone the string
    // would end at "ab". The expected UTF-16 name needs the same form.
    const std::string name("ab\0cd", 5);
    const auto records = ReadList(ListBody(
        2, Concat({Item(name, 0, 0, kSsiTypeContact, {}), Item(name, 0, 0, kSsiTypeGroup, {})})));
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(records->front()->name, std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(records->back()->name, u"ab");
}

TEST_F(SsiItems, EditSnacs) {
    const SSIRecordList one{Contact(u"12345", 3, 9, {MakeTlv(kSsiTlvAwaitingAuth, {})})};
    // Spelled out byte by byte instead of through Item, so the layout that the other tests rely on
    // is itself checked once against literal values.
    const Bytes item = Concat({{0x00, 0x05},
                               Ascii("12345"),
                               {0x00, 0x03, 0x00, 0x09, 0x00, 0x00},
                               {0x00, 0x04, 0x00, 0x66, 0x00, 0x00}});
    const SNAC_13_08_CLI_SSI_ADD add(one);
    const SNAC_13_09_CLI_SSI_UPDATE update(one);
    const SNAC_13_0A_CLI_SSI_DELETE remove(one);
    struct Row {
        const SNAC& snac;
        uint16_t subtype;
        uint32_t requestId;
    };
    // The three edits share one body and differ in subtype and request id: the update built from
    // records uses 9, the other two use 0. An update built without records has id 0, as the fixed
    // requests test shows.
    const Row rows[] = {{add, 0x08, 0}, {update, 0x09, 9}, {remove, 0x0A, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.snac.family(), 0x13);
        EXPECT_EQ(row.snac.subtype(), row.subtype);
        EXPECT_EQ(row.snac.requestId(), row.requestId);
        EXPECT_EQ(ToBytes(row.snac.body()), item);
    }
}

TEST(SsiRequests, FixedRequestsAndDefaultForms) {
    struct Row {
        t_ptr<SNAC> snac;
        uint16_t subtype;
        uint32_t requestId;
        Bytes body;
    };
    const Row rows[] = {
        {make_t<SNAC_13_02_CLI_SSI_RIGHTS_REQUEST>(), 0x02, 2, {}},
        {make_t<SNAC_13_05_CLI_SSI_CHECKOUT>(), 0x05, 0x00010005, Bytes(6, 0)},
        {make_t<SNAC_13_07_CLI_SSI_ACTIVATE>(), 0x07, 7, {}},
        {make_t<SNAC_13_11_CLI_SSI_EDIT_BEGIN>(), 0x11, 0x11, {}},
        {make_t<SNAC_13_12_CLI_SSI_EDIT_END>(), 0x12, 0x12, {}},
        {make_t<SNAC_13_09_CLI_SSI_UPDATE>(), 0x09, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subtype);
        EXPECT_EQ(row.snac->subtype(), row.subtype);
        EXPECT_EQ(row.snac->requestId(), row.requestId);
        EXPECT_EQ(ToBytes(row.snac->body()), row.body);
        t_ptr<SNAC> fromCatalogue;
        // The catalogue index of each SNAC must lead back to an equal object in its default form,
        // so an index that points to a neighbouring entry fails the comparison.
        ASSERT_TRUE(
            GetCatalogueEntry(row.snac->catalogueIndex(), nullptr, nullptr, &fromCatalogue));
        ASSERT_TRUE(fromCatalogue);
        EXPECT_EQ(*fromCatalogue, *row.snac);
    }
}

TEST(SsiCatalogue, EveryFamilyPairIsKnown) {
    // The order counts: the subtypes must get consecutive indexes, from 36 for 0x02 to 52 for
    // 0x1C. A new entry placed between them shifts all that follow.
    const uint16_t subtypes[] = {0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0E,
                                 0x0F, 0x11, 0x12, 0x18, 0x19, 0x1A, 0x1B, 0x1C};
    int32_t index = 36;
    for (const uint16_t subtype : subtypes) {
        EXPECT_EQ(CatalogueLookup(0x13, subtype), index++) << subtype;
    }
    // Received kinds the client does not read are still recognised.
    for (const uint16_t subtype : {0x03, 0x0E, 0x0F}) {
        EXPECT_NE(Receive(0x13, subtype, {0x00, 0x01})->catalogueIndex(), 0);
    }
}

class Authorization : public Cp1252 {};

TEST_F(Authorization, SentRequestAndReply) {
    // With an empty reason the four zeros are a 16-bit reason length of 0 and a closing 16-bit
    // zero; with "ok" the length becomes 2 and the closing zero stays.
    const SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST request(u"12345", u"");
    EXPECT_EQ(ToBytes(request.body()), Concat({{0x05}, Ascii("12345"), {0x00, 0x00, 0x00, 0x00}}));
    // The 0x01 after the UIN is the value that ReceivedUins reads back as granted.
    const SNAC_13_1A_CLI_SSI_AUTH_REPLY reply(u"12345", u"");
    EXPECT_EQ(ToBytes(reply.body()), Concat({{0x05}, Ascii("12345"), {0x01, 0x00, 0x00}}));
    const SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST withReason(u"1", u"ok");
    EXPECT_EQ(ToBytes(withReason.body()),
              Concat({{0x01, 0x31, 0x00, 0x02}, Ascii("ok"), {0x00, 0x00}}));
    EXPECT_EQ(request.requestId(), 0u);
    EXPECT_EQ(reply.requestId(), 0u);
}

// One byte states the UIN length. Unshortened, 300 would wrap to 44 and the other 256 digits would
// be read as the fields that follow. Cut to 255, the body is 1 + 255 + 4 bytes.
TEST_F(Authorization, OverlongUinIsCutToItsLengthByte) {
    const SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST request(std::u16string(300, u'9'), u"");
    const Bytes body = ToBytes(request.body());
    ASSERT_EQ(body.size(), 1u + 255 + 4);
    EXPECT_EQ(body[0], 255);
}

TEST_F(Authorization, ReceivedUins) {
    // Each body is read as all three received kinds, since they begin with the same UIN field. An
    // absent UIN (no length byte) differs from an empty one (a length of 3 with one byte present),
    // hence a pointer here. Only the flag value 1 grants; a missing flag or 2 counts as refusal.
    struct Row {
        const char* name;
        Bytes body;
        const char16_t* uin;  // nullptr: absent
        bool granted;
    };
    const Row rows[] = {
        {"empty body", {}, nullptr, false},
        {"cut UIN", {0x03, 0x31}, u"", false},
        {"granted", Concat({{0x02}, Ascii("12"), {0x01, 0x00, 0x00}}), u"12", true},
        {"refused", Concat({{0x02}, Ascii("12"), {0x00}}), u"12", false},
        {"flag missing", Concat({{0x02}, Ascii("12")}), u"12", false},
        {"other flag value", Concat({{0x02}, Ascii("12"), {0x02}}), u"12", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto request = ReceiveAs<SNAC_13_19_SRV_SSI_AUTH_REQUEST>(0x13, 0x19, row.body);
        const auto reply = ReceiveAs<SNAC_13_1B_SRV_SSI_AUTH_REPLY>(0x13, 0x1B, row.body);
        const auto added = ReceiveAs<SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED>(0x13, 0x1C, row.body);
        ASSERT_TRUE(request && reply && added);
        for (const s_ptr<std::u16string>& uin : {request->uin(), reply->uin(), added->uin()}) {
            ASSERT_EQ(static_cast<bool>(uin), row.uin != nullptr);
            if (uin) {
                EXPECT_EQ(*uin, row.uin);
            }
        }
        EXPECT_EQ(reply->granted(), row.granted);
    }
}

}  // namespace
}  // namespace vastren
