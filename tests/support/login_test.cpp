// The test server's login and session start-up, driven by a raw client.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "protocol/family01.h"
#include "raw_client.h"
#include "test_server.h"

namespace vastren::testserver {
namespace {

using namespace std::chrono_literals;

// Three items in this order: the group, a contact with a nick, and a contact without one that
// awaits authorization. Tests below count on the number and the order.
Account ListedAccount() {
    Account account("1234", "secret");
    account.group(1, "Friends").contact("5678", 1, 11, "Pal").contact("9999", 1, 12, {}, true);
    return account;
}

// Each test gets its own running server with two accounts and an unconnected client. The client is
// declared last and so destroyed first, while the server still exists.
class TestServerLogin : public ::testing::Test {
protected:
    void SetUp() override {
        server.addAccount(ListedAccount());
        server.addAccount(Account("5678", "other"));
        ASSERT_TRUE(server.start());
    }

    // Covers the login connection alone: on success cookie and address hold what a BOS connection
    // needs, and the test makes that connection itself.
    bool login(Bytes& cookie, std::string& address, const std::string& password = "secret") {
        return client.login(server.loginPort(), "1234", password, cookie, address);
    }

    // Family and subtype of what the client sent on one BOS connection, in order. Frames that
    // carry no SNAC, such as the cookie, are left out; index picks the connection when there are
    // several.
    std::vector<std::pair<uint16_t, uint16_t>> bosSnacs(size_t index = 0) const {
        std::vector<std::pair<uint16_t, uint16_t>> snacs;
        for (const RecordedFrame& frame : server.received(ConnectionKind::Bos, index)) {
            if (frame.isSnac) {
                snacs.emplace_back(frame.family, frame.subtype);
            }
        }
        return snacs;
    }

