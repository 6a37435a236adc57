/*
 * Walks the login handler through the two connections of a log-in by feeding it frames and events
 * and reading what it posts to a fake engine. On the login connection a hello is answered with the
 * identification, and the reply brings the BOS address and a cookie. Once the acknowledgement with
 * the right serial is written, that connection is closed and the BOS one opened. There the cookie
 * answers the hello, and families, versions and rates follow until SHStartup takes the handler's
 * place. Further tests cover refusals, lost connections and the MD5 variant, which sends a hash
 * instead of the password.
 */
#include "session/sh_login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "config/config.h"
#include "config/password_protection.h"
#include "protocol/family01.h"
#include "session/sh_startup.h"
#include "session_fixture.h"

namespace vastren::testing {
namespace {

class SHLoginTest : public ::testing::Test {
protected:
    SHLoginTest() {
        home.SetAccount(u"123", u"pass");
        auto handler = std::make_unique<SHLogin>(&engine);
        login = handler.get();
        // The engine owns the handler from here on and the fixture keeps a plain pointer. Some
        // tests call it after it has left the chain, so the fake engine must keep a removed
        // handler alive.
        engine.AdoptHandler(std::move(handler));
    }

    void Login(t_ptr<FLAP> frame) { login->Handle(make_t<EventInputFLAPLogin>(std::move(frame))); }
    void BOS(t_ptr<FLAP> frame) { login->Handle(make_t<EventInputFLAPBOS>(std::move(frame))); }
    // In the plain login the server's reply arrives on the sign-off channel; the MD5 login gets
    // the same TLVs in a SNAC.
    void Reply(const Bytes& tlvs) { Login(Received(kChannelSignOff, tlvs)); }
    void GoodReply(const std::string& address = "10.0.0.1:5190") {
        Reply(Concat({Tlv(0x0001, Ascii("123")), Tlv(0x0005, Ascii(address)),
                      Tlv(0x0006, Hex("c0 ff ee 01"))}));
    }
    // Takes the serial of the newest login frame, which is the acknowledgement as long as nothing
    // was sent after it. With no frame at all it gives -1.
    int32_t AckSerial() const {
        const auto frames = engine.OutputFrames(EventOutputFLAPLogin::kType);
        return frames.empty() ? -1 : static_cast<int32_t>(frames.back()->serial());
    }

    SessionHome home;
    SessionFakeEngine engine;
    SHLogin* login = nullptr;
};

TEST_F(SHLoginTest, HelloIsAnsweredWithTheIdentificationTlvsInOrder) {
    Login(Hello());

    const auto frames = engine.OutputFrames(EventOutputFLAPLogin::kType);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->channel(), kChannelLogin);
    // The password travels XOR-ed with the protocol's fixed roasting table.
    const Bytes roasted = {0x70 ^ 0xF3, 0x61 ^ 0x26, 0x73 ^ 0x81, 0x73 ^ 0xC4};
    const Bytes expected = Concat({
        Hex("00 00 00 01"),
        Hex("00 01 00 03 31 32 33"),
        Tlv(0x0002, roasted),
        Tlv(0x0003, Ascii("ICQ Inc. - Product of ICQ (TM).2003b.5.56.1.3916.85")),
        Hex("00 16 00 02 01 0a"),
        Hex("00 17 00 02 00 05"),
        Hex("00 18 00 02 00 25"),
        Hex("00 19 00 02 00 01"),
        Hex("00 1a 00 02 0e 90"),
        Hex("00 14 00 04 00 00 00 55"),
        Hex("00 0f 00 02 65 6e"),
        Hex("00 0e 00 02 75 73"),
    });
    EXPECT_EQ(HexBytes(Payload(*frames[0])), HexBytes(expected));
}

// Empty values keep their TLVs with length zero, so the first 12 bytes are the four of the version
// and four each for types 1 and 2.
TEST_F(SHLoginTest, MissingAccountIsSentAsEmptyValues) {
    const auto frame = MakeIdentFrame(u"", u"");
    const Bytes payload = Payload(*frame);
    ASSERT_GE(payload.size(), 12u);
    EXPECT_EQ(HexBytes(Bytes(payload.begin(), payload.begin() + 12)),
              HexBytes(Hex("00 00 00 01 00 01 00 00 00 02 00 00")));
}

// Each frame misses the hello in one respect: a wrong value, a byte too many, a byte too few, or
// the right bytes on another channel.
TEST_F(SHLoginTest, OnlyTheExactHelloStartsTheIdentification) {
    Login(Received(kChannelLogin, Hex("00 00 00 02")));
    Login(Received(kChannelLogin, Hex("00 00 00 01 00")));
    Login(Received(kChannelLogin, Hex("00 00 00")));
    Login(Received(kChannelSnac, Hex("00 00 00 01")));
    Login(Received(3, Hex("00 00 00 01")));
    EXPECT_TRUE(engine.posted.empty());
}

struct AddressCase {
    std::string text;
    std::string host;
    int32_t port;
};

class SplitBOSAddressTest : public ::testing::TestWithParam<AddressCase> {};

// The port may have leading white space and a sign, ends at the first character that is no digit
// and stops at the limits of 32 bits. So " \t+12x" gives 12. Text without a colon serves as both
// host and port, which is why "5190" yields 5190 twice and "host" yields port 0.
TEST_P(SplitBOSAddressTest, SplitsAtTheLastColonAndReadsThePortLikeStrtol) {
    const BOSAddress address = SplitBOSAddress(GetParam().text);
    EXPECT_EQ(address.host, GetParam().host);
    EXPECT_EQ(address.port, GetParam().port);
}

// The smallest port is written as a subtraction because 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SplitBOSAddressTest,
    ::testing::Values(AddressCase{"10.0.0.1:5190", "10.0.0.1", 5190},
                      AddressCase{"a:b:443", "a:b", 443}, AddressCase{"host", "host", 0},
                      AddressCase{"5190", "5190", 5190}, AddressCase{"h: \t+12x", "h", 12},
                      AddressCase{"h:-1", "h", -1}, AddressCase{"h:", "h", 0},
                      AddressCase{":80", "", 80},
                      AddressCase{"h:99999999999999999999", "h", 2147483647},
                      AddressCase{"h:-99999999999999999999", "h", -2147483647 - 1}));

