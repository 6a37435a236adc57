// The test server's session services between raw clients: messages, presence, typing,
// offline messages, user details, list edits and authorization. What the server sends
// is read back with the client's own codec.
#include <gtest/gtest.h>

#include <map>

#include "accounts_file.h"
#include "protocol/family01.h"
#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family13.h"
#include "protocol/family15.h"
#include "raw_client.h"
#include "test_server.h"

namespace vastren::testserver {
namespace {

// Drives a running test server through raw connections and checks both ends. A fixture registers
// accounts and starts the server, tests sign clients on and send frames built with the client
// codec, and the answers are picked out by family and subtype. State that no frame reports, such
// as stored messages, lists and presence, is read from the server object, with a polling wait
// where the moment of change is not known. Errors the server collected along the way are checked
// once more when a test ends.
constexpr char kAlice[] = "1234";
constexpr char kBob[] = "5678";
constexpr char kCarol[] = "7777";
constexpr char kEcho[] = "4444";

// Waits for one family and subtype, then casts to the message class the caller expects. The result
// is also null when a SNAC did arrive but decoded as another class, and that SNAC is then used up,
// so loops that call this simply go on to the next one.
template <typename T>
t_ptr<T> Next(RawClient& client, uint16_t family, uint16_t subtype) {
    return t_ptr_cast<T>(client.receiveSnac(family, subtype));
}

// Takes the low 16 bits of the big-endian four-byte status in TLV 0x0006: bytes 00 00 00 11 give
// 0x0011, and whatever the first two bytes hold is ignored. A missing or short value gives 0xFFFF,
// which keeps it apart from 0, the plain online state.
uint16_t StatusOf(const SNAC_03_0B_SRV_USER_ONLINE& notice) {
    const t_ptr<TLV> status = FindTLV(*notice.tlvs(), 0x0006);
    if (!status || status->valueBytes().size() < 4) {
        return 0xFFFF;
    }
    return static_cast<uint16_t>((status->valueBytes()[2] << 8) | status->valueBytes()[3]);
}

// The test framework builds a new fixture for each test, so list edits and stored messages never
// carry over from one test to the next.
class TestServerMessaging : public ::testing::Test {
protected:
    void SetUp() override {
        Account alice(kAlice, "a");
        // This list has three entries, the group and two contacts. The list edit test counts on
        // that number and on item id 13 being free.
        alice.group(1, "Friends").contact(kBob, 1, 11, "Bob").contact(kEcho, 1, 12, "Echo");
        Account bob(kBob, "b");
        bob.info.nick = "Bee";
        bob.info.age = 33;
        bob.info.notes = "likes tests";
        bob.group(1, "Friends").contact(kAlice, 1, 21, "Alice");
        Account echo(kEcho, "e");
        echo.echo = true;
        // Carol gets no list and no info; she serves as a stranger to the others. Accounts are
        // copied into the braced list, so the local objects stay untouched.
        for (const Account& account : {alice, bob, Account(kCarol, "c"), echo}) {
            server.addAccount(account);
        }
        // A fatal failure here keeps the test body from running at all, though TearDown still
        // runs.
        ASSERT_TRUE(server.start());
    }

