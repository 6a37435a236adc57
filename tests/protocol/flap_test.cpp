/*
 * Exercises FLAP frames in both directions. ExtractFLAP takes one frame from a byte stream and
 * moves the position past it, and the frame then turns its payload into items: TLVs, or one SNAC
 * on channel 2. The encoding tests build frames from items and compare the bytes, and the lookup
 * tests search a frame's items by type, index or class. Several tests drop their references in
 * varying order, because a frame and the parts taken from it may be held separately. The last ones
 * check that serials stay unique and rise across threads and stream readers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/bytes.h"
#include "protocol/family01.h"
#include "protocol/family04.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

using testing::Buffer;
using testing::Bytes;
using testing::Concat;
using testing::ToBytes;

// Marker 0x2A, channel 1, sequence 5 and length 4, then the four hello bytes: six bytes of header
// and four of payload, so reading it moves the position to 10.
const Bytes kHelloFrame = {0x2A, 0x01, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};

TEST(ExtractFlap, HelloFrameGivesHeadDataAndNoItems) {
    const t_ptr<charvector> buffer = Buffer(kHelloFrame);
    int32_t position = 0;
    const t_ptr<FLAP> frame = ExtractFLAP(*buffer, position);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(position, 10);
    EXPECT_EQ(frame->channel(), 1);
    EXPECT_EQ(frame->sequence(), 5);
    EXPECT_EQ(ToBytes(frame->headData()), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(ToBytes(frame->receivedPayload()), (Bytes{0, 0, 0, 1}));
    EXPECT_FALSE(frame->items());
}

TEST(ExtractFlap, IncompleteFrameWaitsForTheRest) {
    // Nine of the ten bytes. The position must stay at 0, since a caller tries again from the same
    // place once more bytes have come.
    Bytes partial(kHelloFrame.begin(), kHelloFrame.end() - 1);
    int32_t position = 0;
    EXPECT_EQ(ExtractFLAP(*Buffer(partial), position), nullptr);
    EXPECT_EQ(position, 0);
    partial.push_back(kHelloFrame.back());
    EXPECT_NE(ExtractFLAP(*Buffer(partial), position), nullptr);
    EXPECT_EQ(position, 10);
}

// A received frame, its payload, its SNAC and the SNAC's body share one block; whichever
// is let go of last, the others' bytes stay whole until then.
TEST(ExtractFlap, PartsOfAFrameOutliveEachOtherInAnyOrder) {
    const Bytes body = {0xB0, 0xB1, 0xB2};
    const Bytes payload = Concat({{0x00, 0x17, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 9}, body});
    const Bytes wire = Concat({{0x2A, 0x02, 0x00, 0x01, 0x00, 0x0D}, payload});
    // Must start sorted: next_permutation stops when it comes back to the sorted order, so only
    // this start visits all 24 orders of release.
    std::vector<int> order = {0, 1, 2, 3};
    do {
        size_t position = 0;
        // Each order needs a fresh frame, as the pass before has let go of all four parts.
        t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(wire), position);
        ASSERT_TRUE(frame && frame->items());
        t_ptr<SNAC> snac = t_ptr_cast<SNAC>(frame->items()->front());
        ASSERT_TRUE(snac);
        t_ptr<charvector> bodyHeld = snac->body();
        t_ptr<charvector> payloadHeld = frame->receivedPayload();
        for (const int part : order) {
            switch (part) {
                case 0:
                    frame.reset();
                    break;
                case 1:
                    snac.reset();
                    break;
                case 2:
                    bodyHeld.reset();
                    break;
                default:
                    payloadHeld.reset();
                    break;
            }
            // After each release the parts still held are compared again, so bytes freed or
            // overwritten too early show at the step that caused it.
            if (snac) {
                EXPECT_EQ(ToBytes(snac->body()), body);
            }
            if (bodyHeld) {
                EXPECT_EQ(ToBytes(bodyHeld), body);
            }
            if (payloadHeld) {
                EXPECT_EQ(ToBytes(payloadHeld), payload);
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// Without a SNAC read from it, the frame itself holds its payload.
TEST(ExtractFlap, SnacFrameWithACutHeaderKeepsItsPayload) {
    // Nine bytes, one fewer than a SNAC header needs, so items() stays empty while the payload is
    // still handed out.
    const Bytes payload = {0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0, 0, 0};
    const Bytes wire = Concat({{0x2A, 0x02, 0x00, 0x01, 0x00, 0x09}, payload});
    size_t position = 0;
    t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(wire), position);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->items());
    const t_ptr<charvector> payloadHeld = frame->receivedPayload();
    // The frame goes before the comparison, so the bytes can only be kept by payloadHeld.
    frame.reset();
    EXPECT_EQ(ToBytes(payloadHeld), payload);
}

TEST(ExtractFlap, ReceivedTlvAndItsValueOutliveEachOther) {
    // One TLV on channel 4: type 5, length 3, value 41 42 43. With its four header bytes it fills
    // the frame length of 7.
    const Bytes wire = {0x2A, 0x04, 0x00, 0x01, 0x00, 0x07, 0x00,
                        0x05, 0x00, 0x03, 0x41, 0x42, 0x43};
    for (const bool valueFirst : {false, true}) {
        size_t position = 0;
        t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(wire), position);
        ASSERT_TRUE(frame && frame->items());
        t_ptr<TLV> tlv = t_ptr_cast<TLV>(frame->items()->front());
        ASSERT_TRUE(tlv);
        t_ptr<charvector> value = tlv->value();
        // The frame goes first in both passes, so neither the TLV nor its value can lean on it
        // when the other is released.
        frame.reset();
        if (valueFirst) {
            value.reset();
            EXPECT_EQ(ToBytes(tlv->value()), (Bytes{0x41, 0x42, 0x43}));
        } else {
            tlv.reset();
            EXPECT_EQ(ToBytes(value), (Bytes{0x41, 0x42, 0x43}));
        }
    }
}

// The position carries over from call to call: 10 after the hello, 20 after the second frame. A
// call at the very end gives null and leaves it at 20, so a reader can loop until null.
TEST(ExtractFlap, BackToBackFramesComeOneByOne) {
    const Bytes second = {0x2A, 0x04, 0x00, 0x06, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00};
    const t_ptr<charvector> buffer = Buffer(Concat({kHelloFrame, second}));
    int32_t position = 0;
    const t_ptr<FLAP> first = ExtractFLAP(*buffer, position);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(position, 10);
    const t_ptr<FLAP> next = ExtractFLAP(*buffer, position);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(position, 20);
    EXPECT_EQ(next->channel(), 4);
    EXPECT_EQ(next->sequence(), 6);
    EXPECT_EQ(ExtractFLAP(*buffer, position), nullptr);
    EXPECT_EQ(position, 20);
    // Serials follow the order of reading and have nothing to do with the sequence numbers on the
    // wire.
    EXPECT_GT(next->serial(), first->serial());
}

// The position is both where the call starts and what it must still be afterwards.
struct NoFrameCase {
    const char* name;
    Bytes buffer;
    int32_t position;
};

// GoogleTest finds this overload by the argument's namespace and shows the case name in place of
// the raw bytes of the struct.
void PrintTo(const NoFrameCase& c, std::ostream* out) {
    *out << c.name;
}

class ExtractNoFrame : public ::testing::TestWithParam<NoFrameCase> {};

// No frame means null and an untouched position, whatever the cause: too few bytes for the header,
// a wrong marker, a length of 0xFFFF with three bytes there, or a position at the end, past it or
// below zero.
TEST_P(ExtractNoFrame, LeavesPositionAlone) {
    int32_t position = GetParam().position;
    EXPECT_EQ(ExtractFLAP(*Buffer(GetParam().buffer), position), nullptr);
    EXPECT_EQ(position, GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractNoFrame,
    ::testing::Values(NoFrameCase{"Empty", {}, 0}, NoFrameCase{"FiveBytes", {0x2A, 1, 0, 0, 0}, 0},
                      NoFrameCase{"NoMarker", {0x2B, 1, 0, 0, 0, 0}, 0},
                      NoFrameCase{"LengthBeyondBuffer", {0x2A, 2, 0, 0, 0xFF, 0xFF, 1, 2, 3}, 0},
                      NoFrameCase{"PositionAtEnd", {0x2A, 1, 0, 0, 0, 0}, 6},
                      NoFrameCase{"PositionPastEnd", {0x2A, 1, 0, 0, 0, 0}, 60},
                      NoFrameCase{"NegativePosition", {0x2A, 1, 0, 0, 0, 0}, -6}),
    [](const ::testing::TestParamInfo<NoFrameCase>& info) { return info.param.name; });

TEST(ExtractFlap, SpanOverloadAtOffset) {
    // Two bytes that are no frame lie before it, so the read must start at the given position: 2
    // plus a bare six-byte header gives 8. With no payload there is no hello either, and
    // headData() is null even on channel 1.
    const Bytes stream = Concat({{0xFF, 0xFF}, {0x2A, 0x01, 0x00, 0x00, 0x00, 0x00}});
    size_t position = 2;
    const t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(stream), position);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(position, 8u);
    EXPECT_FALSE(frame->items());
    EXPECT_EQ(frame->headData(), nullptr);
}

// The tlvs are the type and value pairs expected in wire order; helloHead tells whether headData()
// must be set.
struct TlvPayloadCase {
    const char* name;
    uint8_t channel;
    Bytes payload;
    std::vector<std::pair<uint16_t, Bytes>> tlvs;
    bool helloHead;
};

void PrintTo(const TlvPayloadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReceivedTlvFrame : public ::testing::TestWithParam<TlvPayloadCase> {};

// Builds the frame straight from a payload, without the six header bytes. A cut TLV ends the chain
// but keeps those before it: in LastTlvCut type 6 claims nine bytes and has one, so only type 5
// comes out.
TEST_P(ReceivedTlvFrame, ReadsTheChainUpToACutTlv) {
    const TlvPayloadCase& c = GetParam();
    const auto frame = make_t<FLAP>(c.channel, 1, Buffer(c.payload));
    EXPECT_EQ(ToBytes(frame->receivedPayload()), c.payload);
    EXPECT_EQ(frame->headData() != nullptr, c.helloHead);
    std::vector<std::pair<uint16_t, Bytes>> got;
    // items() can be null when nothing was read; got then stays empty and matches a case that
    // lists no TLVs.
    if (frame->items()) {
        for (const t_ptr<ITEM>& item : *frame->items()) {
            const t_ptr<TLV> tlv = t_ptr_cast<TLV>(item);
            // Stops the test here, because the next line would go through a null pointer if the
            // item were no TLV.
            ASSERT_NE(tlv, nullptr);
            got.emplace_back(tlv->type(), ToBytes(tlv->value()));
        }
    }
    EXPECT_EQ(got, c.tlvs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedTlvFrame,
    ::testing::Values(TlvPayloadCase{"TwoTlvs",
                                   4,
                                   {0, 5, 0, 3, 0x41, 0x42, 0x43, 0, 6, 0, 0},
                                   {{5, {0x41, 0x42, 0x43}}, {6, {}}},
                                   false},
                    // Past one item the frame keeps them in an array that grows.
                    TlvPayloadCase{"SixTlvs",
                                   4,
                                   {0, 1, 0, 0, 0, 2, 0, 1, 0x22, 0, 3, 0, 0, 0, 4,
                                    0, 0, 0, 5, 0, 2, 0x55, 0x56, 0, 6, 0, 0},
                                   {{1, {}}, {2, {0x22}}, {3, {}}, {4, {}}, {5, {0x55, 0x56}},
                                    {6, {}}},
                                   false},
                    TlvPayloadCase{
                        "LastTlvCut", 4, {0, 5, 0, 1, 0x41, 0, 6, 0, 9, 1}, {{5, {0x41}}}, false},
                    TlvPayloadCase{"HeaderCut", 4, {0, 5, 0, 1, 0x41, 0, 6}, {{5, {0x41}}}, false},
                    TlvPayloadCase{"FirstTlvCut", 4, {0, 5, 0, 9}, {}, false},
                    TlvPayloadCase{"Empty", 4, {}, {}, false},
                    TlvPayloadCase{"Hello", 1, {0, 0, 0, 1}, {}, true},
                    // Four bytes that do not start with two zeros are a TLV, not a hello.
                    TlvPayloadCase{"FourByteTlv", 1, {0, 3, 0, 0}, {{3, {}}}, false}),
    [](const ::testing::TestParamInfo<TlvPayloadCase>& info) { return info.param.name; });

TEST(ReceivedSnacFrame, CarriesTheSnacOrNothing) {
    // Ten bytes are a whole SNAC header with an empty body, which is enough for an item. The
    // second payload is one byte shorter and gives none, and describe() says so.
    const auto frame = make_t<FLAP>(2, 9, Buffer({0, 1, 0, 3, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(frame->items());
    ASSERT_EQ(frame->items()->size(), 1u);
    EXPECT_NE(FindSNACAs<SNAC_01_03_SRV_FAMILIES>(*frame), nullptr);
    EXPECT_EQ(frame->describe(), "FLAP on channel 2 0x1/0x3");

    const auto cut = make_t<FLAP>(2, 9, Buffer({0, 1, 0, 3, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(cut->items());
    EXPECT_EQ(cut->describe(), "FLAP on channel 2 no snac");
}

TEST(FlapDescribe, NamesChannelAndPair) {
    // An empty frame is described by its channel alone; a SNAC adds its family and subtype in hex,
    // without leading zeros. The last frame has a null payload, which must be accepted like an
    // empty one.
    EXPECT_EQ(FLAP_CLI_EMPTY_LOGIN_ACK().describe(), "FLAP on channel 1");
    EXPECT_EQ(FLAP_GENERAL(make_t<SNAC_01_1E_CLI_SET_STATUS>(0)).describe(),
              "FLAP on channel 2 0x1/0x1e");
    EXPECT_EQ(make_t<FLAP>(4, 0, nullptr)->describe(), "FLAP on channel 4");
}

TEST(FlapEncode, EmptyLoginAck) {
    FLAP_CLI_EMPTY_LOGIN_ACK ack;
    ack.setSequence(7);
    const t_ptr<charvector> bytes = ack.encode();
    EXPECT_EQ(ToBytes(bytes), (Bytes{0x2A, 0x01, 0x00, 0x07, 0x00, 0x00}));
    // The buffer is made for exactly the six header bytes, with no spare room.
    EXPECT_EQ(bytes->capacity(), 6);
}

// The frame length 0x0B is the four hello bytes, four of TLV header and three of cookie.
TEST(FlapEncode, CookieSharesTheBufferAndFollowsTheHello) {
    const t_ptr<charvector> cookie = Buffer({0xC1, 0xC2, 0xC3});
    FLAP_CLI_COOKIE frame(cookie);
    frame.setSequence(0x0102);
    const t_ptr<TLV> tlv = FindTLV(frame, kCookieTlvType);
    ASSERT_NE(tlv, nullptr);
    // Compares addresses: the TLV holds the caller's buffer and not a copy, so a later change to
    // the cookie would also change what the frame encodes.
    EXPECT_EQ(tlv->value().get(), cookie.get());
    EXPECT_EQ(ToBytes(frame.encode()), (Bytes{0x2A, 0x01, 0x01, 0x02, 0x00, 0x0B, 0, 0, 0, 1, 0x00,
                                              0x06, 0x00, 0x03, 0xC1, 0xC2, 0xC3}));
}

TEST(FlapEncode, IdentListsTlvsInOrder) {
    // The length 0x10 is four hello bytes and two TLVs of six bytes each. The text is written with
    // one byte per character, and the sequence stays 0 0 because none was set.
    const FLAP_CLI_IDENT frame(TLVVector{MakeTLV16(0x0017, 5), MakeTextTLV(0x0001, u"42")});
    EXPECT_EQ(frame.channel(), 1);
    EXPECT_EQ(ToBytes(frame.encode()), (Bytes{0x2A, 0x01, 0, 0, 0x00, 0x10, 0, 0, 0, 1,   0,
                                              0x17, 0,    2, 0, 5,    0,    1, 0, 2, '4', '2'}));
    const FLAP_CLI_IDENT fromList(TLVList{MakeTLV16(0x0017, 5)});
    EXPECT_EQ(fromList.items()->size(), 1u);
}

TEST(FlapEncode, GeneralFrameRoundTrips) {
    // The request has no body, so the frame length 0x0A is just the SNAC header. Reading the
    // encoded bytes back must give an equal SNAC, compared by value since it is another object.
    FLAP_GENERAL frame(make_t<SNAC_01_06_CLI_RATES_REQUEST>());
    frame.setSequence(0x1234);
    const t_ptr<charvector> bytes = frame.encode();
    EXPECT_EQ(ToBytes(bytes),
              (Bytes{0x2A, 0x02, 0x12, 0x34, 0x00, 0x0A, 0, 1, 0, 6, 0, 0, 0, 0, 0, 6}));
    int32_t position = 0;
    const t_ptr<FLAP> back = ExtractFLAP(*bytes, position);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sequence(), 0x1234);
    const t_ptr<SNAC> snac = FindSNAC(*back, SNAC_01_06_CLI_RATES_REQUEST::kIndex);
    ASSERT_NE(snac, nullptr);
    EXPECT_EQ(*snac, *FindSNAC(frame, SNAC_01_06_CLI_RATES_REQUEST::kIndex));
}

// An item that keeps its last encoding, to see that the frame wipes it after copying.
class WatchedItem : public ITEM {
public:
    WatchedItem() : ITEM(kItemKindTlv, 1) {}
    // Hands out the same buffer it keeps in last, so whatever the frame does to the encoding can
    // be seen afterwards.
    t_ptr<charvector> encode() const override {
        last = Buffer({0xAB, 0xCD, 0xEF});
        return last;
    }
    // Mutable because encode() is const and still has to record its result.
    mutable t_ptr<charvector> last;
};

// Puts an arbitrary item on a channel 2 frame through addItem, so the test need not go through a
// real SNAC or TLV.
class WatchedFrame : public FLAP {
public:
    explicit WatchedFrame(t_ptr<ITEM> item) : FLAP(2) { addItem(std::move(item)); }
};

TEST(FlapEncode, ZeroesEachItemEncodingAfterCopying) {
    const auto item = make_t<WatchedItem>();
    const WatchedFrame frame(item);
    // The frame's own bytes must be whole while the item's are zero, which holds only if the wipe
    // follows the copy. It also means that an item must not return from encode() a buffer whose
    // contents it still needs.
    EXPECT_EQ(ToBytes(frame.encode()), (Bytes{0x2A, 2, 0, 0, 0, 3, 0xAB, 0xCD, 0xEF}));
    ASSERT_NE(item->last, nullptr);
    EXPECT_EQ(ToBytes(item->last), (Bytes{0, 0, 0}));
}

TEST(FlapEncode, OversizedPayloadKeepsLengthAndBytesInStep) {
    // The payload would be 4 hello bytes, 4 + 65520 for the first TLV and 4 + 32 for the second:
    // 65564 bytes, 29 more than a two-byte length can say. It is cut at 65535 and the length field
    // reads FF FF. A length that disagreed with the bytes sent would make the receiver look for
    // the next frame in the wrong place.
    const FLAP_CLI_IDENT frame(
        TLVVector{MakeTLV(1, Buffer(Bytes(0xFFF0, 1))), MakeTLV(2, Buffer(Bytes(0x20, 2)))});
    const t_ptr<charvector> bytes = frame.encode();
    ASSERT_EQ(bytes->length(), 6 + 0xFFFF);
    EXPECT_EQ(bytes->bytes()[4], 0xFF);
    EXPECT_EQ(bytes->bytes()[5], 0xFF);
}

TEST(FlapLookups, FirstMatchInWireOrder) {
    // Two TLVs of type 5 stand in the frame, with values 1 and 2; the search must give the one
    // added first. Searches on a frame without items, or for the other kind of item, give null.
    const t_ptr<TLV> first = MakeTLV16(5, 1);
    const FLAP_CLI_IDENT frame(TLVVector{MakeTLV16(4, 0), first, MakeTLV16(5, 2)});
    EXPECT_EQ(FindTLV(frame, 5), first);
    EXPECT_EQ(FindTLV(frame, 6), nullptr);
    EXPECT_EQ(FindSNAC(frame, 1), nullptr) << "TLVs are not SNACs";
    const FLAP_CLI_EMPTY_LOGIN_ACK empty;
    EXPECT_EQ(FindTLV(empty, 5), nullptr);
    EXPECT_EQ(FindSNAC(empty, 3), nullptr);
    const FLAP_GENERAL general(make_t<SNAC_01_06_CLI_RATES_REQUEST>());
    EXPECT_EQ(FindTLV(general, 1), nullptr) << "a SNAC is not a TLV";
    EXPECT_EQ(FindSNACAs<SNAC_01_0E_CLI_REQ_SELFINFO>(general), nullptr);
}

// Claims the message index without being a message class.
class NotAMessage : public SNAC {
public:
    NotAMessage() : SNAC(SNAC_04_07_SRV_CLIENT_ICBM::kIndex) {}
};

// A class of the index that the frame search knows nothing about.
class LaterMessageClass : public SNAC_04_07_SRV_CLIENT_ICBM_CH1 {};

// A SNAC is handed out as a class only when it is one: found by its index, checked by its
// class, whether the class is the index's own, one its refine makes, or another subclass.
TEST(FlapLookups, FindsAClassOnlyInObjectsOfThatClass) {
    // The index alone is not enough: base and plain share one index, but only plain may come out
    // as the CH1 class. LaterMessageClass must be found under both of its parent classes, and
    // NotAMessage under none, since a cast trusting its index would treat it as an object it is
    // not.
    const FLAP_GENERAL base(make_t<SNAC_04_07_SRV_CLIENT_ICBM>());
    EXPECT_NE(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(base), nullptr);
    EXPECT_EQ(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH1>(base), nullptr);

    const FLAP_GENERAL plain(make_t<SNAC_04_07_SRV_CLIENT_ICBM_CH1>());
    EXPECT_NE(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(plain), nullptr);
    EXPECT_NE(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH1>(plain), nullptr);
    EXPECT_EQ(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH2>(plain), nullptr);

    const FLAP_GENERAL later(make_t<LaterMessageClass>());
    EXPECT_NE(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(later), nullptr);
    EXPECT_NE(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH1>(later), nullptr);
    EXPECT_EQ(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH4>(later), nullptr);

    const FLAP_GENERAL impostor(make_t<NotAMessage>());
    EXPECT_EQ(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(impostor), nullptr);
    EXPECT_EQ(FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH1>(impostor), nullptr);
    EXPECT_EQ(FindSNACAs<SNAC_04_0C_SRV_MSG_ACK>(impostor), nullptr);
}

// A handler that only reads the SNAC borrows it from the frame; one that keeps it counts it.
TEST(FlapLookups, LendsTheSnacUncountedOrHandsItOutCounted) {
    const FLAP_GENERAL frame(make_t<SNAC_04_07_SRV_CLIENT_ICBM_CH1>());
    // A bare pointer that is good only while the frame lives. Peeking leaves the count at 1;
    // FindSNACAs below returns the same object and raises it to 2, so that one can outlast the
    // frame.
    const auto* lent = PeekSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(frame);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->refCount(), 1) << "only the frame counts it";
    EXPECT_EQ(PeekSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH1>(frame), lent);
    EXPECT_EQ(PeekSNACAs<SNAC_04_07_SRV_CLIENT_ICBM_CH2>(frame), nullptr);
    EXPECT_EQ(PeekSNACAs<SNAC_04_0C_SRV_MSG_ACK>(frame), nullptr);

    const t_ptr<SNAC_04_07_SRV_CLIENT_ICBM> kept = FindSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(frame);
    EXPECT_EQ(kept.get(), lent);
    EXPECT_EQ(lent->refCount(), 2);

    const FLAP_GENERAL impostor(make_t<NotAMessage>());
    EXPECT_EQ(PeekSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(impostor), nullptr);
}

// Each thread fills its own vector, so the source of the serials is all they share. A serial given
// twice would shrink the set below 4000.
TEST(FlapSerial, EveryFrameGetsItsOwnSerialAcrossThreads) {
    constexpr int kPerThread = 2000;
    std::vector<uint32_t> a;
    std::vector<uint32_t> b;
    auto build = [](std::vector<uint32_t>& out) {
        for (int i = 0; i < kPerThread; ++i) {
            out.push_back(FLAP(2).serial());
        }
    };
    std::thread one(build, std::ref(a));
    std::thread two(build, std::ref(b));
    // Both joins must come before the vectors are read, and before the last frame is made, whose
    // serial has to be above all the others.
    one.join();
    two.join();
    std::set<uint32_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), 2u * kPerThread);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    const FLAP later(1);
    EXPECT_GT(later.serial(), *all.rbegin());
}

// Readers of two streams take serials a few at a time; no serial is given twice, and each
// reader's frames rise.
TEST(FlapSerial, StreamReadersShareNoSerial) {
    // An empty frame of six bytes, read again and again; only the serials differ between the
    // reads.
    const Bytes wire = {0x2A, 0x04, 0x00, 0x01, 0x00, 0x00};
    FrameSerials first(4);
    FrameSerials second(4);
    std::vector<uint32_t> firsts;
    std::vector<uint32_t> seconds;
    std::set<uint32_t> all;
    for (int i = 0; i < 10; ++i) {
        size_t position = 0;
        firsts.push_back(ExtractFLAP(std::span<const uint8_t>(wire), position, first)->serial());
        // The read before moved the position to 6, the end of the wire, where no frame would be
        // found.
        position = 0;
        seconds.push_back(ExtractFLAP(std::span<const uint8_t>(wire), position, second)->serial());
        // A frame made directly takes a serial between the two readers, so ten rounds of three
        // must give 30 different ones. Order is checked within each reader only, not between them.
        all.insert({firsts.back(), seconds.back(), FLAP(2).serial()});
    }
    EXPECT_EQ(all.size(), 30u);
    EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end()));
    EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
}

}  // namespace
}  // namespace vastren