    TestServer server;
    RawClient client;
};

TEST_F(TestServerLogin, ReportsBothPortsAndStopsCleanly) {
    EXPECT_NE(server.loginPort(), 0);
    EXPECT_NE(server.bosPort(), 0);
    EXPECT_NE(server.loginPort(), server.bosPort());
    ASSERT_TRUE(client.connect(server.loginPort()));
    // Reading the hello first makes sure the server has taken the connection before it is stopped.
    ASSERT_TRUE(client.receive());
    server.stop();
    EXPECT_TRUE(client.waitClosed());
    // A second stop has to be accepted, and the port must stay closed after it.
    server.stop();
    EXPECT_FALSE(RawClient().connect(server.loginPort()));
}

TEST_F(TestServerLogin, SignOnRunsTheWholeSequenceWithoutErrors) {
    ASSERT_TRUE(client.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
    // The client can be done before the server has handled its last frames, so the test waits for
    // the server's view instead of checking it at once.
    ASSERT_TRUE(server.waitFor([&] { return server.isOnline("1234"); }));
    const std::optional<RecordedFrame> ready = server.waitForSnac(0x01, 0x02);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->body().size(), 80u);
    EXPECT_EQ(server.status("1234"), 0);
    EXPECT_TRUE(server.errors().empty()) << server.errors().front();

    // Order and repeats both matter: 04/02 comes three times and 15/02 twice.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {0x01, 0x17}, {0x01, 0x06}, {0x01, 0x08}, {0x01, 0x0E}, {0x13, 0x02},
        {0x13, 0x05}, {0x02, 0x02}, {0x03, 0x02}, {0x04, 0x04}, {0x09, 0x02},
        {0x13, 0x07}, {0x02, 0x04}, {0x04, 0x02}, {0x04, 0x02}, {0x04, 0x02},
        {0x01, 0x1E}, {0x01, 0x11}, {0x01, 0x02}, {0x15, 0x02}, {0x15, 0x02}};
    // The account is online from 01/02 on, but two 15/02 requests follow it, so being online is
    // not enough to compare. The result is not checked, since the comparison below shows what is
    // absent if the wait runs out.
    server.waitFor([&] { return bosSnacs().size() >= expected.size(); });
    EXPECT_EQ(bosSnacs(), expected);
    const std::vector<ConnectionRecord> bos = server.connections(ConnectionKind::Bos);
    ASSERT_EQ(bos.size(), 1u);
    EXPECT_EQ(bos[0].uin, "1234");
}

// Compares the server's record with the client's own encoding of the same frames, so a recorder
// that drops or alters a byte shows up.
TEST_F(TestServerLogin, RecordsTheClientFramesByteForByte) {
    ASSERT_TRUE(client.connect(server.loginPort()));
    ASSERT_TRUE(client.receive());
    FLAP_CLI_IDENT ident(TLVVector{MakeTextTLV(0x0001, u"1234"), MakePasswordTLV(u"secret"),
                                   MakeTLV16(0x0016, 0x010A), MakeTLV32(0x0014, 0x55)});
    ASSERT_TRUE(client.send(ident));
    const t_ptr<FLAP> reply = client.receive();
    ASSERT_TRUE(reply);
    FLAP_CLI_EMPTY_LOGIN_ACK ack;
    ASSERT_TRUE(client.send(ack));
    // A successful send does not mean the server has read the frame yet, so wait until both are
    // recorded.
    ASSERT_TRUE(server.waitFor([&] { return server.received(ConnectionKind::Login).size() == 2; }));
    const std::vector<RecordedFrame> frames = server.received(ConnectionKind::Login);

    // The two frames have different types; the casts give both pairs the same type, which the
    // braced list needs.
    for (const auto& [recorded, sent] : {std::pair{&frames[0], static_cast<FLAP*>(&ident)},
                                         std::pair{&frames[1], static_cast<FLAP*>(&ack)}}) {
        const t_ptr<charvector> expected = sent->encode();
        EXPECT_EQ(HexBytes(recorded->bytes), HexBytes(BytesOf(*expected)));
        EXPECT_EQ(recorded->channel, 1);
        EXPECT_FALSE(recorded->isSnac);
    }
    // The payload opens with four bytes, 00 00 00 01, and then the first TLV: type 0001, length
    // 0004, and the UIN as text.
    const Bytes start = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, '1', '2', '3', '4'};
    const Bytes payload = frames[0].payload();
    ASSERT_GE(payload.size(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), payload.begin()));
    const t_ptr<FLAP> parsed = frames[1].flap();
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->sequence(), ack.sequence());

    // TLV 0005 of the login reply tells the client where to go next, and has to name the BOS port
    // this server really got.
    const t_ptr<TLV> address = FindTLV(*reply, 0x0005);
    ASSERT_TRUE(address);
    EXPECT_EQ(ToString(address->valueBytes()), "127.0.0.1:" + std::to_string(server.bosPort()));
}

TEST_F(TestServerLogin, RecordsWhatItSentInOrder) {
    ASSERT_TRUE(client.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
    ASSERT_TRUE(server.waitFor([&] { return server.isOnline("1234"); }));
    // A copy of the record, so frames sent from now on do not change it during the checks.
    const std::vector<RecordedFrame> sent = server.connections(ConnectionKind::Bos)[0].sent;
    ASSERT_GE(sent.size(), 4u);
    // The hello in full: the 2A that starts a frame, channel 1, sequence 1000, length 4, and the
    // payload 00 00 00 01.
    EXPECT_EQ(sent[0].bytes, (Bytes{0x2A, 0x01, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(sent[1].is(0x01, 0x03));
    EXPECT_TRUE(sent[2].is(0x01, 0x18));
    EXPECT_TRUE(sent[3].is(0x01, 0x07));
    // The hello and the SNACs share one count although their channels differ: after 0x1000 for the
    // hello comes 0x1001 for 01/03.
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].sequence, sent[i - 1].sequence + 1);
    }
}

// The code is the value expected in TLV 0008 of the refusal.
struct RefusalCase {
    const char* name;
    std::string uin;
    std::string password;
    uint16_t code;
};

// Takes the running server from the fixture and adds the case as a parameter.
class TestServerRefusal : public TestServerLogin,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TestServerRefusal, AnswersWithAnErrorTlvAndNoAddressOrCookie) {
    ASSERT_TRUE(client.connect(server.loginPort()));
    ASSERT_TRUE(client.receive());
    // Widens character by character, which is correct here because the cases hold plain ASCII.
    const std::u16string uin(GetParam().uin.begin(), GetParam().uin.end());
    const std::u16string password(GetParam().password.begin(), GetParam().password.end());
    FLAP_CLI_IDENT ident(TLVVector{MakeTextTLV(0x0001, uin), MakePasswordTLV(password)});
    ASSERT_TRUE(client.send(ident));
    const t_ptr<FLAP> reply = client.receive();
    ASSERT_TRUE(reply);
    // A refusal comes on channel 4, and must not carry the address (0005) or the cookie (0006)
    // that would let a client go on.
    EXPECT_EQ(reply->channel(), 4);
    EXPECT_FALSE(FindTLV(*reply, 0x0005));
    EXPECT_FALSE(FindTLV(*reply, 0x0006));
    const t_ptr<TLV> error = FindTLV(*reply, 0x0008);
    ASSERT_TRUE(error);
    // The code travels high byte first: 0x0005 is 00 05.
    EXPECT_EQ(HexBytes(error->valueBytes()),
              HexBytes(Bytes{static_cast<uint8_t>(GetParam().code >> 8),
                             static_cast<uint8_t>(GetParam().code & 0xFF)}));
}