    void TearDown() override {
        const std::vector<std::string> errors = server.errors();
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty vector.
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    // True only when both ends agree: the client finished its sign-on and the server lists the
    // user as online. The second half matters to tests that send to this user right afterwards,
    // since a message for someone not yet online would be stored instead of relayed.
    bool signOn(RawClient& client, const std::string& uin, const std::string& password) {
        return client.signOn(server.loginPort(), server.bosPort(), uin, password) &&
               server.waitFor([&] { return server.isOnline(uin); });
    }

    // Returns void because the ASSERT macros need a function without a result. Alice goes first,
    // so she is already online when Bob arrives.
    void signOnBoth() {
        ASSERT_TRUE(signOn(alice, kAlice, "a"));
        ASSERT_TRUE(signOn(bob, kBob, "b"));
    }

    // The cookie is the caller's handle on the message: the server's acknowledgement and the
    // recipient's one both bring it back. The result tells only that the frame was sent, not that
    // the server accepted it.
    static bool sendText(RawClient& from, const std::u16string& to, const std::u16string& text,
                         uint64_t cookie, bool unicode = false) {
        FLAP_GENERAL frame(SNAC_04_06_CLI_SEND_ICBM_CH1::Create(cookie, to, text, unicode));
        return from.send(frame);
    }

    // Declared before the clients so that it is destroyed after them, as members are destroyed in
    // reverse order.
    TestServer server;
    RawClient alice;
    RawClient bob;
};

struct RelayCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char* name;
    std::u16string text;
    bool unicode;
};

class TestServerRelay : public TestServerMessaging,
                        public ::testing::WithParamInterface<RelayCase> {};

// Follows one message through the whole exchange: Alice's 04/06 reaches Bob as 04/07, the server
// confirms to Alice with 04/0C, and Bob's own acknowledgement comes back to her as 04/0B.
TEST_P(TestServerRelay, CarriesTheMessageAndBothAcknowledgements) {
    signOnBoth();
    // All eight bytes differ, so a swapped byte order or a cut-off half would show up in the
    // comparisons below.
    const uint64_t cookie = 0x1122334455667788;
    ASSERT_TRUE(sendText(alice, u"5678", GetParam().text, cookie, GetParam().unicode));

    const auto incoming = Next<SNAC_04_07_SRV_CLIENT_ICBM>(bob, 0x04, 0x07);
    ASSERT_TRUE(incoming);
    const t_ptr<ICQMessage> message = incoming->readMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->senderUin, u"1234");
    EXPECT_EQ(message->text, GetParam().text);
    EXPECT_TRUE(message->hasStatus);

    const auto serverAck = Next<SNAC_04_0C_SRV_MSG_ACK>(alice, 0x04, 0x0C);
    ASSERT_TRUE(serverAck);
    EXPECT_EQ(serverAck->cookie(), cookie);

    // Built from the message Bob received, so the cookie has to survive the way out and the way
    // back. In the relayed copy the user named must be Bob, the one who acknowledged.
    FLAP_GENERAL clientAck(BuildAcknowledgement(*incoming));
    ASSERT_TRUE(bob.send(clientAck));
    const t_ptr<SNAC> relayedAck = alice.receiveSnac(0x04, 0x0B);
    ASSERT_TRUE(relayedAck);
    const std::optional<UinNotice> ack = ReadIcbmNotice(BytesOf(*relayedAck->body()));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->cookie, cookie);
    EXPECT_EQ(ack->uin, kBob);
}

// The second text starts with U+0416, which has no place in a one-byte Latin character set, so it
// can only arrive intact if the Unicode form is kept all the way.
INSTANTIATE_TEST_SUITE_P(Cases, TestServerRelay,
                         ::testing::Values(RelayCase{"Plain", u"hi there", false},
                                           RelayCase{"Unicode", u"\u0416\u00fc\u00df", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestServerMessaging, PresenceFollowsSignOnStatusAndSignOff) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    ASSERT_TRUE(signOn(bob, kBob, "b"));
    auto online = Next<SNAC_03_0B_SRV_USER_ONLINE>(alice, 0x03, 0x0B);
    // Also stops on null, which leaves it to the assertion after the loop to report that Bob's
    // notice never came.
    while (online && online->uin() != u"5678") {
        online = Next<SNAC_03_0B_SRV_USER_ONLINE>(alice, 0x03, 0x0B);  // the echo contact first
    }
    ASSERT_TRUE(online);
    EXPECT_EQ(StatusOf(*online), 0);
    // Bob signed on second, so this notice is about a contact who was online before him; it does
    // not depend on Alice changing anything.
    const auto seen = Next<SNAC_03_0B_SRV_USER_ONLINE>(bob, 0x03, 0x0B);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->uin(), u"1234");

    FLAP_GENERAL away(make_t<SNAC_01_1E_CLI_SET_STATUS>(1));
    ASSERT_TRUE(bob.send(away));
    const auto changed = Next<SNAC_03_0B_SRV_USER_ONLINE>(alice, 0x03, 0x0B);
    ASSERT_TRUE(changed);
    EXPECT_EQ(StatusOf(*changed), 1);
    // Polled rather than read once, so the test does not depend on whether the server stores the
    // status before or after it tells the contacts.
    EXPECT_TRUE(server.waitFor([&] { return server.status(kBob) == 1; }));

    // Bob sends no farewell; the closed connection alone has to produce the offline notice.
    bob.close();
    const auto offline = Next<SNAC_03_0C_SRV_USER_OFFLINE>(alice, 0x03, 0x0C);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->uin(), u"5678");
    EXPECT_TRUE(server.waitFor([&] { return !server.isOnline(kBob); }));
}

