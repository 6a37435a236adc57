/*
 * Checks the message SNACs of family 0x04 byte by byte, both as the client builds them and as it
 * reads them back. The helpers at the top nest like the wire format: fragments or an extension
 * block go into a TLV, TLVs into a message body, and ReceiveMessage turns that body into a typed
 * SNAC. From there the tests call readMessage for text, sender and status, and
 * BuildAcknowledgement for the reply. Damaged input is expected to give a null pointer, an empty
 * text or an untyped SNAC, depending on how far it could be parsed.
 */
#include "protocol/family04.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "ext_wire.h"
#include "platform/random.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

using namespace ext_test;

// The number and the byte array below are the same cookie, most significant byte first, so they
// must change together. Eight different bytes make a wrong byte order show up in a comparison.
constexpr uint64_t kCookie = 0x0102030405060708;
const Bytes kCookieBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
// Copied into a Bytes so that it can be passed to Concat and used as a default argument next to
// the other wire pieces.
const Bytes kRelay(kCapabilityServerRelay.begin(), kCapabilityServerRelay.end());

// tlvs starts with fixedCount fixed user-info TLVs.
Bytes MessageBody(uint16_t channel, const Bytes& tlvs, uint16_t fixedCount = 0,
                  const std::string& uin = "12345") {
    // The UIN length takes one byte, and the two Be16 fields after the UIN are always present.
    // With the default five-digit UIN the fixed header is therefore 8 + 2 + 1 + 5 + 2 + 2 = 20
    // bytes, a figure the truncation test relies on.
    return Concat({kCookieBytes,
                   Be16(channel),
                   {static_cast<uint8_t>(uin.size())},
                   Ascii(uin),
                   Be16(0),
                   Be16(fixedCount),
                   tlvs});
}

// The announced length covers charset and subset as well as the text, hence the 4. For charset 0
// and "hi" the result is 01 01 00 06 00 00 00 00 68 69.
Bytes TextFragment(uint16_t charset, const Bytes& text) {
    return Concat(
        {{0x01, 0x01}, Be16(static_cast<uint16_t>(4 + text.size())), Be16(charset), Be16(0), text});
}

// The length here counts just the feature bytes, so an empty list gives 05 01 00 00, the form a
// channel 1 acknowledgement uses when there was nothing to echo.
Bytes FeatureFragment(const Bytes& features) {
    return Concat({{0x05, 0x01}, Be16(static_cast<uint16_t>(features.size())), features});
}

// The TLV 0x2711 value of an advanced message with the given text (NUL added) and,
// when trailer is set, colours and a capability text after it.
Bytes Extension(const Bytes& text, const Bytes* trailer = nullptr, uint8_t pluginByte = 0) {
    // The block is zero except for its first byte and the plugin byte at offset 7. A non-zero
    // plugin byte makes the message one that is neither read nor acknowledged.
    Bytes first(27, 0);
    first[0] = 0x08;
    first[2 + 5] = pluginByte;
    // Unlike the SNAC and TLV fields around it, this block is little-endian. Its two leading parts
    // carry their own lengths, so the text length lands at offset 2 + 27 + 2 + 14 + 6 = 51, which
    // later tests patch and slice by. Changing a size here means changing those sums too.
    Bytes ext = Concat({Le16(27),
                        first,
                        Le16(14),
                        Bytes(14, 0xEE),
                        {0x01, 0x00},
                        Le16(0),
                        Le16(1),
                        Le16(static_cast<uint16_t>(text.size() + 1)),
                        text,
                        {0x00}});
    // The identifier has a four-byte length and no NUL, while the text before it has a two-byte
    // length that counts its NUL.
    if (trailer) {
        ext = Concat({ext, Le32(0), Le32(0x00FFFFFF), Le32(static_cast<uint32_t>(trailer->size())),
                      *trailer});
    }
    return ext;
}

// Type, cookie and capability take 2 + 8 + 16 = 26 bytes before the first TLV. The result is the
// value of the message's TLV 0x0005, not a body of its own.
Bytes Rendezvous(const Bytes& extension, const Bytes& capability = kRelay) {
    return Concat(
        {Be16(0), kCookieBytes, capability, Tlv(0x000A, Be16(1)), Tlv(0x2711, extension)});
}

// Returns the common base type, so a test that depends on the channel has to cast to the channel's
// class or compare typeid.
t_ptr<SNAC_04_07_SRV_CLIENT_ICBM> ReceiveMessage(const Bytes& body) {
    return ReceiveAs<SNAC_04_07_SRV_CLIENT_ICBM>(0x04, 0x07, body);
}

