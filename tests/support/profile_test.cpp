// The server's behaviour profiles: where the revival server differs from the default one,
// each case is run against both and the difference is seen on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/text.h"
#include "protocol/family01.h"
#include "protocol/family04.h"
#include "protocol/family15.h"
#include "raw_client.h"
#include "test_server.h"

namespace vastren::testserver {
namespace {

using namespace std::chrono_literals;

// Runs the same client scripts against a server built for each profile and picks the expected
// outcome by the profile under test. The fixture turns the test parameter into server options,
// adds two accounts and starts the server. Tests then use either the full sign-on or single steps
// of it, depending on how early in the session the difference shows. Where the codec would hide or
// fail on the difference, raw bytes are compared instead.
constexpr char kAlice[] = "1234";
constexpr char kBob[] = "5678";

class TestServerProfile : public ::testing::TestWithParam<Profile> {
protected:
    void SetUp() override {
        // Built here and not as a plain member, because its options depend on the test parameter.
        server = std::make_unique<TestServer>(ServerOptions::For(GetParam()));
        // Bob is stored as item 11 of group 1; the test that updates a missing item relies on
        // exactly this pair.
        server->addAccount(Account(kAlice, "a").group(1, "Friends").contact(kBob, 1, 11));
        server->addAccount(Account(kBob, "b"));
        ASSERT_TRUE(server->start());
    }