// An empty password is refused like a wrong one, while an unknown UIN has a code of its own.
INSTANTIATE_TEST_SUITE_P(Cases, TestServerRefusal,
                         ::testing::Values(RefusalCase{"WrongPassword", "1234", "wrong", 0x0005},
                                           RefusalCase{"EmptyPassword", "1234", "", 0x0005},
                                           RefusalCase{"UnknownUin", "4321", "secret", 0x0001}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestServerLogin, RefuseFaultRefusesTheRightPassword) {
    // The braces build a Fault from the action alone, so times keeps its default of 1 and the
    // second login gets through.
    server.setFault(Step::LoginIdent, {Action::Refuse});
    Bytes cookie;
    std::string address;
    EXPECT_FALSE(login(cookie, address));
    EXPECT_TRUE(login(cookie, address)) << "a fault fires once by default";
    EXPECT_EQ(server.faultsFired(), std::vector<Step>{Step::LoginIdent});
}

TEST_F(TestServerLogin, UnknownCookieIsRefusedAndReported) {
    ASSERT_TRUE(client.connect(server.bosPort()));
    ASSERT_TRUE(client.receive());
    // The length of 6 leaves out the terminating zero of the literal.
    FLAP_CLI_COOKIE cookie(make_t<charvector>("forged", 6));
    ASSERT_TRUE(client.send(cookie));
    const t_ptr<FLAP> notice = client.receive();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->channel(), 4);
    EXPECT_TRUE(client.waitClosed());
    // One entry exactly: a cookie nobody was given is an error on the client's side, so the server
    // records it as well as refusing it.
    ASSERT_EQ(server.errors().size(), 1u);
    EXPECT_NE(server.errors()[0].find("unknown cookie"), std::string::npos);
}

// The second client tries while the first is still connected, so the cookie must be used up by the
// first session and not by its end.
TEST_F(TestServerLogin, ACookieServesOneSessionOnly) {
    Bytes cookie;
    std::string address;
    ASSERT_TRUE(login(cookie, address));
    ASSERT_TRUE(client.negotiate(server.bosPort(), cookie));
    RawClient second;
    EXPECT_FALSE(second.negotiate(server.bosPort(), cookie));
}

// Options go in through the constructor, so this test runs a server of its own next to the one
// from the fixture.
TEST_F(TestServerLogin, ClosesTheLoginConnectionAfterTheReplyWhenAsked) {
    ServerOptions options;
    options.closeLoginAfterReply = true;
    TestServer closing(options);
    closing.addAccount(ListedAccount());
    ASSERT_TRUE(closing.start());
    ASSERT_TRUE(client.connect(closing.loginPort()));
    ASSERT_TRUE(client.receive());
    FLAP_CLI_IDENT ident(TLVVector{MakeTextTLV(0x0001, u"1234"), MakePasswordTLV(u"secret")});
    ASSERT_TRUE(client.send(ident));
    const t_ptr<FLAP> reply = client.receive();
    ASSERT_TRUE(reply);
    // The cookie in TLV 0006 shows that the close did not cut off the reply.
    EXPECT_TRUE(FindTLV(*reply, 0x0006));
    EXPECT_TRUE(client.waitClosed());
}