// An empty derived fixture gives the tests their own suite name while keeping the setup of Cp1252,
// which the tests with 8-bit text share.
class MessageSend : public Cp1252 {};

TEST_F(MessageSend, BodiesMatchTheWireFormInBothForms) {
    struct Row {
        bool unicode;
        Bytes fragments;
    };
    // The TLV 0x0002 lengths add up from the fragments: 5 feature bytes and 10 text bytes give
    // 0x0F, while in the Unicode form 6 and 12 give 0x12. That form lists one more feature, 0x06,
    // and sets charset 2.
    const Row rows[] = {
        {false,
         {0x00, 0x02, 0x00, 0x0F, 0x05, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x06, 0x00, 0x00,
          0x00, 0x00, 0x68, 0x69}},
        {true, {0x00, 0x02, 0x00, 0x12, 0x05, 0x01, 0x00, 0x02, 0x01, 0x06, 0x01,
                0x01, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x68, 0x00, 0x69}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unicode ? "unicode" : "8-bit");
        const auto snac =
            SNAC_04_06_CLI_SEND_ICBM_CH1::Create(kCookie, u"12345", u"hi", row.unicode);
        ASSERT_TRUE(snac);
        const Bytes encoded = ToBytes(snac->encode());
        const Bytes header = {0x00, 0x04, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        // What is sent has no warning level or fixed TLV count after the UIN, unlike the received
        // form that MessageBody builds. It ends with two empty TLVs, 0x0003 and 0x0006.
        const Bytes expected = Concat({header,
                                       kCookieBytes,
                                       {0x00, 0x01, 0x05},
                                       Ascii("12345"),
                                       row.fragments,
                                       {0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00}});
        EXPECT_EQ(encoded, expected);
        EXPECT_EQ(snac->catalogueIndex(), 26);
    }
}

TEST_F(MessageSend, FrameCarriesTheBuiltBody) {
    const auto snac = SNAC_04_06_CLI_SEND_ICBM_CH1::Create(kCookie, u"7", u"x", false);
    const Bytes frame = ToBytes(make_t<FLAP_GENERAL>(snac)->encode());
    const Bytes snacBytes = ToBytes(snac->encode());
    // The FLAP header is 6 bytes and the SNAC must follow it unchanged. The SNAC is encoded once
    // inside the frame and once alone, so this also requires encoding to be repeatable.
    ASSERT_EQ(frame.size(), 6 + snacBytes.size());
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.end()), snacBytes);
}

TEST_F(MessageSend, RefusesWhatOneMessageCannotCarry) {
    // An 8-bit body is 46 bytes besides UIN and text, a UTF-16 one 47.
    const std::u16string uin = u"123";
    struct Row {
        bool unicode;
        size_t chars;
        bool built;
    };
    // Both accepted rows come to exactly 8000 bytes: 46 + 3 + 7951 in 8-bit form, and 47 + 3 + 2 *
    // 3975 in UTF-16. One more character gives 8001 or 8002, and Create must then return null
    // instead of shortening the text.
    const Row rows[] = {
        {false, 8000 - 46 - 3, true},
        {false, 8000 - 46 - 3 + 1, false},
        {true, (8000 - 47 - 3) / 2, true},
        {true, (8000 - 47 - 3) / 2 + 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chars);
        const auto snac = SNAC_04_06_CLI_SEND_ICBM_CH1::Create(
            kCookie, uin, std::u16string(row.chars, u'a'), row.unicode);
        EXPECT_EQ(static_cast<bool>(snac), row.built);
        if (snac) {
            EXPECT_LE(snac->encode()->length(), kMaxMessageSnacSize);
        }
    }
    // The UIN length is a single byte, so 255 characters is the longest that fits. At 256 the
    // length would wrap to 0, so Create has to refuse.
    EXPECT_FALSE(
        SNAC_04_06_CLI_SEND_ICBM_CH1::Create(kCookie, std::u16string(256, u'1'), u"hi", false));
    EXPECT_TRUE(
        SNAC_04_06_CLI_SEND_ICBM_CH1::Create(kCookie, std::u16string(255, u'1'), u"hi", false));
}