// The same message class serves both directions, but its number changes meaning: Alice writes the
// recipient, 5678, and Bob must read the sender, 1234.
TEST_F(TestServerMessaging, TypingIsRelayedWithTheSender) {
    signOnBoth();
    FLAP_GENERAL typing(make_t<SNAC_04_14_TYPING_NOTIFICATION>(u"5678", kTypingBegun));
    ASSERT_TRUE(alice.send(typing));
    const auto relayed = Next<SNAC_04_14_TYPING_NOTIFICATION>(bob, 0x04, 0x14);
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->uin(), u"1234");
    EXPECT_EQ(relayed->state(), kTypingBegun);
}

TEST_F(TestServerMessaging, OfflineMessageIsStoredServedAndDeletedOnce) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    ASSERT_TRUE(sendText(alice, u"5678", u"while you were out", 77));
    // Waiting for the acknowledgement first means the server has dealt with the message, so the
    // store can be read next without polling.
    const auto stored = Next<SNAC_04_0C_SRV_MSG_ACK>(alice, 0x04, 0x0C);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->cookie(), 77u);
    ASSERT_EQ(server.offlineMessages(kBob).size(), 1u);

    ASSERT_TRUE(signOn(bob, kBob, "b"));
    // Bob sends no request here: his sign-on already asked for the stored messages.
    const auto reply = Next<SNAC_15_03_0041_SRV_OFFLINE_MESSAGE>(bob, 0x15, 0x03);
    ASSERT_TRUE(reply);
    const t_ptr<ICQMessage> message = reply->readMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->senderUin, u"1234");
    EXPECT_EQ(message->recipientUin, u"5678");
    EXPECT_TRUE(message->checkRecipient);
    EXPECT_EQ(message->text, u"while you were out");
    // The end marker has the same family and subtype as the message before it, so only the class
    // it decodes to tells them apart.
    EXPECT_TRUE(Next<SNAC_15_03_0042_SRV_END_OF_OFFLINE_MSGS>(bob, 0x15, 0x03));

    FLAP_GENERAL remove(make_t<SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ>(u"5678"));
    ASSERT_TRUE(bob.send(remove));
    // No reply to the deletion is awaited, so the store itself is polled until it is empty.
    ASSERT_TRUE(server.waitFor([&] { return server.offlineMessages(kBob).empty(); }));

    bob.close();
    // Without this wait the next signOn could take the old session, still listed as online, for
    // the new one.
    ASSERT_TRUE(server.waitFor([&] { return !server.isOnline(kBob); }));
    ASSERT_TRUE(signOn(bob, kBob, "b"));
    // Received untyped and cast afterwards, so the very first 15/03 is judged: a message served
    // again would fail the cast instead of being passed over.
    const t_ptr<SNAC> next = bob.receiveSnac(0x15, 0x03);
    ASSERT_TRUE(next);
    EXPECT_TRUE(t_ptr_cast<SNAC_15_03_0042_SRV_END_OF_OFFLINE_MSGS>(next))
        << "the deleted message is not served again";
}

TEST_F(TestServerMessaging, StoredMessagesCanBePlacedByTests) {
    OfflineMessage message{kCarol, "left earlier"};
    message.year = 2004;
    message.month = 3;
    // Must come before Bob signs on, because that is when stored messages are served. Carol never
    // connects; the sender is just a number in the record.
    server.storeOfflineMessage(kBob, message);
    ASSERT_TRUE(signOn(bob, kBob, "b"));
    const auto reply = Next<SNAC_15_03_0041_SRV_OFFLINE_MESSAGE>(bob, 0x15, 0x03);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->readMessage());
    EXPECT_EQ(reply->readMessage()->senderUin, u"7777");
    EXPECT_EQ(reply->readMessage()->text, u"left earlier");
}