// The configured address goes to the client as it is, even with nothing listening there. That lets
// a test send a client to a dead port after a good login.
TEST_F(TestServerLogin, BosAddressCanPointElsewhere) {
    const uint16_t dead = TestServer::UnusedPort();
    ServerOptions options;
    options.bosAddress = "127.0.0.1:" + std::to_string(dead);
    TestServer elsewhere(options);
    elsewhere.addAccount(ListedAccount());
    ASSERT_TRUE(elsewhere.start());
    Bytes cookie;
    std::string address;
    ASSERT_TRUE(client.login(elsewhere.loginPort(), "1234", "secret", cookie, address));
    EXPECT_EQ(address, "127.0.0.1:" + std::to_string(dead));
    EXPECT_FALSE(RawClient().connect(dead));
}

// ---- The server-stored list ----

struct ListCase {
    const char* name;
    // Goes into listParts as it stands: the number of items in each part, with what is left over
    // in a last part.
    std::vector<size_t> parts;
    // The item count of each 13/06 frame, in the order sent.
    std::vector<size_t> expectedCounts;
};

// Each case starts its own server, because the account differs from the one the fixture adds.
class TestServerListSplit : public ::testing::TestWithParam<ListCase> {};

TEST_P(TestServerListSplit, SendsTheListInTheConfiguredParts) {
    TestServer server;
    Account account = ListedAccount();
    // Adds a fourth item, so the expected counts of every case add up to 4.
    account.privacy(40, 4);
    account.listParts = GetParam().parts;
    server.addAccount(account);
    ASSERT_TRUE(server.start());
    RawClient client;
    ASSERT_TRUE(client.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
    ASSERT_TRUE(server.waitFor([&] { return server.isOnline("1234"); }));

    std::vector<size_t> counts;
    std::vector<SsiItem> items;
    std::vector<uint16_t> flags;
    const std::vector<RecordedFrame> sent = server.connections(ConnectionKind::Bos)[0].sent;
    for (const RecordedFrame& frame : sent) {
        if (frame.is(0x13, 0x06)) {
            const Bytes body = frame.body();
            // A body is one byte, a count of two bytes, the items, and four closing bytes. The
            // fixed part is 7 bytes, and a shorter body would make size() - 7 below wrap around.
            ASSERT_GE(body.size(), 7u);
            // The count is high byte first: 00 03 means three items.
            counts.push_back(static_cast<size_t>((body[1] << 8) | body[2]));
            // Skips the 3 bytes in front and the 4 behind, so the reader sees the items alone.
            const auto read = ReadSsiItems(std::span(body).subspan(3, body.size() - 7));
            ASSERT_TRUE(read) << HexBytes(body);
            items.insert(items.end(), read->begin(), read->end());
            flags.push_back(frame.flags);
        }
    }
    EXPECT_EQ(counts, GetParam().expectedCounts);
    // Joined together, the parts must give the list in its original order, with nothing lost or
    // doubled at a split.
    EXPECT_EQ(items, account.list);
    // Has to stop the test here, since back() and end() - 1 need at least one element.
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.back(), 0);
    // Flag 1 means more parts follow, and 0 marks the last. With a single part this range is empty
    // and the check holds by itself.
    EXPECT_TRUE(std::all_of(flags.begin(), flags.end() - 1, [](uint16_t f) { return f == 1; }));
}