TEST(MessageCookie, ComesFromFourRandResults) {
    // Seeding twice with the same value replays the sequence, so the four results taken here are
    // the ones MakeMessageCookie consumes after the second SRand. Any other Rand call in between
    // would shift them.
    SRand(1234);
    const auto r1 = static_cast<uint64_t>(Rand());
    const auto r2 = static_cast<uint64_t>(Rand());
    const auto r3 = static_cast<uint64_t>(Rand());
    const auto r4 = static_cast<uint64_t>(Rand());
    SRand(1234);
    const uint64_t cookie = MakeMessageCookie();
    // The first two results form the low half and the last two the high half, each with its second
    // result shifted up by 16 bits. The comparison holds as long as such a sum fits in 32 bits.
    EXPECT_EQ(cookie & 0xFFFFFFFF, r1 + r2 * 65536);
    EXPECT_EQ(cookie >> 32, r3 + r4 * 65536);
    // The generator is not reseeded here, so the next cookie continues the sequence and must
    // differ.
    EXPECT_NE(MakeMessageCookie(), cookie);
}

TEST(IcbmParams, BodyAndRequestId) {
    // The arguments become the leading 00 01 and 00 00 00 0B of the body. The rest is constant:
    // 0x1F40 is 8000, followed by 999 twice and four zero bytes. The request id equals the
    // subtype, 2 here and 4 for the request without a body.
    const SNAC_04_02_CLI_SET_ICBM_PARAMS params(1, 0x0B);
    EXPECT_EQ(params.requestId(), 2u);
    EXPECT_EQ(ToBytes(params.body()), (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x1F, 0x40, 0x03,
                                             0xE7, 0x03, 0xE7, 0x00, 0x00, 0x00, 0x00}));
    const SNAC_04_04_CLI_ICBM_PARAM_REQ request;
    EXPECT_EQ(request.requestId(), 4u);
    EXPECT_TRUE(request.body()->empty());
}

TEST(Family04Catalogue, PairsAndDefaultForms) {
    EXPECT_EQ(CatalogueLookup(0x04, 0x02), 23);
    EXPECT_EQ(CatalogueLookup(0x04, 0x07), 27);
    EXPECT_EQ(CatalogueLookup(0x04, 0x14), 30);
    // Kinds the client only sends come back as unknown SNACs.
    const t_ptr<SNAC> sent = Receive(0x04, 0x06, Bytes(20, 0));
    // The SNAC still arrives, but with index 0 instead of the 26 that a built one reports.
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->catalogueIndex(), 0);
    // An empty body must still give the typed SNAC, so a cast to the type says nothing about
    // whether its fields were present.
    EXPECT_TRUE(ReceiveAs<SNAC_04_0C_SRV_MSG_ACK>(0x04, 0x0C, {}));
    EXPECT_TRUE(ReceiveAs<SNAC_04_05_SRV_ICBM_PARAMS>(0x04, 0x05, {}));
}

class ReceivedMessage : public Cp1252 {};

TEST_F(ReceivedMessage, RefinesByChannel) {
    EXPECT_TRUE(t_ptr_cast<SNAC_04_07_SRV_CLIENT_ICBM_CH1>(ReceiveMessage(MessageBody(1, {}))));
    EXPECT_TRUE(t_ptr_cast<SNAC_04_07_SRV_CLIENT_ICBM_CH2>(ReceiveMessage(MessageBody(2, {}))));
    EXPECT_TRUE(t_ptr_cast<SNAC_04_07_SRV_CLIENT_ICBM_CH4>(ReceiveMessage(MessageBody(4, {}))));
    // Channel 3 has no class of its own, and nine bytes end in the middle of the channel field.
    // Both must stay the base class, which is why typeid is compared: a cast to the base would
    // also succeed for a derived type.
    for (const Bytes& body : {MessageBody(3, {}), Bytes(9, 0)}) {
        const auto snac = ReceiveMessage(body);
        ASSERT_TRUE(snac);
        EXPECT_EQ(typeid(*snac), typeid(SNAC_04_07_SRV_CLIENT_ICBM));
        EXPECT_FALSE(snac->readMessage());
        EXPECT_FALSE(BuildAcknowledgement(*snac));
    }
}