TEST_F(SHLoginTest, ReplyKeepsBOSAddressAndCookieAndSendsTheEmptyAck) {
    GoodReply("bos.example:5191");

    EXPECT_EQ(login->bosHost(), "bos.example");
    EXPECT_EQ(login->bosPort(), 5191);
    ASSERT_TRUE(login->bosCookie());
    EXPECT_EQ(HexBytes({login->bosCookie()->bytes(), 4}), "c0 ff ee 01");
    const auto frames = engine.OutputFrames(EventOutputFLAPLogin::kType);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->channel(), kChannelLogin);
    EXPECT_TRUE(Payload(*frames[0]).empty());
    // The reply alone must not connect; the handler waits until the acknowledgement has been
    // written.
    EXPECT_EQ(engine.connectBOSCalls.size(), 0u);
}

TEST_F(SHLoginTest, AddressTextEndsAtItsFirstZeroByte) {
    // The text must be cut before it is split: otherwise the last colon would be the one in the
    // junk, and the port would be 1.
    Reply(Concat(
        {Tlv(0x0005, Concat({Ascii("h:5190"), {0}, Ascii("junk:1")})), Tlv(0x0006, Hex("01"))}));
    EXPECT_EQ(login->bosHost(), "h");
    EXPECT_EQ(login->bosPort(), 5190);
}

TEST_F(SHLoginTest, OnlyTheAckSerialHandsOverToTheBOSServer) {
    engine.loginOpen = true;
    Login(Hello());
    // Read before the reply comes in, while the identification is the one frame sent.
    const auto identSerial =
        static_cast<int32_t>(engine.OutputFrames(EventOutputFLAPLogin::kType)[0]->serial());
    GoodReply("10.0.0.1:70000");

    // The identification's serial arrives after the address is known, so only the comparison of
    // serials keeps the handler from moving on too early.
    login->Handle(make_t<EventFLAPSentLogin>(identSerial));
    EXPECT_EQ(engine.closeLoginCalls, 0);
    EXPECT_TRUE(engine.connectBOSCalls.empty());

    login->Handle(make_t<EventFLAPSentLogin>(AckSerial()));
    EXPECT_EQ(engine.closeLoginCalls, 1);
    ASSERT_EQ(engine.connectBOSCalls.size(), 1u);
    EXPECT_EQ(engine.connectBOSCalls[0].first, "10.0.0.1");
    // The parsed port is kept as a 32-bit number and cut to 16 bits when connecting: 70000 becomes
    // 4464.
    EXPECT_EQ(engine.connectBOSCalls[0].second, 70000 & 0xFFFF);

    // Our own close stays quiet, and a repeat of the serial does not connect twice.
    login->Handle(make_t<EventDisconnectedLogin>(1));
    login->Handle(make_t<EventFLAPSentLogin>(AckSerial()));
    EXPECT_TRUE(engine.InChain(login));
    EXPECT_EQ(engine.connectBOSCalls.size(), 1u);
}