TEST_F(TestServerMessaging, MessageToAnUnknownUserIsAnError) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    // No account has this number, so the message can be neither relayed nor stored. The whole
    // error body is compared, which means the two code bytes 00 04 must be all there is.
    ASSERT_TRUE(sendText(alice, u"4321", u"anyone?", 5));
    const t_ptr<SNAC> error = alice.receiveSnac(0x04, 0x01);
    ASSERT_TRUE(error);
    EXPECT_EQ(HexBytes(BytesOf(*error->body())), "00 04");
}

// Nobody signs on as 4444: the server plays that contact itself. Alice still gets the normal
// acknowledgement for her own message besides the echoed one.
TEST_F(TestServerMessaging, EchoContactAnswersWithTheSameText) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    ASSERT_TRUE(sendText(alice, u"4444", u"ping", 9));
    ASSERT_TRUE(Next<SNAC_04_0C_SRV_MSG_ACK>(alice, 0x04, 0x0C));
    const auto echoed = Next<SNAC_04_07_SRV_CLIENT_ICBM>(alice, 0x04, 0x07);
    ASSERT_TRUE(echoed);
    ASSERT_TRUE(echoed->readMessage());
    EXPECT_EQ(echoed->readMessage()->senderUin, u"4444");
    EXPECT_EQ(echoed->readMessage()->text, u"ping");
}

TEST_F(TestServerMessaging, FullInfoRequestGetsFourRepliesWithItsRequestId) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    // The request id is what ties the replies to this request; the start-up replies share their
    // family and subtype. The asking user comes first, then the user asked about.
    FLAP_GENERAL request(
        make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(0x12345678, u"1234", u"5678"));
    ASSERT_TRUE(alice.send(request));
    std::vector<uint16_t> subtypes;
    std::vector<uint16_t> flags;
    // The limit of 20 turns ends the loop when replies are missing. A turn is also spent on
    // replies that are skipped and on waits that bring nothing.
    for (int frames = 0; frames < 20 && subtypes.size() < 4; ++frames) {
        const auto reply = Next<SNAC_15_03_07DA_SRV_META_INFO_REPLY>(alice, 0x15, 0x03);
        if (!reply || reply->requestId() != 0x12345678u) {
            continue;  // the start-up's own replies come first
        }
        EXPECT_TRUE(reply->succeeded());
        subtypes.push_back(reply->infoSubtype());
        flags.push_back(reply->flags());
        // A failed cast skips its checks silently. The comparison of subtypes after the loop makes
        // up for that, since it fails unless all four kinds arrived in order. The 0x00D2 reply is
        // checked only there and for success.
        if (const auto basic = t_ptr_cast<SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO>(reply)) {
            EXPECT_EQ(basic->info().nick, u"Bee");
            EXPECT_EQ(basic->info().authorization, 1);
        }
        if (const auto more = t_ptr_cast<SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO>(reply)) {
            EXPECT_EQ(more->info().age, 33);
        }
        if (const auto notes = t_ptr_cast<SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO>(reply)) {
            EXPECT_EQ(notes->info().notes, u"likes tests");
        }
    }
    EXPECT_EQ(subtypes, (std::vector<uint16_t>{0x00C8, 0x00D2, 0x00DC, 0x00E6}));
    // The flag is 1 while more replies follow and 0 on the last, which is how a reader knows the
    // set is complete.
    EXPECT_EQ(flags, (std::vector<uint16_t>{1, 1, 1, 0}));
}