TEST_F(ReceivedMessage, ChannelOneTexts) {
    struct Row {
        const char* name;
        Bytes fragments;
        std::u16string text;
    };
    // Charset 2 is read as UTF-16 and the 8-bit ones through the code page, and either text stops
    // at its first NUL. That is why the same four bytes give "AB" with charset 2 and nothing with
    // charset 0. An odd last byte is dropped. A fragment too short for charset and subset gives no
    // text, and one longer than the remaining data ends the scan but keeps what was found before.
    const Row rows[] = {
        {"utf-16", TextFragment(2, {0x00, 0x41, 0x00, 0x42}), u"AB"},
        {"8-bit starting with NUL", TextFragment(0, {0x00, 0x41, 0x00, 0x42}), u""},
        {"8-bit", TextFragment(0, Ascii("hi")), u"hi"},
        {"code page 1252", TextFragment(3, {0xE9}), u"\u00E9"},
        {"utf-16 cut at NUL", TextFragment(2, {0x00, 0x41, 0x00, 0x00, 0x00, 0x42}), u"A"},
        {"utf-16 with an odd byte over", TextFragment(2, {0x00, 0x41, 0x04, 0x16, 0x00}),
         u"A\u0416"},
        {"utf-16 empty", TextFragment(2, {}), u""},
        {"8-bit empty", TextFragment(0, {}), u""},
        {"last text wins", Concat({TextFragment(0, Ascii("one")), TextFragment(0, Ascii("two"))}),
         u"two"},
        {"other fragments skipped",
         Concat({FeatureFragment({0x01}),
                 {0x07, 0x01, 0x00, 0x01, 0xAA},
                 TextFragment(0, Ascii("x"))}),
         u"x"},
        {"text fragment without subset", {0x01, 0x01, 0x00, 0x03, 0x00, 0x00, 0x41}, u""},
        {"cut fragment keeps earlier ones",
         Concat({TextFragment(0, Ascii("ok")), {0x01, 0x01, 0x00, 0x09, 0x00}}), u"ok"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto snac = ReceiveMessage(MessageBody(1, Tlv(0x0002, row.fragments)));
        ASSERT_TRUE(snac);
        const t_ptr<ICQMessage> message = snac->readMessage();
        // A message must come back even where the text is empty; null is kept for messages that
        // cannot be read at all.
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text, row.text);
        EXPECT_EQ(message->senderUin, u"12345");
        EXPECT_FALSE(message->checkRecipient);
    }
}

TEST_F(ReceivedMessage, StatusComesFromTlvSix) {
    struct Row {
        Bytes tlvs;
        bool hasStatus;
        uint16_t status;
    };
    // The status is the low 16 bits of a four-byte value, so 00 01 00 11 gives 0x11. A two-byte
    // value is too short and counts as no status, not as status 0.
    const Row rows[] = {
        {Tlv(0x0006, {0x00, 0x01, 0x00, 0x11}), true, 0x11},
        {Tlv(0x0006, {0x00, 0x01}), false, 0},
        {{}, false, 0},
    };
    for (const Row& row : rows) {
        for (const uint16_t channel : {1, 4}) {
            // The TLV has to be counted as fixed user info, otherwise it would belong to the
            // message and its status would be ignored.
            const auto message =
                ReceiveMessage(MessageBody(channel, row.tlvs, row.tlvs.empty() ? 0 : 1))
                    ->readMessage();
            ASSERT_TRUE(message);
            EXPECT_EQ(message->hasStatus, row.hasStatus);
            EXPECT_EQ(message->senderStatus, row.status);
            EXPECT_EQ(message->text, u"");
        }
    }
}

// The sender's fixed TLVs and the message's own share types: the count announced says where
// one ends, and a fixed TLV that does not fit ends them early.
TEST_F(ReceivedMessage, FixedTlvsEndWhereCountedAndOnlyTheyGiveTheStatus) {
    const Bytes text = Tlv(0x0002, TextFragment(0, Ascii("hi")));
    const Bytes status = Tlv(0x0006, {0x00, 0x01, 0x00, 0x11});
    struct Row {
        const char* name;
        Bytes tlvs;
        uint16_t fixedCount;
        bool hasStatus;
        uint16_t status;
        std::u16string text;
    };
    // With a count of 5 and two TLVs present, the text TLV is consumed as user info, so the
    // message has a status but no text. In the last row the first TLV claims 0x40 bytes where 15
    // remain, so neither status nor text can be found after it.
    const Row rows[] = {
        {"status among the fixed", Concat({Tlv(0x0001, {0x00, 0x50}), status, text}), 2, true, 0x11,
         u"hi"},
        {"first status wins", Concat({status, Tlv(0x0006, {0x00, 0x01, 0x00, 0x22}), text}), 2,
         true, 0x11, u"hi"},
        {"the message's own 0x0006 is no status", Concat({text, status}), 0, false, 0, u"hi"},
        {"count over what is there", Concat({status, text}), 5, true, 0x11, u""},
        {"overlong fixed TLV ends them", Concat({{0x00, 0x06, 0x00, 0x40, 0x00}, text}), 1, false,
         0, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto message =
            ReceiveMessage(MessageBody(1, row.tlvs, row.fixedCount))->readMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->hasStatus, row.hasStatus);
        EXPECT_EQ(message->senderStatus, row.status);
        EXPECT_EQ(message->text, row.text);
    }
}