// A connection attempt that fails at once brings no later event to wait for, so the handler has to
// leave the chain in the same call.
TEST_F(SHLoginTest, BOSServerThatCannotBeReachedEndsTheHandler) {
    engine.connectBOSResult = false;
    GoodReply("no.such.host:5190");
    login->Handle(make_t<EventFLAPSentLogin>(AckSerial()));
    EXPECT_EQ(engine.connectBOSCalls.size(), 1u);
    EXPECT_FALSE(engine.InChain(login));
}

// No acknowledgement exists yet, so no serial may match, not even 0 or -1, the values an unset
// serial would be likely to hold.
TEST_F(SHLoginTest, FrameSentBeforeAnyAckMatchesNothing) {
    login->Handle(make_t<EventFLAPSentLogin>(0));
    login->Handle(make_t<EventFLAPSentLogin>(-1));
    EXPECT_EQ(engine.closeLoginCalls, 0);
    EXPECT_TRUE(engine.connectBOSCalls.empty());
}

class SHLoginRefusalTest : public SHLoginTest, public ::testing::WithParamInterface<Bytes> {};

// Moving on needs both the address and the cookie. A refusal sets the desired status to offline
// and posts two events, but leaves the handler in the chain.
TEST_P(SHLoginRefusalTest, ReplyWithoutAddressOrCookieIsARefusal) {
    engine.desiredStatus = kStatusAway;
    Reply(GetParam());

    EXPECT_EQ(engine.desiredStatus, kStatusOffline);
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{3, 32}));
    EXPECT_TRUE(engine.InChain(login));
    EXPECT_TRUE(engine.connectBOSCalls.empty());
}

// In turn: an address alone, a cookie alone, an error code, nothing, and a cut TLV. The last
// announces 16 bytes (00 10) but holds one, so it counts as missing and not as a one-letter
// address.
INSTANTIATE_TEST_SUITE_P(Replies, SHLoginRefusalTest,
                         ::testing::Values(Tlv(0x0005, Ascii("h:1")), Tlv(0x0006, Hex("01")),
                                           Concat({Tlv(0x0001, Ascii("123")),
                                                   Tlv(0x0008, Hex("00 05"))}),
                                           Bytes{}, Hex("00 05 00 10 41")));

// The key of the stored password is gone: nothing is sent rather than an empty password.
TEST_F(SHLoginTest, UnreadablePasswordRefusesInsteadOfSendingAnEmptyOne) {
    std::filesystem::remove(KeyFilePath());
    // Makes sure that the missing key really leaves the password unreadable; otherwise the test
    // could pass or fail for another reason.
    ASSERT_TRUE(make_t<Config>()->passwordUnreadable());
    engine.desiredStatus = kStatusAway;
    Login(Hello());

    // The refusal comes before the first frame, so the server never hears from this account.
    EXPECT_TRUE(engine.OutputFrames(EventOutputFLAPLogin::kType).empty());
    EXPECT_EQ(engine.desiredStatus, kStatusOffline);
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{3, 32}));
}

struct RefusalCodeCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Bytes reply;
    uint16_t code;
    std::u16string_view text;
};

class SHLoginRefusalCodeTest : public SHLoginTest,
                               public ::testing::WithParamInterface<RefusalCodeCase> {};

TEST_P(SHLoginRefusalCodeTest, CarriesTheServersCodeAndItsMeaning) {
    Reply(GetParam().reply);
    // Stops the test unless two events were posted with the refusal second, which the access to
    // index 1 and the cast below rely on.
    ASSERT_EQ(engine.postedTypes(), (std::vector<int32_t>{3, 32}));
    const auto& refusal = engine.posted[1]->As<EventAuthorizerConnectionRejected>();
    EXPECT_EQ(refusal.code(), GetParam().code);
    EXPECT_EQ(LoginRefusalText(refusal.code()), GetParam().text);
}