    void TearDown() override {
        const std::vector<std::string> errors = server->errors();
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    bool revival() const { return GetParam() == Profile::Revival; }

    // Needs the server to list the user as online besides the client finishing, so that whatever a
    // test sends next meets a registered session.
    bool signOn(RawClient& client, const std::string& uin, const std::string& password) {
        return client.signOn(server->loginPort(), server->bosPort(), uin, password) &&
               server->waitFor([&] { return server->isOnline(uin); });
    }

    // The refusal code of a login, 0 when it was accepted.
    uint16_t loginCode(const std::string& uin, const std::string& password) {
        RawClient client;
        // The server speaks first, so its greeting is read before anything is sent. 0xFFFF marks a
        // connection that never got this far and can't be mistaken for a refusal code or for 0.
        if (!client.connect(server->loginPort()) || !client.receive()) {
            return 0xFFFF;
        }
        // Widens character by character, which is right for the ASCII names and passwords used
        // here.
        const std::u16string wideUin(uin.begin(), uin.end());
        const std::u16string widePassword(password.begin(), password.end());
        FLAP_CLI_IDENT ident(
            TLVVector{MakeTextTLV(0x0001, wideUin), MakePasswordTLV(widePassword)});
        const t_ptr<FLAP> reply = client.send(ident) ? client.receive() : nullptr;
        const t_ptr<TLV> code = reply ? FindTLV(*reply, 0x0008) : nullptr;
        // Zero means that no two-byte code was seen in TLV 0x0008. That includes the case where no
        // reply came at all.
        if (!code || code->valueBytes().size() != 2) {
            return 0;
        }
        return static_cast<uint16_t>((code->valueBytes()[0] << 8) | code->valueBytes()[1]);
    }

    std::unique_ptr<TestServer> server;
};

TEST_P(TestServerProfile, FamilyFifteenBeforeClientReadyIsAnsweredOnlyByDefault) {
    RawClient client;
    Bytes cookie;
    std::string address;
    ASSERT_TRUE(client.login(server->loginPort(), kAlice, "a", cookie, address));
    // Signing on in separate steps leaves the session just short of client ready, which signOn
    // would have gone past.
    ASSERT_TRUE(client.negotiate(server->bosPort(), cookie));
    FLAP_GENERAL early(make_t<SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ>(u"1234"));
    ASSERT_TRUE(client.send(early));
    // 01/02 is the turn: the same request after it is answered by both.
    FLAP_GENERAL ready(make_t<SNAC_01_02_CLI_READY>());
    ASSERT_TRUE(client.send(ready));
    // Makes sure the server has taken in the ready message before the second request goes out.
    ASSERT_TRUE(server->waitFor([&] { return server->isOnline(kAlice); }));
    FLAP_GENERAL late(make_t<SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ>(u"1234"));
    ASSERT_TRUE(client.send(late));
    int ends = 0;
    // Alice has no stored messages, so each answered request brings a single 15/03. Counting stops
    // after half a second of silence: two when both requests were answered, one when the early one
    // was ignored.
    while (client.receiveSnac(0x15, 0x03, 500ms)) {
        ++ends;
    }
    EXPECT_EQ(ends, revival() ? 1 : 2);
}

TEST_P(TestServerProfile, SecondLoginSignsTheFirstOffInTheProfilesForm) {
    RawClient first;
    RawClient second;
    ASSERT_TRUE(signOn(first, kAlice, "a"));
    // Empties the start-up traffic until 200 ms pass in silence, so that the next bytes on this
    // connection belong to the sign-off.
    while (first.receive(200ms)) {
    }
    ASSERT_TRUE(signOn(second, kAlice, "a"));
    if (revival()) {
        // A FLAP header has six bytes: the 0x2A mark, the channel, two for the sequence number and
        // two for the length. This profile sends only the first four, so the frame can't be
        // decoded and is read raw. Six are asked for to prove that nothing follows.
        const Bytes bytes = first.receiveRaw(6, 2s);
        ASSERT_EQ(bytes.size(), 4u) << "no length field follows";
        EXPECT_EQ(bytes[0], 0x2A);
        EXPECT_EQ(bytes[1], 0x04);
    } else {
        const t_ptr<FLAP> notice = first.receive();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->channel(), 4);
        const t_ptr<TLV> code = FindTLV(*notice, 0x0009);
        ASSERT_TRUE(code);
        EXPECT_EQ(HexBytes(code->valueBytes()), "00 01");
    }
    EXPECT_TRUE(first.waitClosed());
    // Ending the first session must not take the user offline, because the second one is still
    // there.
    EXPECT_TRUE(server->isOnline(kAlice));
}

TEST_P(TestServerProfile, InfoRequestForAnUnknownUinEndsTheSessionOnlyWhenRevival) {
    RawClient client;
    ASSERT_TRUE(signOn(client, kAlice, "a"));
    FLAP_GENERAL request(make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(3, u"1234", u"4321"));
    ASSERT_TRUE(client.send(request));
    if (revival()) {
        EXPECT_TRUE(client.waitClosed());
        // The closed connection is seen by the client first, so the server's own record is polled.
        EXPECT_TRUE(server->waitFor([&] { return !server->isOnline(kAlice); }));
    } else {
        EXPECT_TRUE(client.receiveSnac(0x15, 0x01));
    }
}

// An update naming another group (an old client's move).
TEST_P(TestServerProfile, UpdateOfAMissingItemAddsItOnlyWhenRevival) {
    RawClient client;
    ASSERT_TRUE(signOn(client, kAlice, "a"));
    Builder body;
    // Names group 2 with item id 11, while the list has that id in group 1. Items are found by
    // both numbers together, so this one counts as missing: it is refused with 00 02, or added
    // next to the old one, which makes two entries for Bob.
    WriteSsiItem(body, SsiItem{kBob, 2, 11, kItemContact, {}});
    // The body is written by hand, so the request id can be chosen here and looked for in the
    // answer.
    ASSERT_TRUE(client.sendSnac(0x13, 0x09, 77, body.take()));
    const t_ptr<SNAC> answer = client.receiveSnac(0x13, 0x0E);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->requestId(), 77u);
    EXPECT_EQ(HexBytes(answer->bodyBytes()), revival() ? "00 00" : "00 02");
    const std::vector<SsiItem> list = server->serverList(kAlice);
    const auto bobs = std::count_if(list.begin(), list.end(),
                                    [](const SsiItem& item) { return item.name == kBob; });
    EXPECT_EQ(bobs, revival() ? 2 : 1) << "the old item stays where it was";
}

TEST_P(TestServerProfile, AnEditMadeElsewhereReachesTheSession) {
    RawClient client;
    ASSERT_TRUE(signOn(client, kAlice, "a"));
    const SsiItem group{"Club", 9, 0, kItemGroup, {}};
    // The edit is named by its SNAC subtype, and the session receives it under the same one, 13/08
    // for an addition.
    ASSERT_TRUE(server->editList(kAlice, 0x0008, {group}));
    const t_ptr<SNAC> pushed = client.receiveSnac(0x13, 0x08);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(ReadSsiItems(pushed->bodyBytes()), (std::vector<SsiItem>{group}));
    EXPECT_EQ(server->serverList(kAlice).back(), group);
    // Both refusals return false: the first for a subtype that is not accepted as an edit, the
    // second for a user without an account.
    EXPECT_FALSE(server->editList(kAlice, 0x0011, {group}));
    EXPECT_FALSE(server->editList("999", 0x0008, {group}));
}

TEST_P(TestServerProfile, StoredUnicodeTextIsServedAsUtf8OnlyWhenRevival) {
    RawClient alice;
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    const std::u16string text = u"Привет";
    FLAP_GENERAL message(SNAC_04_06_CLI_SEND_ICBM_CH1::Create(7, u"5678", text, true));
    ASSERT_TRUE(alice.send(message));
    ASSERT_TRUE(server->waitFor([&] { return server->offlineMessages(kBob).size() == 1; }));
    const std::string stored = server->offlineMessages(kBob)[0].text;
    // Six Cyrillic letters take two bytes each in UTF-8, so 12 bytes are stored under one profile
    // and six question marks under the other.
    EXPECT_EQ(stored, revival() ? WideToUtf8(text) : std::string(6, '?'));

    RawClient bob;
    ASSERT_TRUE(signOn(bob, kBob, "b"));
    const t_ptr<SNAC> reply = bob.receiveSnac(0x15, 0x03);
    ASSERT_TRUE(reply);
    // The raw body is searched rather than decoded, so the check is on the bytes sent and not on
    // how a reader would interpret them.
    const std::string body = ToString(BytesOf(*reply->body()));
    EXPECT_NE(body.find(stored), std::string::npos) << "the stored bytes travel in the text field";
}

TEST_P(TestServerProfile, RefusesLoginsWithTheProfilesCodes) {
    // Only the wrong password has a code that differs by profile; an unknown number gives 0x0001
    // in both.
    EXPECT_EQ(loginCode(kAlice, "wrong"), revival() ? 0x0004 : 0x0005);
    EXPECT_EQ(loginCode("4321", "a"), 0x0001);
    EXPECT_EQ(loginCode(kAlice, "a"), 0);
}

TEST_P(TestServerProfile, LimitsLoginsPerMinuteOnlyWhenRevival) {
    std::vector<uint16_t> codes;
    // Ten logins are accepted and the eleventh is the first to be refused, with 0x0018. The last
    // code is checked and removed, then the other ten must all be 0. The count starts fresh
    // because each test has its own server.
    for (int i = 0; i < 11; ++i) {
        codes.push_back(loginCode(kAlice, "a"));
    }
    EXPECT_EQ(codes.back(), revival() ? 0x0018 : 0);
    codes.pop_back();
    EXPECT_EQ(codes, std::vector<uint16_t>(10, 0));
}

TEST_P(TestServerProfile, AcceptsLongNonNumericSenderNames) {
    // 26 characters plus 44 make a name of 70, with letters and hyphens that no number has.
    const std::string name = "a-sender-with-a-long-name-" + std::string(44, 'x');
    server->addAccount(Account(name, "n"));
    RawClient sender;
    RawClient bob;
    // A screen name has no family 0x15 (that wants a number): only the session itself.
    Bytes cookie;
    std::string address;
    ASSERT_TRUE(sender.login(server->loginPort(), name, "n", cookie, address));
    ASSERT_TRUE(sender.negotiate(server->bosPort(), cookie));
    FLAP_GENERAL ready(make_t<SNAC_01_02_CLI_READY>());
    ASSERT_TRUE(sender.send(ready));
    ASSERT_TRUE(server->waitFor([&] { return server->isOnline(name); }));
    ASSERT_TRUE(signOn(bob, kBob, "b"));
    // The full name is compared at the end, so a sender field cut to a shorter length would fail.
    const std::u16string wideName(name.begin(), name.end());
    FLAP_GENERAL message(SNAC_04_06_CLI_SEND_ICBM_CH1::Create(8, u"5678", u"hi", false));
    ASSERT_TRUE(sender.send(message));
    const auto relayed = t_ptr_cast<SNAC_04_07_SRV_CLIENT_ICBM>(bob.receiveSnac(0x04, 0x07));
    ASSERT_TRUE(relayed);
    ASSERT_TRUE(relayed->readMessage());
    EXPECT_EQ(relayed->readMessage()->senderUin, wideName);
}

// Every TEST_P above runs once for each profile, with the profile's name as the end of the test
// name.
INSTANTIATE_TEST_SUITE_P(Profiles, TestServerProfile,
                         ::testing::Values(Profile::Default, Profile::Revival),
                         [](const auto& info) { return std::string(ProfileName(info.param)); });

TEST(TestServerProfileNames, ReadBackAndRefuseOthers) {
    for (const Profile profile : {Profile::Default, Profile::Revival}) {
        // The names must survive the round trip, and the match is exact: a capital first letter is
        // refused below.
        EXPECT_EQ(ParseProfile(ProfileName(profile)), profile);
    }
    // The revival server closes the login connection after its reply.
    EXPECT_FALSE(ServerOptions::For(Profile::Default).closeLoginAfterReply);
    EXPECT_TRUE(ServerOptions::For(Profile::Revival).closeLoginAfterReply);
    EXPECT_FALSE(ParseProfile("Revival"));
    EXPECT_FALSE(ParseProfile(""));
}

}  // namespace
}  // namespace vastren::testserver