TEST_F(ReceivedMessage, ChannelOneAcknowledgementEchoesFeaturesAndCharset) {
    const Bytes fragments = Concat({FeatureFragment({0x01, 0x06}), TextFragment(2, {0x00, 0x41})});
    const auto snac = ReceiveMessage(MessageBody(1, Tlv(0x0002, fragments)));
    const auto ack = BuildAcknowledgement(*snac);
    ASSERT_TRUE(t_ptr_cast<SNAC_04_0B_CLI_ICBM_SEND_ACK_CH1>(ack));
    EXPECT_EQ(ack->catalogueIndex(), 28);
    EXPECT_EQ(ack->requestId(), 0u);
    // The reply repeats cookie, channel and UIN, then the reason code 00 03. The feature fragment
    // comes back whole, but of the text fragment just charset and subset remain, so its length is
    // 4.
    EXPECT_EQ(ToBytes(ack->body()), Concat({kCookieBytes,
                                            {0x00, 0x01, 0x05},
                                            Ascii("12345"),
                                            {0x00, 0x03},
                                            {0x05, 0x01, 0x00, 0x02, 0x01, 0x06},
                                            {0x01, 0x01, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00}}));

    // Without TLV 0x0002 there is nothing to echo, yet both fragments must still be present, with
    // an empty feature list and charset 0.
    const auto bare = BuildAcknowledgement(*ReceiveMessage(MessageBody(1, {})));
    ASSERT_TRUE(bare);
    EXPECT_EQ(ToBytes(bare->body()), Concat({kCookieBytes,
                                             {0x00, 0x01, 0x05},
                                             Ascii("12345"),
                                             {0x00, 0x03},
                                             {0x05, 0x01, 0x00, 0x00},
                                             {0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}}));
}

TEST_F(ReceivedMessage, ChannelTwoDecodesByCapabilityText) {
    const Bytes utf8Text = {0xC3, 0xA9};  // U+00E9 in UTF-8
    const Bytes upper = Ascii("{0946134E-4C7F-11D1-8222-444553540000}");
    const Bytes lower = Ascii("{0946134e-4c7f-11d1-8222-444553540000}");
    const Bytes relay = Ascii("{09461349-4C7F-11D1-8222-444553540000}");
    const Bytes unbraced = Ascii("0946134E-4C7F-11D1-8222-444553540000");
    struct Row {
        const char* name;
        Bytes extension;
        std::u16string text;
    };
    // The bytes C3 A9 are one character in UTF-8 and two in code page 1252, so the result shows
    // which decoder ran. UTF-8 needs the braced identifier in either letter case; with another or
    // none, the text falls back to the code page.
    const Row rows[] = {
        {"utf-8 identifier", Extension(utf8Text, &upper), u"\u00E9"},
        {"lower-case identifier", Extension(utf8Text, &lower), u"\u00E9"},
        {"no trailing text", Extension(utf8Text), u"\u00C3\u00A9"},
        {"other identifier", Extension(utf8Text, &relay), u"\u00C3\u00A9"},
        {"not braced", Extension(utf8Text, &unbraced), u"\u00C3\u00A9"},
        {"empty text", Extension({}), u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto message =
            ReceiveMessage(MessageBody(2, Tlv(0x0005, Rendezvous(row.extension))))->readMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text, row.text);
    }
}

