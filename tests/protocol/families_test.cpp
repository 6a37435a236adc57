/*
 * Tests the SNAC classes of families 0x01, 0x02, 0x03, 0x07, 0x09 and 0x0B on raw bytes. For
 * outgoing kinds an object is built and its body or whole encoding compared with literal bytes.
 * For incoming kinds Receive() puts a header before a body, runs both through ReadSNAC and casts
 * to the expected class, whose accessors are then checked. Many bodies are cut short or carry
 * wrong counts, and the parts that are whole must still be read. The presence notice tests also
 * check that decoded values outlive the SNAC and its frame.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string_view>
#include <thread>

#include "common/bytes.h"
#include "protocol/family01.h"
#include "protocol/family02.h"
#include "protocol/family03.h"
#include "protocol/family07.h"
#include "protocol/family09.h"
#include "protocol/family0b.h"
#include "protocol/flap.h"
#include "protocol/snac_errors.h"
#include "protocol/userinfo.h"

namespace vastren {
namespace {

using testing::Buffer;
using testing::Bytes;
using testing::Concat;
using testing::Repeat;
using testing::ToBytes;

// Reads a received SNAC of the given pair and body, as the frame reader would.
template <typename T>
t_ptr<T> Receive(uint16_t family, uint16_t subtype, const Bytes& body) {
    // Ten bytes, high byte first: family, subtype, then zero flags and a zero request id.
    const Bytes header = {static_cast<uint8_t>(family >> 8),
                          static_cast<uint8_t>(family),
                          static_cast<uint8_t>(subtype >> 8),
                          static_cast<uint8_t>(subtype),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0};
    // Callers check the result for null before using it, which also tells whether the pair was
    // read as the class they named.
    return t_ptr_cast<T>(ReadSNAC(*Buffer(Concat({header, body}))));
}

// Header for family 0x0001 only, with zero flags. The subtype goes out as a single low byte, so it
// has to stay below 0x100.
Bytes SnacHeader(uint16_t subtypeFamily01, uint32_t requestId) {
    return {0x00,
            0x01,
            0x00,
            static_cast<uint8_t>(subtypeFamily01),
            0x00,
            0x00,
            static_cast<uint8_t>(requestId >> 24),
            static_cast<uint8_t>(requestId >> 16),
            static_cast<uint8_t>(requestId >> 8),
            static_cast<uint8_t>(requestId)};
}

// 37 bytes, which is the 0x25 announced as the TLV length in the status test below.
const Bytes kDirectConnection = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(Family01Send, FamiliesVersionsFromTheFamilyTable) {
    const SNAC_01_17_CLI_FAMILIES_VERSIONS snac(FamilyTable());
    // Ten families at four bytes each, family before version. The order is the table's own and not
    // numeric: 0x13 comes second.
    EXPECT_EQ(
        ToBytes(snac.encode()),
        Concat({SnacHeader(0x17, 0x17),
                {0x00, 0x01, 0x00, 0x04, 0x00, 0x13, 0x00, 0x04, 0x00, 0x02, 0x00, 0x01, 0x00, 0x03,
                 0x00, 0x01, 0x00, 0x15, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x06, 0x00, 0x01,
                 0x00, 0x09, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x0B, 0x00, 0x01}}));
    std::vector<uint16_t> families;
    std::vector<uint16_t> versions;
    for (const FamilyVersion& entry : FamilyTable()) {
        families.push_back(entry.family);
        versions.push_back(entry.version);
    }
    // Two parallel lists must give the same body as the table they were taken from.
    EXPECT_EQ(ToBytes(SNAC_01_17_CLI_FAMILIES_VERSIONS(families, versions).body()),
              ToBytes(snac.body()));
}

TEST(Family01Send, FamiliesVersionsOfUnequalListsStopAtTheShorter) {
    // Three families but one version: only the pair 1/4 is written, and the families without a
    // version are dropped.
    const SNAC_01_17_CLI_FAMILIES_VERSIONS snac({1, 2, 3}, {4});
    EXPECT_EQ(ToBytes(snac.body()), (Bytes{0, 1, 0, 4}));
}

TEST(Family01Send, SetStatusCarriesStatusAndDirectConnectionBlock) {
    const SNAC_01_1E_CLI_SET_STATUS snac(0x0001);
    EXPECT_EQ(snac.requestId(), 0x1Eu);
    // TLV 6 holds four bytes, 01 00 for the flags and 00 01 for the status passed in. TLV 0x0C
    // follows with the 37-byte block, so the body is 4 + 4 + 4 + 37 = 49 bytes.
    EXPECT_EQ(ToBytes(snac.body()),
              Concat({{0x00, 0x06, 0x00, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x25},
                      kDirectConnection}));
    EXPECT_EQ(snac.body()->length(), 49);
    EXPECT_EQ(ToBytes(DirectConnectionBlock()), kDirectConnection);
}

TEST(Family01Send, ClientReadyIsTheTableIn80Bytes) {
    const SNAC_01_02_CLI_READY snac;
    ASSERT_EQ(snac.body()->length(), 80);
    EXPECT_EQ(snac.requestId(), 0u);
    const Bytes body = ToBytes(snac.body());
    EXPECT_EQ(body, Bytes(ClientReadyTable().begin(), ClientReadyTable().end()));
    // One 8-byte entry per announced family: family and version as announced in 01/17.
    size_t at = 0;
    // Ties the two tables together: ten entries of 8 bytes fill the 80, so a family added to one
    // table without the other breaks this loop or the length check above.
    for (const FamilyVersion& entry : FamilyTable()) {
        EXPECT_EQ(body[at] << 8 | body[at + 1], entry.family);
        EXPECT_EQ(body[at + 2] << 8 | body[at + 3], entry.version);
        at += 8;
    }
}

TEST(Family01Send, RatesAckAndIdleTime) {
    // Each id takes two bytes, high byte first, so 0x0305 goes out as 3, 5. An empty list gives an
    // empty body, not a count of zero.
    const SNAC_01_08_CLI_RATES_ACK ack({1, 2, 0x0305});
    EXPECT_EQ(ToBytes(ack.encode()), Concat({SnacHeader(0x08, 8), {0, 1, 0, 2, 3, 5}}));
    EXPECT_EQ(ToBytes(SNAC_01_08_CLI_RATES_ACK({}).body()), Bytes{});
    const SNAC_01_11_CLI_SET_IDLE_TIME idle;
    EXPECT_EQ(ToBytes(idle.encode()), Concat({SnacHeader(0x11, 17), {0, 0, 0, 0}}));
}

// One rate limit body and the group ids that should come out of it.
struct RateCase {
    const char* name;
    Bytes body;
    std::vector<uint16_t> ids;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

class RateGroupIds : public ::testing::TestWithParam<RateCase> {};

// Runs the free function and the received SNAC over the same bytes, so the class cannot drift away
// from the parser it stands for.
TEST_P(RateGroupIds, ReadsIdsUntilARecordIsCut) {
    EXPECT_EQ(ReadRateGroupIds(*Buffer(GetParam().body)), GetParam().ids);
    const auto snac = Receive<SNAC_01_07_SRV_RATE_LIMIT_INFO>(1, 7, GetParam().body);
    ASSERT_NE(snac, nullptr);
    EXPECT_EQ(snac->groupIds(), GetParam().ids);
}

// Each announced class takes 35 bytes, which have to be stepped over to reach the groups. The
// filler is not zero, so a wrong step would yield ids that no case expects.
const Bytes kClassRecord = Repeat(0x11, 35);

// In OneGroup the count 1 skips one 35-byte record; the group then has id 1 and two pairs of four
// bytes each. A group counts only if all its pairs are present: in SecondGroupCut group 2
// announces one pair but has a single byte left, so just id 1 is reported. PairsPastEnd announces
// 0xFFFF pairs and has none, so id 7 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateGroupIds,
    ::testing::Values(
        RateCase{"NoClasses", {0, 0}, {}}, RateCase{"Empty", {}, {}},
        RateCase{"OneGroup", Concat({{0, 1}, kClassRecord, {0, 1, 0, 2}, Repeat(0, 8)}), {1}},
        RateCase{
            "TwoGroups",
            Concat({{0, 2}, kClassRecord, kClassRecord, {0, 1, 0, 1, 0, 1, 0, 2}, {0, 2, 0, 0}}),
            {1, 2}},
        RateCase{"SecondGroupCut",
                 Concat({{0, 2}, kClassRecord, kClassRecord, {0, 1, 0, 0}, {0, 2, 0, 1, 0}}),
                 {1}},
        RateCase{"PairsPastEnd", Concat({{0, 1}, kClassRecord, {0, 7, 0xFF, 0xFF}}), {}},
        RateCase{"ClassRecordsCut", Concat({{0, 3}, kClassRecord}), {}},
        // Surplus bytes after the announced groups are not read as groups.
        RateCase{"ExtraBytes", Concat({{0, 1}, kClassRecord, {0, 4, 0, 0}, {0, 5, 0, 0}}), {4}}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

// A body for 01/0F with the values expected of it; a field that cannot be read is expected to be
// empty or 0.
struct OnlineInfoCase {
    const char* name;
    Bytes body;
    std::u16string uin;
    uint16_t statusFlags;
    uint16_t status;
};

void PrintTo(const OnlineInfoCase& c, std::ostream* out) {
    *out << c.name;
}

class OnlineInfo : public ::testing::TestWithParam<OnlineInfoCase> {};

TEST_P(OnlineInfo, DecodesUinAndStatus) {
    const auto snac = Receive<SNAC_01_0F_SRV_ONLINExINFO>(1, 0x0F, GetParam().body);
    ASSERT_NE(snac, nullptr);
    EXPECT_EQ(snac->uin(), GetParam().uin);
    EXPECT_EQ(snac->statusFlags(), GetParam().statusFlags);
    EXPECT_EQ(snac->status(), GetParam().status);
}

// The layout is a length byte and the uin, two bytes, a TLV count, then the TLVs. In Status the
// count is 2: TLV 1 is empty and TLV 6 holds 01 00 00 11, giving flags 0x0100 and status 0x0011.
// The count is an upper limit: with 0, the TLV 6 that follows is not read, while 9 is harmless
// when only one is there. A uin shorter than its length byte comes out empty, yet one that is
// whole survives a cut right after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineInfo,
    ::testing::Values(
        OnlineInfoCase{
            "Status",
            {3, '1', '2', '3', 0, 0, 0, 2, 0, 1, 0, 0, 0, 6, 0, 4, 0x01, 0x00, 0x00, 0x11},
            u"123",
            0x0100,
            0x0011},
        OnlineInfoCase{"StatusTlvTooShort", {1, '7', 0, 0, 0, 1, 0, 6, 0, 2, 1, 2}, u"7", 0, 0},
        OnlineInfoCase{
            "CountReachedFirst", {1, '7', 0, 0, 0, 0, 0, 6, 0, 4, 1, 2, 3, 4}, u"7", 0, 0},
        OnlineInfoCase{
            "CountLargerThanTlvs", {1, '7', 0, 0, 0, 9, 0, 6, 0, 4, 0, 1, 0, 2}, u"7", 1, 2},
        OnlineInfoCase{"UinCut", {5, '1', '2'}, u"", 0, 0},
        OnlineInfoCase{"WarningCut", {2, '4', '2', 0}, u"42", 0, 0},
        OnlineInfoCase{"EmptyBody", {}, u"", 0, 0}),
    [](const ::testing::TestParamInfo<OnlineInfoCase>& info) { return info.param.name; });

TEST(OnlineInfo, DefaultFormHasEmptyFields) {
    const SNAC_01_0F_SRV_ONLINExINFO snac;
    EXPECT_EQ(snac.uin(), u"");
    EXPECT_EQ(snac.status(), 0);
}

// One body that is valid for both presence notices, with the TLV types expected in wire order.
struct UserCase {
    const char* name;
    Bytes body;
    std::u16string uin;
    std::vector<uint16_t> tlvTypes;
};

void PrintTo(const UserCase& c, std::ostream* out) {
    *out << c.name;
}

class UserOnlineOffline : public ::testing::TestWithParam<UserCase> {};

// Reduces a list to its types, keeping order and repeats, so it can be compared with a plain
// vector.
std::vector<uint16_t> Types(const auto& tlvs) {
    std::vector<uint16_t> types;
    for (const t_ptr<TLV>& tlv : tlvs) {
        types.push_back(tlv->type());
    }
    return types;
}

// Coming online and going offline share one layout, so each body is read as both kinds and must
// give the same answer.
TEST_P(UserOnlineOffline, DecodeUinAndTlvsInWireOrder) {
    const UserCase& c = GetParam();
    const auto online = Receive<SNAC_03_0B_SRV_USER_ONLINE>(3, 0x0B, c.body);
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(online->uin(), c.uin);
    // The list itself must exist even when the body held no TLV or was empty; callers can walk it
    // without a null check.
    ASSERT_TRUE(online->tlvs());
    EXPECT_EQ(Types(*online->tlvs()), c.tlvTypes);
    const auto offline = Receive<SNAC_03_0C_SRV_USER_OFFLINE>(3, 0x0C, c.body);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->uin(), c.uin);
    ASSERT_TRUE(offline->tlvs());
    EXPECT_EQ(Types(*offline->tlvs()), c.tlvTypes);
}

// In LastTlvCut the second TLV announces 5 bytes and has 1, so it is dropped and TLV 6 before it
// is kept. In UinCut the length byte asks for 9 characters where one is left: neither the uin nor
// any TLV is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserOnlineOffline,
    ::testing::Values(
        UserCase{"Two",
                 {2, '9', '9', 0, 0, 0, 2, 0, 6, 0, 4, 0, 0, 0, 1, 0, 0x0D, 0, 0},
                 u"99",
                 {6, 0x0D}},
        UserCase{"CountLargerThanPresent", {2, '9', '9', 0, 0, 0, 5, 0, 6, 0, 0}, u"99", {6}},
        UserCase{
            "CountSmallerThanPresent", {1, '9', 0, 0, 0, 1, 0, 6, 0, 0, 0, 7, 0, 0}, u"9", {6}},
        UserCase{"LastTlvCut", {1, '9', 0, 0, 0, 2, 0, 6, 0, 0, 0, 7, 0, 5, 1}, u"9", {6}},
        UserCase{"NoCount", {1, '9', 0, 0}, u"9", {}}, UserCase{"UinCut", {9, '1'}, u"", {}},
        UserCase{"Empty", {}, u"", {}}),
    [](const ::testing::TestParamInfo<UserCase>& info) { return info.param.name; });

TEST(UserOnline, DecodedFieldsAreKept) {
    const auto online =
        Receive<SNAC_03_0B_SRV_USER_ONLINE>(3, 0x0B, {1, '5', 0, 0, 0, 1, 0, 6, 0, 4, 0, 0, 0, 1});
    ASSERT_NE(online, nullptr);
    const t_ptr<TLVChain> first = online->tlvs();
    // The second call returns the very same list, so the body is decoded once and shared by all
    // who ask.
    EXPECT_EQ(online->tlvs().get(), first.get());
    const t_ptr<TLV> status = FindTLV(*first, 6);
    ASSERT_NE(status, nullptr);
    // Dereferenced to compare type and value; the two objects themselves are different.
    EXPECT_EQ(*status, *MakeTLV(6, Buffer({0, 0, 0, 1})));
}

// A frame with one presence notice: TLV 6 holds 0 0 0 1, TLV 0x0D holds AB CD.
Bytes OnlineNoticeWire() {
    // The uin "5", two bytes, a count of 2 and the two TLVs: 6 + 8 + 6 = 20 bytes.
    const Bytes body = {1, '5', 0, 0, 0, 2, 0, 6, 0, 4, 0, 0, 0, 1, 0, 0x0D, 0, 2, 0xAB, 0xCD};
    const Bytes payload = Concat({{0, 3, 0, 0x0B, 0, 0, 0, 0, 0, 0}, body});
    // The payload is the 10-byte SNAC header plus 20 bytes, so the length is 30. Its high byte is
    // fixed at 0, which limits this helper to payloads below 256 bytes.
    return Concat({{0x2A, 0x02, 0x00, 0x01, 0x00, static_cast<uint8_t>(payload.size())}, payload});
}

// What a handler keeps of a presence notice stays readable after the notice and the frame
// it came in have gone.
TEST(UserOnline, KeptTlvsOutliveTheSnacAndItsFrame) {
    const Bytes wire = OnlineNoticeWire();
    // Without the list, the single TLV has to keep its bytes alive alone; with it, the list must
    // stay whole as well.
    for (const bool keepList : {false, true}) {
        size_t position = 0;
        t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(wire), position);
        ASSERT_TRUE(frame);
        t_ptr<SNAC_03_0B_SRV_USER_ONLINE> online = FindSNACAs<SNAC_03_0B_SRV_USER_ONLINE>(*frame);
        ASSERT_TRUE(online);
        t_ptr<TLVChain> list = keepList ? online->tlvs() : nullptr;
        const t_ptr<TLV> caps = FindTLV(*online->tlvs(), 0x0D);
        ASSERT_TRUE(caps);
        // Everything the TLV was read from goes before it is used. Had it merely pointed into the
        // frame, the checks below would read freed memory.
        frame.reset();
        online.reset();
        EXPECT_EQ(ToBytes(caps->encode()), (Bytes{0, 0x0D, 0, 2, 0xAB, 0xCD}));
        if (list) {
            ASSERT_EQ(list->size(), 2u);
            EXPECT_EQ(ToBytes((*list)[0]->value()), (Bytes{0, 0, 0, 1}));
        }
    }
}

// Another thread reads what it keeps of a notice and lets go of it while the notice and its
// frame go: kept values stay readable and everything is freed once, whoever goes last.
TEST(UserOnline, KeptTlvsLetGoOnAnotherThreadWhileTheSnacGoes) {
    const Bytes wire = OnlineNoticeWire();
    // What the other thread holds. Chain and MadeChain keep the same list but read it differently,
    // through find() and through indexing with value(); Tlv keeps one element without the list;
    // Nothing keeps no reference at all.
    enum class Kept { Chain, MadeChain, Tlv, Nothing };
    for (const Kept kept : {Kept::Chain, Kept::MadeChain, Kept::Tlv, Kept::Nothing}) {
        // Which side lets go last varies from run to run, so the race is repeated many times for
        // each kind.
        for (int round = 0; round < 100; ++round) {
            size_t position = 0;
            t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(wire), position);
            ASSERT_TRUE(frame);
            t_ptr<SNAC_03_0B_SRV_USER_ONLINE> online =
                FindSNACAs<SNAC_03_0B_SRV_USER_ONLINE>(*frame);
            ASSERT_TRUE(online);
            t_ptr<TLVChain> list =
                kept == Kept::Chain || kept == Kept::MadeChain ? online->tlvs() : nullptr;
            t_ptr<TLV> caps = kept == Kept::Tlv ? (*online->tlvs())[1] : nullptr;
            if (kept == Kept::Nothing) {
                // Has the list decoded and drops it at once, so the notice goes away with a list
                // that nobody else holds.
                online->tlvs();
            }
            // Releases both threads together, so that the reads there overlap with the resets
            // here.
            std::latch start(2);
            Bytes read;
            std::thread holder([&] {
                start.arrive_and_wait();
                if (kept == Kept::MadeChain) {
                    read = ToBytes((*list)[1]->value());
                } else if (list) {
                    read = Bytes(list->find(0x0D)->begin(), list->find(0x0D)->end());
                } else if (caps) {
                    read = Bytes(caps->valueBytes().begin(), caps->valueBytes().end());
                }
                // Reset inside the thread, so that the last reference may drop there. Both
                // variables are captured by reference, and the main thread leaves them alone until
                // the join.
                list.reset();
                caps.reset();
            });
            start.arrive_and_wait();
            online.reset();
            frame.reset();
            holder.join();
            // Safe to read only after the join, which also makes the other thread's write visible.
            EXPECT_EQ(read, kept == Kept::Nothing ? Bytes{} : (Bytes{0xAB, 0xCD}));
        }
    }
}

TEST(UserStatusTlv, FlagsThenStatusOrNothingWhenShort) {
    // Four bytes are needed: 12 34 00 01 gives flags 0x1234 and status 1. A fifth byte is ignored,
    // while three bytes give no result instead of a partial one.
    const std::vector<std::pair<Bytes, std::optional<UserStatus>>> cases = {
        {{0x12, 0x34, 0x00, 0x01}, UserStatus{0x1234, 0x0001}},
        {{0x00, 0x00, 0x00, 0x13, 0xFF}, UserStatus{0, 0x13}},
        {{0x00, 0x00, 0x13}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(ReadUserStatus(value), expected) << value.size() << " bytes";
    }
}

TEST(Capabilities, FoundOnlyWholeAndOnItsBoundary) {
    const Capability& utf8 = Utf8Capability();
    const Bytes other(16, 0xAB);
    // Two slots of 16 bytes, with the wanted capability in the second. Without its last byte that
    // slot is incomplete and must not match.
    const Bytes second = Concat({other, Bytes(utf8.begin(), utf8.end())});
    EXPECT_TRUE(HasCapability(second, utf8));
    EXPECT_FALSE(HasCapability(Bytes(second.begin(), second.end() - 1), utf8));
    // Shifted by a byte it straddles two slots: not a capability of the block.
    EXPECT_FALSE(
        HasCapability(Concat({Bytes{0}, Bytes(utf8.begin(), utf8.end()), Bytes(15, 0)}), utf8));
    EXPECT_FALSE(HasCapability({}, utf8));
}

TEST(Family02Send, LocationInfoCarriesTheFourCapabilities) {
    const SNAC_02_04_CLI_SET_LOCATION_INFO snac;
    EXPECT_EQ(snac.requestId(), 4u);
    // TLV 5 with length 0x40: four capabilities of 16 bytes make 64, and with the 4-byte TLV
    // header the body is 68 bytes.
    Bytes expected = {0x00, 0x05, 0x00, 0x40};
    for (const Capability& capability : ClientCapabilities()) {
        expected.insert(expected.end(), capability.begin(), capability.end());
    }
    EXPECT_EQ(ToBytes(snac.body()), expected);
    // The loop above takes its bytes from the same table as the class does, so these literals pin
    // parts of the table itself.
    EXPECT_EQ(Bytes(expected.begin() + 4, expected.begin() + 8), (Bytes{0x56, 0x3F, 0xC8, 0x09}));
    EXPECT_EQ(Utf8Capability(), (Capability{0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82,
                                            0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}));
    EXPECT_EQ(ClientCapabilities()[3][3], 0x44);
}

TEST(Family03Send, BuddyListAddIsLengthAndUin) {
    const SNAC_03_04_CLI_BUDDYLIST_ADD snac(u"123456");
    EXPECT_EQ(snac.requestId(), 0u);
    EXPECT_EQ(ToBytes(snac.body()), (Bytes{6, '1', '2', '3', '4', '5', '6'}));
    EXPECT_EQ(ToBytes(SNAC_03_04_CLI_BUDDYLIST_ADD(u"").body()), Bytes{0});
    // The length byte must agree with what follows, however long the text.
    const SNAC_03_04_CLI_BUDDYLIST_ADD longer(std::u16string(300, u'1'));
    EXPECT_EQ(longer.body()->length(), 256);
    EXPECT_EQ(longer.body()->bytes()[0], 0xFF);
}

TEST(Family07Send, AccountInfoRequestAsksForThreeEmptyTlvs) {
    const SNAC_07_02_CLI_ACCOUNTxINFOxREQ snac;
    // TLVs 1, 0x11 and 0x13, each with length 0 and no value: three times four bytes.
    EXPECT_EQ(ToBytes(snac.body()), (Bytes{0, 1, 0, 0, 0, 0x11, 0, 0, 0, 0x13, 0, 0}));
    EXPECT_EQ(snac.requestId(), 0u);
}

// Several bodies are empty on purpose: the class depends on the pair alone, and a missing body
// must not stop the SNAC from being made.
TEST(FamilyReceive, ServerKindsBecomeTheirClasses) {
    EXPECT_NE(Receive<SNAC_01_01_GEN_ERROR>(1, 1, {0, 1}), nullptr);
    EXPECT_NE(Receive<SNAC_01_13_SRV_MOTD>(1, 0x13, {}), nullptr);
    EXPECT_NE(Receive<SNAC_01_18_SRV_FAMILIES_VERSIONS>(1, 0x18, {}), nullptr);
    EXPECT_NE(Receive<SNAC_02_03_SRV_LOCATION_RIGHTS_REPLY>(2, 3, {}), nullptr);
    EXPECT_NE(Receive<SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY>(3, 3, {}), nullptr);
    EXPECT_NE(Receive<SNAC_07_03_SRV_ACCOUNTxINFOxREPLY>(7, 3, {}), nullptr);
    EXPECT_NE(Receive<SNAC_09_03_SRV_PRIVACY_RIGHTS_REPLY>(9, 3, {}), nullptr);
    EXPECT_NE(Receive<SNAC_0B_02_SRV_SET_MIN_REPORT_INTERVAL>(0x0B, 2, {0, 1}), nullptr);
    // Client kinds without default form read as unknown.
    EXPECT_NE(Receive<SNAC_UNKNOWN>(1, 8, {}), nullptr);
    EXPECT_NE(Receive<SNAC_UNKNOWN>(3, 4, {}), nullptr);
}

// An error body and the text it should lead to.
struct ErrorCase {
    Bytes body;
    const char* text;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << HexBytes(c.body) << " -> " << c.text;
}

class SnacErrorTexts : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SnacErrorTexts, TextByCode) {
    EXPECT_EQ(SnacErrorTextFromBody(*Buffer(GetParam().body)), GetParam().text);
}

// The code is the first two bytes, high byte first, and whatever follows is ignored, as in {0, 16,
// 9, 9}. Codes 1 to 24 have texts; 0, 25 and 0xFFFF lie outside and get the fallback, as does a
// body too short to hold a code.
INSTANTIATE_TEST_SUITE_P(Cases, SnacErrorTexts,
                         ::testing::Values(ErrorCase{{0, 1}, "Invalid SNAC header"},
                                           ErrorCase{{0, 4}, "Recipient is not logged in"},
                                           ErrorCase{{0, 16, 9, 9},
                                                     "In local permit/deny (recipient blocked)"},
                                           ErrorCase{{0, 24}, "Not while on AOL"},
                                           ErrorCase{{0, 25}, "Unknown ICQ-specific error"},
                                           ErrorCase{{0, 0}, "Unknown ICQ-specific error"},
                                           ErrorCase{{0xFF, 0xFF}, "Unknown ICQ-specific error"},
                                           ErrorCase{{4}, "Unknown ICQ-specific error"},
                                           ErrorCase{{}, "Unknown ICQ-specific error"}));

TEST(SnacErrorTexts, EveryCodeHasItsOwnText) {
    // A set merges equal texts, so 24 entries prove that no two codes share one. The count of the
    // fallback shows that none of them is missing from the table.
    std::set<std::string_view> texts;
    for (uint16_t code = 1; code <= 24; ++code) {
        texts.insert(SnacErrorText(code));
    }
    EXPECT_EQ(texts.size(), 24u);
    EXPECT_EQ(texts.count("Unknown ICQ-specific error"), 0u);
    EXPECT_EQ(SnacErrorText(12), "Responses lost");
}

}  // namespace
}  // namespace vastren