TEST_F(TestServerMessaging, FailedInfoRepliesCarryTheirResultOnly) {
    Account shy("8888", "s");
    shy.info.nick = "hidden";
    // A result other than success is planted together with a nickname, so the test can tell a
    // reply that leaves the details out from one that merely reports failure.
    shy.info.result = 0x32;
    // Added while the server is already running, unlike the fixture's accounts.
    server.addAccount(shy);
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    FLAP_GENERAL request(make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(9, u"1234", u"8888"));
    ASSERT_TRUE(alice.send(request));
    t_ptr<SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO> basic;
    for (int frames = 0; frames < 20 && !basic; ++frames) {
        basic = Next<SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO>(alice, 0x15, 0x03);
        // A basic info reply to some other request is dropped again, which sets the loop condition
        // back to searching.
        if (basic && basic->requestId() != 9) {
            basic.reset();
        }
    }
    ASSERT_TRUE(basic);
    EXPECT_FALSE(basic->succeeded());
    EXPECT_TRUE(basic->info().nick.empty());
}

// The refusal comes as a 15/01 error rather than as an info reply with a failed result, so it is
// awaited under another subtype than in the test before.
TEST_F(TestServerMessaging, InfoRequestForAnUnknownUserGetsAnError) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    FLAP_GENERAL request(make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(3, u"1234", u"4321"));
    ASSERT_TRUE(alice.send(request));
    const auto error = Next<SNAC_15_01_SRV_ICQEXT_ERROR>(alice, 0x15, 0x01);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), 0x0014);
}

TEST_F(TestServerMessaging, ListEditsApplyAndAreAcknowledgedPerItem) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    RawClient carol;
    // Carol has to be online before the edits, as she is to be told that Alice added her.
    ASSERT_TRUE(signOn(carol, kCarol, "c"));
    auto record = make_t<SSIRecord>();
    record->name = u"7777";
    record->groupId = 1;
    record->itemId = 13;

    struct EditStep {
        t_ptr<SNAC> snac;
        uint16_t result;
    };
    // A copy, so that the extra TLV goes into the update only; the plain record is still used by
    // both additions and by the deletions further down.
    auto awaiting = make_t<SSIRecord>(*record);
    // The value is empty because the presence of the TLV is itself the flag.
    awaiting->tlvs.push_back(MakeTLV(kSsiTlvAwaitingAuth, make_t<charvector>()));
    // The same record is added twice on purpose: the first time it is accepted, the second time it
    // is refused with 0x000A as already there. The update then works because the item exists.
    const EditStep steps[] = {
        {make_t<SNAC_13_08_CLI_SSI_ADD>(SSIRecordList{record}), 0x0000},
        {make_t<SNAC_13_08_CLI_SSI_ADD>(SSIRecordList{record}), 0x000A},
        {make_t<SNAC_13_09_CLI_SSI_UPDATE>(SSIRecordList{awaiting}), 0x0000},
    };
    // One acknowledgement is read for each edit before the next is sent, so a result can't be
    // matched to the wrong step.
    for (const EditStep& step : steps) {
        FLAP_GENERAL frame(step.snac);
        ASSERT_TRUE(alice.send(frame));
        const t_ptr<SNAC> ack = alice.receiveSnac(0x13, 0x0E);
        ASSERT_TRUE(ack);
        // The code travels high byte first: 0x000A is expected as 00 0A.
        const Bytes expected = {static_cast<uint8_t>(step.result >> 8),
                                static_cast<uint8_t>(step.result & 0xFF)};
        EXPECT_EQ(HexBytes(BytesOf(*ack->body())), HexBytes(expected));
    }
    const std::vector<SsiItem> list = server.serverList(kAlice);
    // Three entries from the fixture plus one: the refused second addition must not have left a
    // duplicate.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().name, kCarol);
    EXPECT_TRUE(list.back().hasTlv(kTlvAwaitingAuth));

    // Caused by the first addition, long before it is read here.
    const auto added = Next<SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED>(carol, 0x13, 0x1C);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added->uin(), u"1234");

    // The first deletion succeeds; the second finds nothing to delete and gets 0x0002. The list is
    // then back to its three original entries.
    for (const uint16_t result : {0x0000, 0x0002}) {
        FLAP_GENERAL remove(make_t<SNAC_13_0A_CLI_SSI_DELETE>(SSIRecordList{record}));
        ASSERT_TRUE(alice.send(remove));
        const t_ptr<SNAC> ack = alice.receiveSnac(0x13, 0x0E);
        ASSERT_TRUE(ack);
        EXPECT_EQ(HexBytes(BytesOf(*ack->body())),
                  HexBytes(Bytes{0x00, static_cast<uint8_t>(result)}));
    }
    EXPECT_EQ(server.serverList(kAlice).size(), 3u);
}