TEST_F(ReceivedMessage, ChannelTwoEdgeLengths) {
    // Text length 0: no NUL at all.
    Bytes zero = Extension({});
    // Offset 51 is the low byte of the text length, which Extension set to 1 for the NUL. Clearing
    // it and dropping the NUL leaves a consistent block whose text length is 0.
    zero[2 + 27 + 2 + 14 + 6] = 0;
    zero.pop_back();
    // A capability text longer than what follows counts as absent.
    const Bytes utf8Id = Ascii("{0946134E-4C7F-11D1-8222-444553540000}");
    // The identifier announces 38 bytes and 37 remain. The message must survive, but it decodes as
    // if there were no identifier.
    Bytes cutTrailer = Extension({0xC3, 0xA9}, &utf8Id);
    cutTrailer.pop_back();
    // A text longer than the value leaves the message empty.
    Bytes cutText = Extension(Ascii("hello"));
    // The length still says 6, for "hello" and its NUL, while three bytes are left. The partial
    // text must not be returned.
    cutText.resize(cutText.size() - 3);
    struct Row {
        const char* name;
        Bytes extension;
        std::u16string text;
    };
    const Row rows[] = {
        {"length 0", zero, u""},
        {"cut capability text", cutTrailer, u"\u00C3\u00A9"},
        {"cut text", cutText, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto message =
            ReceiveMessage(MessageBody(2, Tlv(0x0005, Rendezvous(row.extension))))->readMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text, row.text);
    }
}

TEST_F(ReceivedMessage, ChannelTwoOnlyThroughTheServerRelayWithoutPlugin) {
    const Bytes other(16, 0x55);
    // In order: no TLV 0x0005, a foreign capability, a plugin byte set, and a value of 20 bytes
    // that ends inside the capability. Reading and acknowledging must agree, so that no reply goes
    // out for a message that was not read.
    const Bytes cases[] = {
        MessageBody(2, {}),
        MessageBody(2, Tlv(0x0005, Rendezvous(Extension(Ascii("hi")), other))),
        MessageBody(2, Tlv(0x0005, Rendezvous(Extension(Ascii("hi"), nullptr, 0x01)))),
        MessageBody(2, Tlv(0x0005, Bytes(20, 0))),
    };
    for (const Bytes& body : cases) {
        const auto snac = ReceiveMessage(body);
        ASSERT_TRUE(snac);
        EXPECT_FALSE(snac->readMessage());
        EXPECT_FALSE(BuildAcknowledgement(*snac));
    }
}

TEST_F(ReceivedMessage, ChannelTwoAcknowledgementEmptiesTheText) {
    const Bytes trailer = Ascii("{0946134E-4C7F-11D1-8222-444553540000}");
    const Bytes extension = Extension(Ascii("hello"), &trailer);
    const auto snac = ReceiveMessage(MessageBody(2, Tlv(0x0005, Rendezvous(extension))));
    const auto ack = BuildAcknowledgement(*snac);
    ASSERT_TRUE(t_ptr_cast<SNAC_04_0B_CLI_ICBM_SEND_ACK_CH2>(ack));
    const Bytes head = Concat({kCookieBytes, {0x00, 0x02, 0x05}, Ascii("12345"), {0x00, 0x03}});
    const Bytes body = ToBytes(ack->body());
    ASSERT_GE(body.size(), head.size());
    EXPECT_EQ(Bytes(body.begin(), body.begin() + head.size()), head);
    const Bytes copy(body.begin() + head.size(), body.end());
    // The six bytes of "hello" and its NUL shrink to a single NUL, so the copy is 5 bytes shorter.
    EXPECT_EQ(copy.size(), extension.size() - 5);
    const size_t prefix = 2 + 27 + 2 + 14 + 6;
    // The text begins after its two-byte length at 51 and ends at 51 + 2 + 6 = 59. Everything from
    // there on, colours and identifier included, must be echoed unchanged.
    const size_t textEnd = prefix + 2 + 6;
    EXPECT_EQ(copy, Concat({Bytes(extension.begin(), extension.begin() + prefix),
                            {0x01, 0x00, 0x00},
                            Bytes(extension.begin() + textEnd, extension.end())}));

    // A text cut short leaves nothing after it to echo.
    Bytes cut = Extension(Ascii("hello"));
    // Four of the six announced bytes remain, so the end of the text lies beyond the value. The
    // reply still gets the empty text 01 00 00 after the intact prefix.
    cut.resize(cut.size() - 2);
    const auto cutAck =
        BuildAcknowledgement(*ReceiveMessage(MessageBody(2, Tlv(0x0005, Rendezvous(cut)))));
    ASSERT_TRUE(cutAck);
    EXPECT_EQ(ToBytes(cutAck->body()),
              Concat({head, Bytes(cut.begin(), cut.begin() + prefix), {0x01, 0x00, 0x00}}));

    // Without TLV 0x2711 the body ends after the reason code.
    const Bytes bare = Concat({Be16(0), kCookieBytes, kRelay});
    const auto plain = BuildAcknowledgement(*ReceiveMessage(MessageBody(2, Tlv(0x0005, bare))));
    ASSERT_TRUE(plain);
    EXPECT_EQ(ToBytes(plain->body()), head);
}