// The code is the two-byte value of TLV 8, so 00 18 reads as 0x18. An unknown code is kept as it
// came but gets the general text. A value of one byte and a missing TLV both count as code 0.
// Codes 4 and 5 share one text.
INSTANTIATE_TEST_SUITE_P(
    Codes, SHLoginRefusalCodeTest,
    ::testing::Values(
        RefusalCodeCase{"WrongPassword", Tlv(0x0008, Hex("00 05")), 5, u"Wrong password"},
        RefusalCodeCase{"IncorrectPassword", Tlv(0x0008, Hex("00 04")), 4, u"Wrong password"},
        RefusalCodeCase{"TooManyLogins", Tlv(0x0008, Hex("00 18")), 0x18,
                        u"Too many logins: wait a few minutes, then try again"},
        RefusalCodeCase{"InvalidUin", Tlv(0x0008, Hex("00 01")), 1, u"Invalid UIN"},
        RefusalCodeCase{"ServerBusy", Tlv(0x0008, Hex("00 14")), 0x14,
                        u"Server busy: try again later"},
        RefusalCodeCase{"Unknown", Tlv(0x0008, Hex("12 34")), 0x1234, u"ICQ connection refused"},
        RefusalCodeCase{"Cut", Tlv(0x0008, Hex("00")), 0, u"ICQ connection refused"},
        RefusalCodeCase{"None", Bytes{}, 0, u"ICQ connection refused"}),
    [](const auto& info) { return std::string(info.param.name); });
class SHLoginMD5Test : public SHLoginTest {
protected:
    // Runs after the base constructor has already made the handler, so the MD5 choice takes effect
    // only because the handler reads the configuration later than its own construction.
    SHLoginMD5Test() {
        home.SetAccount(u"123", u"pass", [](Config& c) { c.loginMD5 = true; });
    }
    std::vector<Bytes> LoginPayloads() const {
        std::vector<Bytes> out;
        for (const auto& frame : engine.OutputFrames(EventOutputFLAPLogin::kType)) {
            out.push_back(Payload(*frame));
        }
        return out;
    }
};

// The challenge login: version, key request, then the hash; the password is never sent.
TEST_F(SHLoginMD5Test, KeyIsAnsweredWithTheHashAndTheReplyLeadsToTheBOS) {
    Login(Hello());
    // The key is sent as a two-byte length followed by that many characters.
    Login(SnacFrame(0x17, 0x07, Concat({Be16(10), Ascii("3141592653")})));
    Login(SnacFrame(0x17, 0x07, Concat({Be16(2), Ascii("42")})));  // a second key changes nothing

    const std::vector<Bytes> sent = LoginPayloads();
    // The version, the key request and one hash; answering the second key as well would make four.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(HexBytes(sent[0]), "00 00 00 01");
    EXPECT_EQ(HexBytes(sent[1]),
              HexBytes(SnacBytes(0x17, 0x06, 0, Tlv(0x0001, Ascii("123")), 0x06)));
    const Bytes hashed = sent[2];
    // The hash belongs to this account's password and the first key, so changing either one needs
    // a new value here. Only the start of the payload is compared, because more TLVs follow the
    // empty one.
    const Bytes expectedHead =
        SnacBytes(0x17, 0x02, 0,
                  Concat({Tlv(0x0001, Ascii("123")),
                          Tlv(0x0025, Hex("4e 86 1d 1c a8 d3 b2 82 7d 6a cc 48 56 bd 41 91")),
                          Tlv(0x004C, {})}),
                  0x02);
    ASSERT_GT(hashed.size(), expectedHead.size());
    EXPECT_EQ(HexBytes(Bytes(hashed.begin(), hashed.begin() + expectedHead.size())),
              HexBytes(expectedHead));
    for (const Bytes& payload : sent) {
        EXPECT_EQ(
            std::search(payload.begin(), payload.end(), Ascii("pass").begin(), Ascii("pass").end()),
            payload.end());
    }

    // This reply is a SNAC, yet it must leave the handler in the same state as a sign-off reply:
    // address and cookie kept, acknowledgement sent.
    Login(SnacFrame(0x17, 0x03,
                    Concat({Tlv(0x0001, Ascii("123")), Tlv(0x0005, Ascii("bos.example:5191")),
                            Tlv(0x0006, Hex("c0 ff ee"))})));
    EXPECT_EQ(login->bosHost(), "bos.example");
    EXPECT_EQ(login->bosPort(), 5191);
    EXPECT_EQ(LoginPayloads().size(), 4u);  // the acknowledgement
}