// Each step is sent under one subtype and delivered under the next: 13/18 arrives as 13/19 and
// 13/1A as 13/1B. As with typing, the number in it turns from the recipient into the sender.
TEST_F(TestServerMessaging, AuthorizationRequestAndReplyAreForwarded) {
    signOnBoth();
    FLAP_GENERAL request(make_t<SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST>(u"5678", u""));
    ASSERT_TRUE(alice.send(request));
    const auto asked = Next<SNAC_13_19_SRV_SSI_AUTH_REQUEST>(bob, 0x13, 0x19);
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked->uin(), u"1234");

    FLAP_GENERAL reply(make_t<SNAC_13_1A_CLI_SSI_AUTH_REPLY>(u"1234", u""));
    ASSERT_TRUE(bob.send(reply));
    const auto answered = Next<SNAC_13_1B_SRV_SSI_AUTH_REPLY>(alice, 0x13, 0x1B);
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered->uin(), u"5678");
    EXPECT_TRUE(answered->granted());
}

// ---- What tests make the server send ----

TEST_F(TestServerMessaging, OnDemandMessagesReadBackOnEveryChannel) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    ASSERT_TRUE(server.sendChannel1(kAlice, kCarol, "one"));
    // The literal is split because a hex escape takes in every hex digit that follows: joined,
    // \x9f and the letter e would be read as a single escape. The bytes are the UTF-8 form of the
    // second expected text.
    ASSERT_TRUE(server.sendChannel2(kAlice, kCarol,
                                    "Gr\xc3\xbc\xc3\x9f"
                                    "e",
                                    true));
    ASSERT_TRUE(server.sendChannel2(kAlice, kCarol, "plain two", false));
    ASSERT_TRUE(server.sendChannel4(kAlice, kCarol, "four"));
    // In the order of the calls above, since all four messages arrive under the same family and
    // subtype.
    const std::u16string expected[] = {u"one", u"Gr\u00fc\u00dfe", u"plain two", u"four"};
    for (const std::u16string& text : expected) {
        const auto message = Next<SNAC_04_07_SRV_CLIENT_ICBM>(alice, 0x04, 0x07);
        ASSERT_TRUE(message);
        ASSERT_TRUE(message->readMessage()) << "channel " << message->channel();
        EXPECT_EQ(message->readMessage()->senderUin, u"7777");
        EXPECT_EQ(message->readMessage()->text, text);
    }
    // Bob has an account but no session, so there is nobody to send to and the call reports false.
    EXPECT_FALSE(server.sendChannel1(kBob, kCarol, "not online"));
}

TEST_F(TestServerMessaging, OnDemandNoticesReadBack) {
    ASSERT_TRUE(signOn(alice, kAlice, "a"));
    // Carol is not signed on; the notice is made up by the test, so its status and capability come
    // from these arguments alone.
    ASSERT_TRUE(server.sendUserOnline(kAlice, kCarol, 0x0011, true));
    auto online = Next<SNAC_03_0B_SRV_USER_ONLINE>(alice, 0x03, 0x0B);
    ASSERT_TRUE(online);
    while (online->uin() != u"7777") {
        // Assigning inside the assertion stops the test on null before the loop condition reads
        // the number again.
        ASSERT_TRUE(online = Next<SNAC_03_0B_SRV_USER_ONLINE>(alice, 0x03, 0x0B));
    }
    EXPECT_EQ(StatusOf(*online), 0x0011);
    const t_ptr<TLV> caps = FindTLV(*online->tlvs(), 0x000D);
    ASSERT_TRUE(caps);
    const std::span<const uint8_t> value = caps->valueBytes();
    // Searches the whole value, so the capability may stand anywhere among others in the list.
    EXPECT_NE(std::search(value.begin(), value.end(), kCapabilityUtf8Messages.begin(),
                          kCapabilityUtf8Messages.end()),
              value.end());

    ASSERT_TRUE(server.sendTyping(kAlice, kCarol, kTypingTextTyped));
    const auto typing = Next<SNAC_04_14_TYPING_NOTIFICATION>(alice, 0x04, 0x14);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->uin(), u"7777");
    EXPECT_EQ(typing->state(), kTypingTextTyped);

    ASSERT_TRUE(server.sendAuthReply(kAlice, kCarol, false));
    const auto reply = Next<SNAC_13_1B_SRV_SSI_AUTH_REPLY>(alice, 0x13, 0x1B);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->granted());

    ASSERT_TRUE(server.sendUserOffline(kAlice, kCarol));
    const auto offline = Next<SNAC_03_0C_SRV_USER_OFFLINE>(alice, 0x03, 0x0C);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->uin(), u"7777");
}