// What a message reads lazily comes from bytes the SNAC itself holds: the frame, its
// payload and the receive buffer may all be gone by then.
TEST_F(ReceivedMessage, ReadsAfterItsFrameAndBufferAreGone) {
    const Bytes extension = Extension(Ascii("late"));
    const Bytes snacBytes = Concat({Be16(0x04), Be16(0x07), Be16(0), Be16(0), Be16(0),
                                    MessageBody(2, Tlv(0x0005, Rendezvous(extension)))});
    // The buffer lives on the heap so that it can be freed in the middle of the test. The frame
    // header is the marker 0x2A, channel 2, sequence number 1 and the payload length.
    auto wire = std::make_unique<Bytes>(Concat(
        {{0x2A, 0x02, 0x00, 0x01}, Be16(static_cast<uint16_t>(snacBytes.size())), snacBytes}));
    size_t position = 0;
    t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(*wire), position);
    ASSERT_TRUE(frame);
    const auto snac = t_ptr_cast<SNAC_04_07_SRV_CLIENT_ICBM_CH2>(frame->items()->front());
    ASSERT_TRUE(snac);
    // The SNAC pointer was taken before this and keeps its object alive. readMessage is first
    // called after both resets, so no result from an earlier read can hide a dangling view.
    frame.reset();
    wire.reset();
    const t_ptr<ICQMessage> message = snac->readMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, u"late");
    EXPECT_EQ(message->senderUin, u"12345");
    EXPECT_EQ(Bytes(snac->extension().begin(), snac->extension().end()), extension);
    EXPECT_TRUE(BuildAcknowledgement(*snac));
}

TEST_F(ReceivedMessage, ChannelFourTexts) {
    // The channel 4 value is little-endian: a four-byte sender number, two type bytes, then a text
    // length that counts the NUL.
    const auto value = [](const Bytes& text, uint16_t n) {
        return Tlv(0x0005, Concat({Le32(12345), {0x01, 0x00}, Le16(n), text}));
    };
    struct Row {
        const char* name;
        Bytes tlvs;
        std::u16string text;
    };
    // A damaged or absent value leaves the text empty but still gives a message, unlike channel 2,
    // where a missing TLV 0x0005 gives none. Channel 4 is not acknowledged in any of these cases.
    const Row rows[] = {
        {"text", value(Concat({Ascii("hey"), {0}}), 4), u"hey"},
        {"length 0", value({}, 0), u""},
        {"cut text", value(Ascii("he"), 4), u""},
        {"no TLV 5", {}, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto snac = ReceiveMessage(MessageBody(4, row.tlvs));
        const auto message = snac->readMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text, row.text);
        EXPECT_FALSE(BuildAcknowledgement(*snac));
    }
}

TEST_F(ReceivedMessage, FixedUserInfoTlvsDoNotHideTheMessage) {
    // Types the message TLVs also use, among the sender's fixed user-info TLVs.
    const Bytes fixed =
        Concat({Tlv(0x0002, Be16(7)), Tlv(0x0005, Be16(7)), Tlv(0x0006, {0x00, 0x01, 0x00, 0x11})});
    struct Row {
        uint16_t channel;
        Bytes tlvs;
        std::u16string text;
    };
    const Row rows[] = {
        {1, Tlv(0x0002, TextFragment(0, Ascii("one"))), u"one"},
        {2, Tlv(0x0005, Rendezvous(Extension(Ascii("two")))), u"two"},
        {4, Tlv(0x0005, Concat({Le32(12345), {0x01, 0x00}, Le16(5), Ascii("four"), {0}})), u"four"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        const auto message =
            ReceiveMessage(MessageBody(row.channel, Concat({fixed, row.tlvs}), 3))->readMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text, row.text);
        EXPECT_TRUE(message->hasStatus);
        EXPECT_EQ(message->senderStatus, 0x11);
    }
}