// The error code is found in TLV 8 here too, so both kinds of login report a refusal by the same
// event.
TEST_F(SHLoginMD5Test, ReplyWithoutCookieIsARefusal) {
    engine.desiredStatus = kStatusAway;
    Login(Hello());
    Login(SnacFrame(0x17, 0x03, Concat({Tlv(0x0001, Ascii("123")), Tlv(0x0008, Hex("00 05"))})));
    EXPECT_EQ(engine.desiredStatus, kStatusOffline);
    ASSERT_EQ(engine.postedTypes().back(), EventAuthorizerConnectionRejected::kType);
    EXPECT_EQ(engine.posted.back()->As<EventAuthorizerConnectionRejected>().code(), 5);
    EXPECT_TRUE(engine.connectBOSCalls.empty());
}

// With no reply there is no address to go on to, so losing the connection ends the login.
TEST_F(SHLoginTest, LostLoginConnectionBeforeTheReplyEndsTheHandler) {
    login->Handle(make_t<EventDisconnectedLogin>(0));
    EXPECT_FALSE(engine.InChain(login));
    EXPECT_TRUE(engine.connectBOSCalls.empty());
}

TEST_F(SHLoginTest, ServerClosingAfterItsReplyStillMovesToTheBOSServer) {
    GoodReply();
    // The low byte of 0x100 is 0, which marks a close by the other side; our own close carries 1.
    // The address and cookie are already known, so the handler connects at once instead of waiting
    // for the acknowledgement to be written.
    login->Handle(make_t<EventDisconnectedLogin>(0x100));  // only the low byte counts
    EXPECT_TRUE(engine.InChain(login));
    ASSERT_EQ(engine.connectBOSCalls.size(), 1u);
    EXPECT_EQ(engine.connectBOSCalls[0], (std::pair<std::string, uint16_t>{"10.0.0.1", 5190}));

    // The ack written late changes nothing.
    login->Handle(make_t<EventFLAPSentLogin>(AckSerial()));
    EXPECT_EQ(engine.connectBOSCalls.size(), 1u);
}

class SHLoginEndingTest : public SHLoginTest, public ::testing::WithParamInterface<int32_t> {};

// The good reply comes first to show that a known address and cookie do not keep the handler alive
// after these events. It leaves without posting anything.
TEST_P(SHLoginEndingTest, ConnectionEventsEndTheHandler) {
    const int32_t type = GetParam();
    t_ptr<Event> event;
    switch (type) {
        case EventNetworkDisconnected::kType:
            event = make_t<EventNetworkDisconnected>();
            break;
        case EventDisconnectedBOS::kType:
            event = make_t<EventDisconnectedBOS>(1);
            break;
        case EventLoginConnectionFailed::kType:
            event = make_t<EventLoginConnectionFailed>();
            break;
        // A parameter that matches none of the named types lands here, so a mistyped number in the
        // list of values would repeat this case without notice.
        default:
            event = make_t<EventBOSConnectionFailed>();
            break;
    }
    GoodReply();
    engine.posted.clear();
    login->Handle(event);
    EXPECT_FALSE(engine.InChain(login));
    EXPECT_TRUE(engine.posted.empty());
}

INSTANTIATE_TEST_SUITE_P(Events, SHLoginEndingTest, ::testing::Values(6, 12, 13, 14));

TEST_F(SHLoginTest, BOSHelloIsAnsweredWithTheCookie) {
    GoodReply();
    BOS(Hello());
    const auto frames = engine.OutputFrames(EventOutputFLAPBOS::kType);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->channel(), kChannelLogin);
    // The version of the hello, then the cookie from the login reply as TLV 6 with length 4.
    EXPECT_EQ(HexBytes(Payload(*frames[0])), "00 00 00 01 00 06 00 04 c0 ff ee 01");
}