// ---- The demo the standalone server serves ----

class TestServerDemo : public ::testing::Test {
protected:
    // Loads accounts and stored messages before the client signs on, because sign-on is when
    // contacts and stored messages are reported. Both are moved out of the local demo object,
    // which is not used again.
    void SetUp() override {
        AccountsFile demo = DemoAccounts();
        for (Account& account : demo.accounts) {
            server.addAccount(std::move(account));
        }
        for (auto& [to, message] : demo.offline) {
            server.storeOfflineMessage(to, std::move(message));
        }
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(client.signOn(server.loginPort(), server.bosPort(), "100100", "demo"));
    }

    void TearDown() override {
        const std::vector<std::string> errors = server.errors();
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    TestServer server;
    RawClient client;
};

TEST_F(TestServerDemo, ShowsContactsOnlineInTheirStatesAndOneAskingForAuthorization) {
    std::map<std::u16string, uint16_t> online;
    // Keyed by number, so a second notice for one contact replaces its status without counting
    // twice; the loop ends only with five different contacts. If one is missing, the null check
    // stops the test and tells how many had come.
    while (online.size() < 5) {
        const auto notice = Next<SNAC_03_0B_SRV_USER_ONLINE>(client, 0x03, 0x0B);
        ASSERT_TRUE(notice) << online.size() << " contacts online";
        online[std::u16string(notice->uin())] = StatusOf(*notice);
    }
    EXPECT_EQ(online, (std::map<std::u16string, uint16_t>{{u"100200", 0x20},
                                                          {u"100300", 0x01},
                                                          {u"100500", 0x00},
                                                          {u"100700", 0x11},
                                                          {u"100999", 0x00}}));
    // The contact that asks is also one of the five shown online.
    const auto asked = Next<SNAC_13_19_SRV_SSI_AUTH_REQUEST>(client, 0x13, 0x19);
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked->uin(), u"100500");
    // The message is still stored after sign-on: being served does not remove it, only a delete
    // request does.
    ASSERT_EQ(server.offlineMessages("100100").size(), 1u);
    EXPECT_EQ(server.offlineMessages("100100")[0].sender, "100600");
}

TEST_F(TestServerDemo, EchoTypesBackAndAnOnlineContactTakesMessagesWithoutStoringThem) {
    FLAP_GENERAL typing(make_t<SNAC_04_14_TYPING_NOTIFICATION>(u"100999", kTypingBegun));
    ASSERT_TRUE(client.send(typing));
    const auto typedBack = Next<SNAC_04_14_TYPING_NOTIFICATION>(client, 0x04, 0x14);
    ASSERT_TRUE(typedBack);
    EXPECT_EQ(typedBack->uin(), u"100999");
    EXPECT_EQ(typedBack->state(), kTypingBegun);

    // No client signs on as 100300, yet the server shows that contact online. The message must
    // therefore be acknowledged like a delivered one and leave nothing in the offline store.
    FLAP_GENERAL message(SNAC_04_06_CLI_SEND_ICBM_CH1::Create(31, u"100300", u"hi Bob", false));
    ASSERT_TRUE(client.send(message));
    ASSERT_TRUE(Next<SNAC_04_0C_SRV_MSG_ACK>(client, 0x04, 0x0C));
    EXPECT_TRUE(server.offlineMessages("100300").empty());
}

}  // namespace
}  // namespace vastren::testserver