TEST_F(ReceivedMessage, EveryCutOfAMessageIsReadSafely) {
    const Bytes trailer = Ascii("{0946134E-4C7F-11D1-8222-444553540000}");
    const Bytes full[] = {
        MessageBody(
            1,
            Concat({Tlv(0x0006, {0, 0, 0, 1}),
                    Tlv(0x0002, Concat({FeatureFragment({1}), TextFragment(0, Ascii("hi"))}))}),
            1),
        MessageBody(2, Tlv(0x0005, Rendezvous(Extension(Ascii("hello"), &trailer)))),
        MessageBody(4, Tlv(0x0005, Concat({Le32(1), {1, 0}, Le16(3), Ascii("ab"), {0}}))),
    };
    // Each message is cut at every length from empty to complete, so every length field is at some
    // point larger than the data behind it. A SNAC must always result, and neither call may read
    // past the end.
    for (const Bytes& body : full) {
        for (size_t n = 0; n <= body.size(); ++n) {
            const auto snac = ReceiveMessage(Bytes(body.begin(), body.begin() + n));
            ASSERT_TRUE(snac);
            const auto message = snac->readMessage();
            // The sender is known once the fixed header is whole.
            if (n < 8 + 2 + 1 + 5 + 4) {
                EXPECT_FALSE(message) << n;
            }
            BuildAcknowledgement(*snac);
        }
    }
}

TEST(ServerAck, CookieIsTheFirstEightBytes) {
    const auto ack = ReceiveAs<SNAC_04_0C_SRV_MSG_ACK>(
        0x04, 0x0C, Concat({kCookieBytes, {0x00, 0x01, 0x01, 0x31}}));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->cookie(), kCookie);
    // Seven bytes are one short, so the cookie must be absent rather than a number made from part
    // of it.
    const auto cut = ReceiveAs<SNAC_04_0C_SRV_MSG_ACK>(0x04, 0x0C, Bytes(7, 1));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->cookie());
}

class Typing : public Cp1252 {};

TEST_F(Typing, SentNoticeAndReadingBack) {
    const SNAC_04_14_TYPING_NOTIFICATION sent(u"12345", kTypingBegun);
    EXPECT_EQ(sent.requestId(), 0u);
    // The notice is sent with a zero cookie and channel 1, and its state follows the UIN directly.
    EXPECT_EQ(ToBytes(sent.body()),
              Concat({Bytes(8, 0), {0x00, 0x01, 0x05}, Ascii("12345"), {0x00, 0x02}}));

    struct Row {
        Bytes body;
        std::u16string uin;
        uint16_t state;
    };
    // The first row reads back what was just sent. State 7 passes through unchanged, so the reader
    // does not limit the range. In the third row the UIN announces five characters and has two,
    // and then both fields stay at their defaults instead of holding a partial UIN.
    const Row rows[] = {
        {ToBytes(sent.body()), u"12345", 2},
        {Concat({kCookieBytes, {0x00, 0x01, 0x02}, Ascii("77"), {0x00, 0x07}}), u"77", 7},
        {Concat({kCookieBytes, {0x00, 0x01, 0x05}, Ascii("12")}), u"", 0},
        {{}, u"", 0},
    };
    for (const Row& row : rows) {
        const auto notice = ReceiveAs<SNAC_04_14_TYPING_NOTIFICATION>(0x04, 0x14, row.body);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->uin(), row.uin);
        EXPECT_EQ(notice->state(), row.state);
    }
}

TEST(BracedGuid, ParsesOnlyTheBracedForm) {
    const Capability utf8 = kCapabilityUtf8Messages;
    struct Row {
        std::u16string text;
        std::optional<Capability> expected;
    };
    // The accepted form is 38 characters long, with hex digits in either case. The rejected rows
    // each break one rule: braces, length one under or over, a dash replaced by a plus, a digit
    // that is not hex. The one with a missing dash has an extra digit at the end, so its length is
    // still 38 and just the dash positions give it away.
    const Row rows[] = {
        {u"{0946134E-4C7F-11D1-8222-444553540000}", utf8},
        {u"{0946134e-4c7f-11d1-8222-444553540000}", utf8},
        {u"0946134E-4C7F-11D1-8222-444553540000", std::nullopt},
        {u"{0946134E-4C7F-11D1-8222-44455354000}", std::nullopt},
        {u"{0946134E-4C7F-11D1-8222-4445535400000}", std::nullopt},
        {u"{0946134E-4C7F-11D1+8222-444553540000}", std::nullopt},
        {u"{0946134G-4C7F-11D1-8222-444553540000}", std::nullopt},
        {u"{0946134E4C7F-11D1-8222-4445535400000}", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseBracedGuid(row.text), row.expected);
    }
}

}  // namespace
}  // namespace vastren