TEST_F(SHLoginTest, FamiliesAreAnsweredWithTheVersionTable) {
    BOS(SnacFrame(0x01, 0x03, Hex("00 01 00 13")));
    const auto sent = engine.SentBOSSnacs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].family, 0x01);
    EXPECT_EQ(sent[0].subtype, 0x17);
    // Built from the same table the handler uses, so this checks the layout: two bytes of family,
    // two of version. The 40 bytes stand for ten entries.
    Bytes table;
    for (const FamilyVersion& fv : FamilyTable()) {
        table = Concat({table, Be16(fv.family), Be16(fv.version)});
    }
    EXPECT_EQ(table.size(), 40u);
    EXPECT_EQ(HexBytes(sent[0].body), HexBytes(table));
}

TEST_F(SHLoginTest, VersionsAreAnsweredWithTheRatesRequestEvenBeforeTheFamilies) {
    // No families frame was sent before this one: the handler answers each step by itself and does
    // not insist on their order.
    BOS(SnacFrame(0x01, 0x18));
    EXPECT_EQ(engine.SentBOSSnacs(), (std::vector<SentSnac>{{0x01, 0x06, 6, {}}}));
}

// Builds a rate reply: a count, then 35 bytes per class (an id and 33 zero bytes), then 12 bytes
// per group (an id, a pair count of 2 and two pairs of four bytes). Three ids make 2 + 105 + 36 =
// 143 bytes.
Bytes RateInfo(const std::vector<uint16_t>& ids, bool cutLast = false) {
    Bytes body = Be16(static_cast<uint16_t>(ids.size()));
    for (uint16_t id : ids) {
        body = Concat({body, Be16(id), Bytes(33, 0)});
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        const uint16_t pairs = 2;
        Bytes group = Concat({Be16(ids[i]), Be16(pairs), Be32(0x00010002), Be32(0x00010003)});
        if (cutLast && i + 1 == ids.size()) {
            // Keeps the id, the pair count and half of the first pair, so the group names itself
            // but ends too early.
            group.resize(6);
        }
        body = Concat({body, group});
    }
    return body;
}

TEST_F(SHLoginTest, RateInfoIsAcknowledgedAndStartUpTakesOver) {
    BOS(SnacFrame(0x01, 0x07, RateInfo({1, 2, 3})));

    // The acknowledgement repeats the ids in the order in which they came.
    EXPECT_EQ(engine.SentBOSSnacs(),
              (std::vector<SentSnac>{Sent(SNAC_01_08_CLI_RATES_ACK({1, 2, 3}))}));
    EXPECT_EQ(engine.postedTypes().back(), EventProtocolNegotiationComplete::kType);
    EXPECT_FALSE(engine.InChain(login));
    // One handler in the chain means that SHStartup replaced the login handler and was not added
    // beside it.
    ASSERT_EQ(engine.handlers.size(), 1u);
    EXPECT_NE(dynamic_cast<SHStartup*>(engine.handlers[0]), nullptr);
}

TEST_F(SHLoginTest, RateInfoWithACutGroupAcknowledgesTheGroupsBeforeIt) {
    // The class with id 3 is complete and only its group is cut, so the acknowledged ids must be
    // gathered from groups that were read to their end.
    BOS(SnacFrame(0x01, 0x07, RateInfo({1, 2, 3}, true)));
    EXPECT_EQ(engine.SentBOSSnacs(),
              (std::vector<SentSnac>{Sent(SNAC_01_08_CLI_RATES_ACK({1, 2}))}));
}

TEST_F(SHLoginTest, RateInfoWithoutClassesSendsNoAckButStillHandsOver) {
    BOS(SnacFrame(0x01, 0x07, Hex("00 00")));
    // This goes to a handler that has already left the chain; it still treats the short body like
    // an empty list and posts its event again.
    BOS(SnacFrame(0x01, 0x07));  // shorter than the count
    EXPECT_TRUE(engine.SentBOSSnacs().empty());
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{21, 21}));
    EXPECT_FALSE(engine.InChain(login));
}

TEST_F(SHLoginTest, OtherBOSFramesAreIgnored) {
    BOS(SnacFrame(0x01, 0x13));
    BOS(SnacFrame(0x04, 0x07));
    BOS(Received(kChannelSnac, Hex("00 01")));  // too short to hold a SNAC
    BOS(Received(kChannelSignOff, {}));
    // An event may carry no frame at all, so the handler must check for null before it looks at
    // the channel.
    login->Handle(make_t<EventInputFLAPBOS>(nullptr));
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_TRUE(engine.InChain(login));
}

}  // namespace
}  // namespace vastren::testing
