/*
 * Checks the family 0x15 SNACs, which wrap ICQ requests and replies in a little-endian record
 * inside a big-endian TLV. Reply builds that envelope, Info and Offline fill it for user
 * information and stored messages, and Str adds the text fields. Bodies go through the receive
 * path, which first picks a class by reply type and subtype; the accessors of that class then read
 * the data. Tests compare whole results, then repeat with failed results, cut bodies and false
 * lengths to fix what a partial reply yields. Offline message tests also depend on the process
 * time zone, which their fixture saves and restores.
 */
#include "protocol/family15.h"

#include <gtest/gtest.h>

#include <ctime>
#include <typeinfo>

#include "ext_wire.h"
#include "foundation/text.h"

namespace vastren {
namespace {

using namespace ext_test;

// The reply record: TLV 0x0001 around size, owner, reply type and sequence, then data.
Bytes Reply(uint16_t replyType, const Bytes& data, uint32_t owner = 1234567) {
    // The 10 bytes are size (2), owner (4), reply type (2) and sequence (2). The inner size leaves
    // out its own two bytes: with no data the TLV length is 10 and the inner size 8. Only the TLV
    // header is big-endian.
    const auto length = static_cast<uint16_t>(10 + data.size());
    return Concat({Be16(0x0001), Be16(length), Le16(length - 2), Le32(owner), Le16(replyType),
                   Le16(2), data});
}

// The result byte decides whether the data counts: 0x0A is success in these tests, while 0x14,
// 0x32 and 0x01 are read as failures.
Bytes Info(uint16_t subtype, uint8_t result, const Bytes& data) {
    return Reply(0x07DA, Concat({Le16(subtype), {result}, data}));
}

// A NUL-closed string with its little-endian length.
Bytes Str(const std::string& text) {
    // The length includes the NUL, so "Ann" is written with length 4 and an empty string is length
    // 1 plus a NUL, three bytes in all.
    return Concat({Le16(static_cast<uint16_t>(text.size() + 1)), Ascii(text), {0x00}});
}

// The fields before the text take 14 bytes, its length included, and the envelope takes another
// 14, so the text starts at offset 28. No NUL is added; callers put it in the text where they want
// one.
Bytes Offline(uint32_t sender, uint16_t year, uint8_t month, uint8_t day, uint8_t hour,
              uint8_t minute, const Bytes& text, uint32_t owner = 1234567) {
    return Reply(0x0041,
                 Concat({Le32(sender),
                         Le16(year),
                         {month, day, hour, minute, 0x01, 0x00},
                         Le16(static_cast<uint16_t>(text.size())),
                         text}),
                 owner);
}

TEST(MetaRequests, BodiesAndRequestIds) {
    struct Row {
        const char* name;
        t_ptr<SNAC> snac;
        uint32_t requestId;
        Bytes body;
    };
    // Low byte first: 1234567 is 0x0012D687.
    const Bytes owner = {0x87, 0xD6, 0x12, 0x00};  // 1234567
    // The bodies are literal bytes, not built with Reply, so the envelope is checked once on its
    // own. The two information requests differ in more than the subtype: their sequence bytes are
    // 02 00 and 00 02, and only the first takes its request id from the caller, the other using 0.
    const Row rows[] = {
        {"offline messages",
         make_t<SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ>(u"1234567"),
         0x00020001,
         {0x00, 0x01, 0x00, 0x0A, 0x08, 0x00, 0x87, 0xD6, 0x12, 0x00, 0x3C, 0x00, 0x02, 0x00}},
        {"delete offline messages", make_t<SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ>(u"1234567"), 0,
         Concat({{0x00, 0x01, 0x00, 0x0A, 0x08, 0x00}, owner, {0x3E, 0x00, 0x00, 0x00}})},
        {"full information",
         make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(0x12345678, u"1234567", u"42"),
         0x12345678,
         Concat({{0x00, 0x01, 0x00, 0x10, 0x0E, 0x00},
                 owner,
                 {0xD0, 0x07, 0x02, 0x00, 0xB2, 0x04},
                 Le32(42)})},
        {"own full information",
         make_t<SNAC_15_02_07D0_04D0_CLI_FULLINFO_REQUEST2>(u"1234567", u"1234567"), 0,
         Concat({{0x00, 0x01, 0x00, 0x10, 0x0E, 0x00},
                 owner,
                 {0xD0, 0x07, 0x00, 0x02, 0xD0, 0x04},
                 owner})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.snac->family(), 0x15);
        EXPECT_EQ(row.snac->subtype(), 0x02);
        // All four requests share the pair 0x15/0x02 and so one index; the index alone can't tell
        // them apart.
        EXPECT_EQ(row.snac->catalogueIndex(), 54);
        EXPECT_EQ(row.snac->requestId(), row.requestId);
        EXPECT_EQ(ToBytes(row.snac->body()), row.body);
    }
}

TEST(MetaRequests, UinTextsReadAsUnsignedDecimal) {
    struct Row {
        std::u16string text;
        uint32_t value;
    };
    // Reading stops at the first character that is not a digit, so "12a3" gives 12 and "x1" gives
    // 0. Values too large are held at 0xFFFFFFFF: wrapped to 32 bits, 99999999999 would become
    // 1215752191 and name another user.
    const Row rows[] = {
        {u"1234567", 1234567},        {u"", 0},   {u"12a3", 12}, {u"4294967295", 0xFFFFFFFF},
        {u"99999999999", 0xFFFFFFFF}, {u"x1", 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseUin(row.text), row.value) << WideToUtf8(row.text);
    }
}

TEST(MetaReply, RefinesByReplyTypeAndSubtype) {
    struct Row {
        Bytes body;
        const std::type_info& type;
    };
    // When a reply can't be refined, the closest general class is used: subtype 0x0123 or a
    // missing subtype stays an information reply, and reply type 0x0099 stays a plain one. The
    // 11-byte body ends inside the reply type, which takes offsets 10 and 11, so it is plain too.
    const Row rows[] = {
        {Reply(0x0041, {}), typeid(SNAC_15_03_0041_SRV_OFFLINE_MESSAGE)},
        {Reply(0x0042, {0x00}), typeid(SNAC_15_03_0042_SRV_END_OF_OFFLINE_MSGS)},
        {Info(0x00C8, 0x0A, {}), typeid(SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO)},
        {Info(0x00D2, 0x0A, {}), typeid(SNAC_15_03_07DA_00D2_SRV_META_WORK_USERINFO)},
        {Info(0x00DC, 0x0A, {}), typeid(SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO)},
        {Info(0x00E6, 0x0A, {}), typeid(SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO)},
        {Info(0x00EB, 0x0A, {}), typeid(SNAC_15_03_07DA_00EB_SRV_META_EMAIL_USERINFO)},
        {Info(0x00F0, 0x0A, {}), typeid(SNAC_15_03_07DA_00F0_SRV_META_INTERESTS_USERINFO)},
        {Info(0x00FA, 0x0A, {}), typeid(SNAC_15_03_07DA_00FA_SRV_META_AFFILATIONS_USERINFO)},
        {Info(0x010E, 0x0A, {}), typeid(SNAC_15_03_07DA_010E_SRV_META_HPAGECAT_USERINFO)},
        {Info(0x01AE, 0x0A, {}), typeid(SNAC_15_03_07DA_01AE_SRV_LAST_USER_FOUND)},
        {Info(0x0123, 0x0A, {}), typeid(SNAC_15_03_07DA_SRV_META_INFO_REPLY)},
        {Reply(0x07DA, {}), typeid(SNAC_15_03_07DA_SRV_META_INFO_REPLY)},
        {Reply(0x0099, {}), typeid(SNAC_15_03_SRV_META_REPLY)},
        {Bytes(11, 0), typeid(SNAC_15_03_SRV_META_REPLY)},
    };
    for (const Row& row : rows) {
        const t_ptr<SNAC> snac = Receive(0x15, 0x03, row.body, 0x01020304);
        ASSERT_TRUE(snac);
        // typeid compares the exact class of the object. A cast would also accept a more general
        // or more refined relative and miss a wrong choice.
        EXPECT_EQ(typeid(*snac), row.type) << row.type.name();
        EXPECT_EQ(snac->catalogueIndex(), 55);
        EXPECT_EQ(snac->requestId(), 0x01020304u);
    }
    // The reply is refined to the 0x00DC class, yet it can be read through the general information
    // type. The result 0x14 leaves the class choice alone and only makes succeeded() false.
    const auto info =
        ReceiveAs<SNAC_15_03_07DA_SRV_META_INFO_REPLY>(0x15, 0x03, Info(0xDC, 0x14, {}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->replyType(), 0x07DA);
    EXPECT_EQ(info->infoSubtype(), 0x00DC);
    EXPECT_FALSE(info->succeeded());
}

// Offline messages carry UTC; the local time follows the zone's rules for that instant.
class OfflineMessage : public Cp1252 {
protected:
    // TZ belongs to the whole process, so a zone left behind would change later tests. The value
    // is copied into a string because the pointer from getenv may not survive setenv, and hadTz_
    // tells an unset variable from an empty one.
    void SetUp() override {
        Cp1252::SetUp();
        if (const char* old = std::getenv("TZ")) {
            savedTz_ = old;
            hadTz_ = true;
        }
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library takes up a changed TZ reliably only after tzset, so this must follow the
        // restore.
        tzset();
        Cp1252::TearDown();
    }
    // Call this before Read: the conversion to local time uses the zone in force while the message
    // is read.
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    static t_ptr<ICQMessage> Read(const Bytes& body) {
        const auto reply = ReceiveAs<SNAC_15_03_0041_SRV_OFFLINE_MESSAGE>(0x15, 0x03, body);
        return reply ? reply->readMessage() : nullptr;
    }

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(OfflineMessage, FieldsOfTheStoredMessage) {
    UseZone("UTC0");
    const auto message = Read(Offline(7654321, 2004, 3, 1, 23, 30, Concat({Ascii("hi"), {0x00}})));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->senderUin, u"7654321");
    EXPECT_EQ(message->recipientUin, u"1234567");
    // The recipient above comes from the owner field of the envelope, not from the message data.
    EXPECT_TRUE(message->checkRecipient);
    EXPECT_FALSE(message->hasStatus);
    EXPECT_EQ(message->text, u"hi");
    EXPECT_EQ(message->time.wYear, 2004);
    EXPECT_EQ(message->time.wHour, 23);
    // The wire form has no seconds, so they read as 0.
    EXPECT_EQ(message->time.wSecond, 0);
}

TEST_F(OfflineMessage, TextIsReadAsUtf8OnlyWhenItIsMultiByteUtf8) {
    UseZone("UTC0");
    // The last two rows hold bytes that are not valid UTF-8: 0xE9 and 0xC3 each announce a longer
    // sequence, but the NUL follows at once. The whole text is then read by the code page.
    const struct {
        Bytes text;
        std::u16string read;
    } rows[] = {
        {{0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8, 0x00}, u"При"},  // as revival servers serve it
        {{'c', 'a', 'f', 0xC3, 0xA9, 0x00}, u"café"},
        {{'c', 'a', 'f', 0xE9, 0x00}, u"café"},  // the code page, 1252 here
        {{'c', 'a', 'f', 0xC3, 0x00}, u"cafÃ"},  // cut UTF-8 is code-page text
    };
    for (const auto& row : rows) {
        const auto message = Read(Offline(1, 2004, 3, 1, 0, 0, row.text));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text, row.read) << WideToUtf8(row.read);
    }
}

TEST_F(OfflineMessage, LocalTimeByTheZoneRulesOfThatInstant) {
    struct Row {
        const char* zone;
        uint16_t year;
        uint8_t month, day, hour, minute;
        SYSTEMTIME local;  // year, month, day of week, day, hour, minute
    };
    // POSIX zone texts count hours west of Greenwich, so CET-1 is one hour ahead of UTC. This one
    // has summer time from the last Sunday of March to the last Sunday of October.
    const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    // The offset must be the one valid at the message's own time, not today's: the Berlin rule
    // gives +1 on 1 March and +2 on 1 July. 23:30 on 1 March becomes 00:30 on the 2nd, and 03:15
    // on 1 July becomes 23:15 on 30 June, so day, weekday and month have to follow the shift.
    const Row rows[] = {
        {"CET-1", 2004, 3, 1, 23, 30, {2004, 3, 2, 2, 0, 30, 0, 0}},
        {berlin, 2004, 3, 1, 23, 30, {2004, 3, 2, 2, 0, 30, 0, 0}},
        {berlin, 2004, 7, 1, 12, 0, {2004, 7, 4, 1, 14, 0, 0, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", 2010, 7, 1, 3, 15, {2010, 6, 3, 30, 23, 15, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        UseZone(row.zone);
        const auto message = Read(Offline(1, row.year, row.month, row.day, row.hour, row.minute,
                                          Concat({Ascii("x"), {0}})));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->time, row.local);
    }
}

TEST_F(OfflineMessage, LengthsAndCuts) {
    UseZone("UTC0");
    const Bytes full = Offline(0xFFFFFFFF, 2004, 3, 1, 0, 0, Concat({Ascii("hello"), {0x00}}));
    {
        const auto message = Read(full);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->senderUin, u"-1");  // UINs read as signed 32-bit values
    }
    // A text length of 0, without even a NUL, is still a whole message.
    const auto empty = Read(Offline(1, 2004, 3, 1, 0, 0, {}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, u"");
    // The full body is 34 bytes. Below 28 the fixed fields or the text length are cut and there is
    // no message. From 28 to 33 the six stated text bytes are not all there, so the text is empty,
    // not partial, even when only the NUL is missing.
    for (size_t n = 0; n < full.size(); ++n) {
        const auto message = Read(Bytes(full.begin(), full.begin() + n));
        if (n < 28) {
            EXPECT_FALSE(message) << n;
        } else {
            ASSERT_TRUE(message) << n;
            EXPECT_EQ(message->text, u"") << n;
        }
    }
}

class UserInfo : public Cp1252 {};

TEST_F(UserInfo, BasicInformation) {
    const Bytes strings =
        Concat({Str("nick"), Str("Ann"), Str("Lee"), Str("a@b"), Str("Oslo"), Str("OS"), Str("123"),
                Str("456"), Str("Main 1"), Str("789"), Str("0150")});
    // The numbers after the eleven strings, in the order of the last six values of the expected
    // structure below: one 16-bit value, then five single bytes.
    const Bytes tail = Concat({Le16(47), {0xEC, 0x01, 0x01, 0x00, 0x01}});
    const auto read = [](const Bytes& body) {
        const auto reply =
            ReceiveAs<SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO>(0x15, 0x03, body);
        return reply ? reply->info() : BasicInfoReply{};
    };

    BasicInfoReply full{true,      u"nick", u"Ann",  u"Lee", u"a@b", u"Oslo", u"OS", u"123", u"456",
                        u"Main 1", u"789",  u"0150", 47,     0xEC,   1,       1,     0,      1};
    EXPECT_EQ(read(Info(0xC8, 0x0A, Concat({strings, tail}))), full);

    // Eleven empty strings and no numbers after them: the missing fields keep their defaults, and
    // ok is still true because it follows the result byte alone.
    BasicInfoReply blank;
    blank.ok = true;
    Bytes nulOnly;
    for (int i = 0; i < 11; ++i) {
        nulOnly = Concat({nulOnly, Str("")});
    }
    EXPECT_EQ(read(Info(0xC8, 0x0A, nulOnly)), blank);

    // The data is complete here, but the result says failure, so none of it may appear in the
    // structure.
    EXPECT_EQ(read(Info(0xC8, 0x14, Concat({strings, tail}))), BasicInfoReply{});

    // A string that runs past the end leaves it and everything after it empty.
    BasicInfoReply cut;
    // Le16(40) promises 40 bytes and only "Lee" follows. The last name stays empty instead of
    // taking the three letters, and ok remains true.
    cut.ok = true;
    cut.nick = u"nick";
    cut.firstName = u"Ann";
    EXPECT_EQ(read(Info(0xC8, 0x0A, Concat({Str("nick"), Str("Ann"), Le16(40), Ascii("Lee")}))),
              cut);
}

TEST_F(UserInfo, MoreInformationAndGender) {
    const auto body = [](uint8_t gender) {
        return Info(0xDC, 0x0A,
                    Concat({Le16(33),
                            {gender},
                            Str("http://x"),
                            Le16(1970),
                            {0x05, 0x1F},
                            {0x0C, 0x00, 0x00},
                            {0xFF, 0xFF},
                            Str("Bergen"),
                            Str("HO"),
                            Le16(47),
                            {0x02}}));
    };
    struct Row {
        uint8_t gender;
        std::u16string text;
    };
    // Only 1 and 2 have a text; 0 and a value outside the known range give an empty one and don't
    // disturb the other fields.
    const Row rows[] = {{0, u""}, {1, u"Female"}, {2, u"Male"}, {3, u""}};
    for (const Row& row : rows) {
        const auto reply =
            ReceiveAs<SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO>(0x15, 0x03, body(row.gender));
        ASSERT_TRUE(reply);
        const MoreInfoReply& info = reply->info();
        EXPECT_TRUE(info.ok);
        EXPECT_EQ(info.genderText, row.text);
        EXPECT_EQ(info.age, 33);
        EXPECT_EQ(info.homepage, u"http://x");
        EXPECT_EQ(info.birthYear, 1970);
        EXPECT_EQ(info.birthMonth, 5);
        EXPECT_EQ(info.birthDay, 31);
        EXPECT_EQ(info.languages[0], 0x0C);
        EXPECT_EQ(info.originCity, u"Bergen");
        EXPECT_EQ(info.originState, u"HO");
        EXPECT_EQ(info.originCountry, 47);
        EXPECT_EQ(info.timeZone, 2);
    }
    const auto failed =
        ReceiveAs<SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO>(0x15, 0x03, Info(0xDC, 0x32, {}));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->info(), MoreInfoReply{});
}

TEST_F(UserInfo, Notes) {
    const auto read = [](const Bytes& body) {
        const auto reply =
            ReceiveAs<SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO>(0x15, 0x03, body);
        return reply ? reply->info() : NotesInfoReply{};
    };
    EXPECT_EQ(read(Info(0xE6, 0x0A, Str("likes tea"))), (NotesInfoReply{true, u"likes tea"}));
    // Success with a length of 20 but five bytes present: ok is true and the note is empty. The
    // missing string below gives the same result, so the two cases can't be told apart by the
    // caller.
    EXPECT_EQ(read(Info(0xE6, 0x0A, Concat({Le16(20), Ascii("likes")}))),
              (NotesInfoReply{true, u""}));
    EXPECT_EQ(read(Info(0xE6, 0x0A, {})), (NotesInfoReply{true, u""}));
    EXPECT_EQ(read(Info(0xE6, 0x01, Str("likes tea"))), NotesInfoReply{});
}

TEST_F(UserInfo, EveryCutOfAReplyIsReadSafely) {
    const Bytes bodies[] = {
        Info(0xC8, 0x0A, Concat({Str("nick"), Str("Ann"), Le16(47), {0x01, 0x02}})),
        Info(0xDC, 0x0A, Concat({Le16(33), {1}, Str("h"), Le16(1970), {5, 31, 1, 2, 3, 0, 0}})),
        Info(0xE6, 0x0A, Str("notes")),
    };
    for (const Bytes& body : bodies) {
        // The upper bound is inclusive, so the uncut body is read as well. The lengths inside each
        // body keep their full values, so every real cut makes them claim more than is there.
        for (size_t n = 0; n <= body.size(); ++n) {
            const t_ptr<SNAC> snac = Receive(0x15, 0x03, Bytes(body.begin(), body.begin() + n));
            ASSERT_TRUE(snac);
            // The class depends on how much was cut: the subtype ends at byte 16, so a shorter
            // prefix becomes a more general reply and matches none of the three casts. The
            // accessors' results are not compared; the point is that reading ends normally at each
            // length.
            if (const auto basic = t_ptr_cast<SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO>(snac)) {
                basic->info();
            } else if (const auto more =
                           t_ptr_cast<SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO>(snac)) {
                more->info();
            } else if (const auto notes =
                           t_ptr_cast<SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO>(snac)) {
                notes->info();
            }
        }
    }
}

TEST(IcqError, TextByCode) {
    struct Row {
        Bytes body;
        std::u16string text;
    };
    // The code is a big-endian 16-bit value and bytes after it are ignored. Codes 0 and 0x19 have
    // no text of their own and get the general one, as does a one-byte body, which holds no whole
    // code.
    const Row rows[] = {
        {{0x00, 0x04}, u"Recipient is not logged in"},
        {{0x00, 0x01, 0xFF}, u"Invalid SNAC header"},
        {{0x00, 0x18}, u"Not while on AOL"},
        {{0x00, 0x19}, u"Unknown ICQ-specific error"},
        {{0x00, 0x00}, u"Unknown ICQ-specific error"},
        {{0x04}, u"Unknown ICQ-specific error"},
    };
    for (const Row& row : rows) {
        const auto error = ReceiveAs<SNAC_15_01_SRV_ICQEXT_ERROR>(0x15, 0x01, row.body);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorText(), row.text);
    }
    const auto error = ReceiveAs<SNAC_15_01_SRV_ICQEXT_ERROR>(0x15, 0x01, {0x00, 0x04});
    EXPECT_EQ(error->errorCode(), 4);
    // The single byte 0x04 must not be taken for code 4: half a code counts as no code at all.
    EXPECT_FALSE(ReceiveAs<SNAC_15_01_SRV_ICQEXT_ERROR>(0x15, 0x01, {0x04})->errorCode());
}

}  // namespace
}  // namespace vastren