// With 4 items, {3} leaves 1 for a last part and {1, 1} leaves 2. {2, 2} uses up the list, and no
// empty part may follow it.
INSTANTIATE_TEST_SUITE_P(Cases, TestServerListSplit,
                         ::testing::Values(ListCase{"Whole", {}, {4}},
                                           ListCase{"TwoParts", {3}, {3, 1}},
                                           ListCase{"ThreeParts", {1, 1}, {1, 1, 2}},
                                           ListCase{"ExactSplit", {2, 2}, {2, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is the number of rate classes the server announces.
class TestServerRateClasses : public ::testing::TestWithParam<int> {};

TEST_P(TestServerRateClasses, TheClientAcknowledgesEveryGroup) {
    ServerOptions options;
    options.rateClasses = GetParam();
    TestServer server(options);
    server.addAccount(ListedAccount());
    ASSERT_TRUE(server.start());
    RawClient client;
    ASSERT_TRUE(client.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
    ASSERT_TRUE(server.waitFor([&] { return server.isOnline("1234"); }));
    EXPECT_TRUE(server.errors().empty());

    std::vector<Bytes> acks;
    for (const RecordedFrame& frame : server.received(ConnectionKind::Bos)) {
        if (frame.is(0x01, 0x08)) {
            acks.push_back(frame.body());
        }
    }
    // Without classes there is nothing to acknowledge, so the client must not send 01/08 at all,
    // and sign-on still has to succeed.
    if (GetParam() == 0) {
        EXPECT_TRUE(acks.empty());
        return;
    }
    // One 01/08 has to name every group, counted from 1: with three classes it holds the 16-bit
    // numbers 1, 2 and 3.
    ASSERT_EQ(acks.size(), 1u);
    Builder expected;
    for (int id = 1; id <= GetParam(); ++id) {
        expected.u16(static_cast<uint16_t>(id));
    }
    EXPECT_EQ(acks[0], expected.take());
}

INSTANTIATE_TEST_SUITE_P(Counts, TestServerRateClasses, ::testing::Values(0, 1, 3));

// Checks the account by itself, without a server. A contact that awaits authorization still counts
// among the contact UINs, while the group does not.
TEST(TestServerAccount, AwaitingAuthorisationAndNickTravelAsTlvs) {
    const Account account = ListedAccount();
    ASSERT_EQ(account.list.size(), 3u);
    EXPECT_EQ(account.list[0].type, kItemGroup);
    EXPECT_TRUE(account.list[1].hasTlv(kTlvNick));
    EXPECT_FALSE(account.list[1].hasTlv(kTlvAwaitingAuth));
    EXPECT_TRUE(account.list[2].hasTlv(kTlvAwaitingAuth));
    EXPECT_EQ(account.contactUins(), (std::vector<std::string>{"5678", "9999"}));
}

// ---- Faults ----

enum class Seen { ClosedSilently, ReplyThenClosed, SignOffNotice, Answer, Nothing };

// Pairs a fault and its step with what the client must see once it has struck.
struct FaultCase {
    const char* name;
    Step step;
    Fault fault;
    Seen seen;
};

// observe() brings the client to the faulted step and after() sorts what follows into one Seen
// value. The fault has to be set before observe() runs.
class TestServerFaults : public TestServerLogin, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Runs the raw client up to the faulted step and returns what it then sees.
    Seen observe() {
        const Step step = GetParam().step;
        // These steps come before the hello, so connecting is enough to set them off.
        if (step == Step::LoginAccepted || step == Step::BosAccepted) {
            client.connect(step == Step::LoginAccepted ? server.loginPort() : server.bosPort());
            return after();
        }
        // The hello is read first, so that what after() receives is the reply to the
        // identification or whatever the fault put in its place.
        if (step == Step::LoginIdent || step == Step::LoginReplySent) {
            client.connect(server.loginPort());
            client.receive();
            FLAP_CLI_IDENT ident(
                TLVVector{MakeTextTLV(0x0001, u"1234"), MakePasswordTLV(u"secret")});
            client.send(ident);
            return after();
        }
        Bytes cookie;
        std::string address;
        // Seen::Nothing also stands for a failed preparation. The cases that come this far expect
        // something else, so such a failure cannot pass for a success.
        if (!login(cookie, address) || !client.connect(server.bosPort()) || !client.receive()) {
            return Seen::Nothing;
        }
        FLAP_CLI_COOKIE cookieFrame(make_t<charvector>(reinterpret_cast<const char*>(cookie.data()),
                                                       static_cast<int32_t>(cookie.size())));
        client.send(cookieFrame);
        if (step == Step::BosCookie) {
            return after();
        }
        // Takes 01/03 out of the way, so that the next frame received belongs to the step after
        // it.
        client.receive();
        FLAP_GENERAL versions(make_t<SNAC_01_17_CLI_FAMILIES_VERSIONS>(FamilyTable()));
        client.send(versions);
        if (step == Step::FamilyVersions) {
            return after();
        }
        // Takes 01/18 for the same reason.
        client.receive();
        FLAP_GENERAL rates(make_t<SNAC_01_06_CLI_RATES_REQUEST>());
        client.send(rates);
        // RatesRequest is as far as this walk goes; a case for a later step would need more of the
        // sign-on added here.
        return after();
    }

    // The server settles a fault within the loop pass that fires it, so once it has fired
    // its record says whether it closed and what it sent; nothing is waited for in vain.
    Seen after() {
        if (!server.waitFor([&] { return !server.faultsFired().empty(); })) {
            return Seen::Nothing;
        }
        // The newest connection is the one the fault struck: for the BOS steps the login
        // connection came before it.
        const ConnectionRecord last = server.connections().back();
        if (last.open) {
            // When the client has already read as much as was sent, nothing is on its way, and
            // receiving would just wait for its time limit.
            if (last.sent.size() == client.framesReceived()) {
                return Seen::Nothing;
            }
            return client.receive() ? Seen::Answer : Seen::Nothing;
        }
        // A closed connection may still have a frame to read, so look for one before calling the
        // close silent.
        const t_ptr<FLAP> first = client.receive();
        if (!first) {
            return Seen::ClosedSilently;
        }
        if (!client.waitClosed()) {
            return Seen::Answer;
        }
        // The channel alone does not tell a notice from a login reply. TLV 0006, the cookie, marks
        // the reply, and the notice carries TLV 0009.
        const bool notice =
            first->channel() == 4 && !FindTLV(*first, 0x0006) && FindTLV(*first, 0x0009);
        return notice ? Seen::SignOffNotice : Seen::ReplyThenClosed;
    }
};

// The fault is set before the client connects, because the earliest step strikes as soon as a
// connection comes in.
TEST_P(TestServerFaults, StrikeAtTheirStep) {
    server.setFault(GetParam().step, GetParam().fault);
    EXPECT_EQ(observe(), GetParam().seen);
}

// The two LoginReplySent cases expect the reply before the close, even with Drop, because that
// step fires after the reply and not in place of it. At LoginIdent the same Drop leaves the client
// with nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestServerFaults,
    ::testing::Values(
        FaultCase{
            "CloseBeforeLoginHello", Step::LoginAccepted, {Action::Close}, Seen::ClosedSilently},
        FaultCase{"DropBeforeLoginReply", Step::LoginIdent, {Action::Drop}, Seen::ClosedSilently},
        FaultCase{
            "CloseAfterLoginReply", Step::LoginReplySent, {Action::Close}, Seen::ReplyThenClosed},
        FaultCase{
            "DropAfterLoginReply", Step::LoginReplySent, {Action::Drop}, Seen::ReplyThenClosed},
        FaultCase{"DelayedLoginReply", Step::LoginIdent, Fault::Delayed(100ms), Seen::Answer},
        FaultCase{"SilentBosHello", Step::BosAccepted, {Action::Silence}, Seen::Nothing},
        FaultCase{"RefusedCookie", Step::BosCookie, {Action::Refuse}, Seen::SignOffNotice},
        FaultCase{"DisconnectAtVersions",
                  Step::FamilyVersions,
                  {Action::Disconnect},
                  Seen::SignOffNotice},
        FaultCase{"DropAtRates", Step::RatesRequest, {Action::Drop}, Seen::ClosedSilently}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestServerLogin, GarbageReplacesTheAnswer) {
    const Bytes junk = {0x01, 0x02, 0x03};
    server.setFault(Step::LoginIdent, Fault::Junk(junk));
    ASSERT_TRUE(client.connect(server.loginPort()));
    ASSERT_TRUE(client.receive());
    FLAP_CLI_IDENT ident(TLVVector{MakeTextTLV(0x0001, u"1234"), MakePasswordTLV(u"secret")});
    ASSERT_TRUE(client.send(ident));
    // Read as raw bytes, because the junk is no frame and receive() looks for one.
    EXPECT_EQ(client.receiveRaw(junk.size()), junk);
    // The hello is sent[0], so the junk is recorded where the login reply would have been.
    EXPECT_EQ(server.connections()[0].sent[1].bytes, junk);
    EXPECT_TRUE(server.connections()[0].open);
}

TEST_F(TestServerLogin, FaultsDuringStartUpAndOnline) {
    // Strikes in the middle of the sign-on: the client never gets its list, so signOn has to
    // report failure.
    server.setFault(Step::ListRequest, {Action::Close});
    RawClient first;
    EXPECT_FALSE(first.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
    EXPECT_TRUE(first.waitClosed());

    // Online fires after the event, so this sign-on succeeds and the notice arrives behind it.
    server.setFault(Step::Online, {Action::Disconnect});
    RawClient second;
    ASSERT_TRUE(second.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
    bool notice = false;
    // Other frames may be queued ahead of the notice. The limit of 20 keeps the test from running
    // on if the notice never comes.
    for (int i = 0; i < 20 && !notice; ++i) {
        const t_ptr<FLAP> frame = second.receive();
        ASSERT_TRUE(frame);
        notice = frame->channel() == 4;
    }
    EXPECT_TRUE(notice);
    EXPECT_TRUE(second.waitClosed());
    // The server has to forget the session as well, which may happen slightly after the client
    // sees the close.
    EXPECT_TRUE(server.waitFor([&] { return !server.isOnline("1234"); }));
}

TEST_F(TestServerLogin, RepeatingFaultFiresEveryTime) {
    // every() returns a copy with times set to 0, so the fault lasts until clearFaults().
    server.setFault(Step::LoginAccepted, Fault(Action::Close).every());
    for (int i = 0; i < 3; ++i) {
        RawClient attempt;
        // Connecting still works, since the fault strikes after the connection is accepted; what
        // the client then sees is the close.
        ASSERT_TRUE(attempt.connect(server.loginPort()));
        EXPECT_TRUE(attempt.waitClosed());
    }
    server.clearFaults();
    ASSERT_TRUE(client.connect(server.loginPort()));
    EXPECT_TRUE(client.receive());
}

TEST_F(TestServerLogin, DisconnectAndCloseWhileOnline) {
    ASSERT_TRUE(client.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
    ASSERT_TRUE(server.waitFor([&] { return server.isOnline("1234"); }));
    // The account exists but has no session, so there is nothing to disconnect.
    EXPECT_FALSE(server.disconnect("5678")) << "not online";
    ASSERT_TRUE(server.disconnect("1234", 2));
    t_ptr<FLAP> frame;
    // Frames from the sign-on may still be unread and come first. A receive that gives nothing
    // leaves frame empty, which the condition allows for, and the assertion below catches a notice
    // that never came.
    for (int i = 0; i < 20 && !(frame && frame->channel() == 4); ++i) {
        frame = client.receive();
    }
    ASSERT_TRUE(frame);
    EXPECT_TRUE(FindTLV(*frame, 0x0009));
    EXPECT_TRUE(client.waitClosed());
}

// ---- Failing loudly ----

struct UnexpectedCase {
    // With negotiated false the SNAC goes out straight after the cookie, before versions and
    // rates. The message is a part of the error text, not all of it.
    const char* name;
    uint16_t family;
    uint16_t subtype;
    bool negotiated;
    const char* message;
};

class TestServerUnexpected : public TestServerLogin,
                             public ::testing::WithParamInterface<UnexpectedCase> {};

TEST_P(TestServerUnexpected, IsRecordedAsAnError) {
    Bytes cookie;
    std::string address;
    ASSERT_TRUE(login(cookie, address));
    if (GetParam().negotiated) {
        ASSERT_TRUE(client.negotiate(server.bosPort(), cookie));
    } else {
        // Does by hand what negotiate would begin, and stops after the cookie so that the session
        // stays short of the rates.
        ASSERT_TRUE(client.connect(server.bosPort()));
        ASSERT_TRUE(client.receive());
        FLAP_CLI_COOKIE cookieFrame(make_t<charvector>(reinterpret_cast<const char*>(cookie.data()),
                                                       static_cast<int32_t>(cookie.size())));
        ASSERT_TRUE(client.send(cookieFrame));
    }
    ASSERT_TRUE(client.sendSnac(GetParam().family, GetParam().subtype, 0, {}));
    // The server reads the SNAC on its own time, and errors()[0] needs at least one entry.
    ASSERT_TRUE(server.waitFor([&] { return !server.errors().empty(); }));
    EXPECT_NE(server.errors()[0].find(GetParam().message), std::string::npos) << server.errors()[0];
}

// 01/0F is the server's own answer to 01/0E, so it is wrong coming from a client. 13/05 is a
// normal request and fails here because it is sent too early.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestServerUnexpected,
    ::testing::Values(UnexpectedCase{"UnknownFamily", 0x17, 0x01, true, "unexpected SNAC 17/01"},
                      UnexpectedCase{"ServerOnlyKind", 0x01, 0x0F, true, "unexpected SNAC 01/0F"},
                      UnexpectedCase{"BeforeRates", 0x13, 0x05, false, "before the rates"},
                      UnexpectedCase{"VersionsTwice", 0x01, 0x17, true, "01/17 out of turn"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestServerLogin, BytesThatAreNoFrameEndTheConnection) {
    ASSERT_TRUE(client.connect(server.loginPort()));
    ASSERT_TRUE(client.receive());
    // The first byte is an H where a frame has 2A, so the server cannot find a frame boundary and
    // has to give up the connection.
    ASSERT_TRUE(client.sendBytes(ToBytes("HELLO WORLD")));
    EXPECT_TRUE(client.waitClosed());
    ASSERT_TRUE(server.waitFor([&] { return !server.errors().empty(); }));
    EXPECT_NE(server.errors()[0].find("not a frame"), std::string::npos);
    EXPECT_FALSE(server.connections()[0].open);
}

// Reads the process's own entries under /proc, so it needs Linux. The descriptor the iterator
// itself holds is counted too, but in every call alike, so it cancels out when two counts are
// compared.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(TestServerLifetime, StopClosesEveryDescriptor) {
    const size_t before = OpenDescriptors();
    {
        // The inner scope ends the clients as well as the server. They share this process, so
        // their sockets would otherwise still be open at the second count.
        TestServer server;
        server.addAccount(ListedAccount());
        ASSERT_TRUE(server.start());
        RawClient online;
        ASSERT_TRUE(online.signOn(server.loginPort(), server.bosPort(), "1234", "secret"));
        RawClient waiting;
        ASSERT_TRUE(waiting.connect(server.loginPort()));
        // The signed-on client accounts for two connections, login and BOS, and the waiting one
        // for the third. Stopping has to deal with an online session and with a login that has not
        // identified itself.
        ASSERT_TRUE(server.waitFor([&] { return server.connections().size() == 3; }));
        server.stop();
        EXPECT_TRUE(online.waitClosed());
        EXPECT_TRUE(waiting.waitClosed());
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(TestServerLifetime, ServesIpv6LoopbackWhenTheHostHasIt) {
    ServerOptions options;
    options.host = "::1";
    TestServer server(options);
    server.addAccount(ListedAccount());
    // A host without IPv6 is no failure of the server, so the test is skipped there.
    if (!server.start()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    RawClient client;
    ASSERT_TRUE(client.connect(server.loginPort(), "::1"));
    ASSERT_TRUE(client.receive());
    FLAP_CLI_IDENT ident(TLVVector{MakeTextTLV(0x0001, u"1234"), MakePasswordTLV(u"secret")});
    ASSERT_TRUE(client.send(ident));
    const t_ptr<FLAP> reply = client.receive();
    ASSERT_TRUE(reply);
    const t_ptr<TLV> address = FindTLV(*reply, 0x0005);
    ASSERT_TRUE(address);
    // The address has no brackets around the host, so the port is what follows the last colon.
    EXPECT_EQ(ToString(address->valueBytes()), "::1:" + std::to_string(server.bosPort()));
}

// BosAddressCanPointElsewhere relies on this for its dead port.
TEST_F(TestServerLogin, AnUnusedPortHasNothingBehindIt) {
    EXPECT_FALSE(client.connect(TestServer::UnusedPort()));
}

}  // namespace
}  // namespace vastren::testserver
