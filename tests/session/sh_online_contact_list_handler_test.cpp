// The online handler on a fake engine: the SNAC dispatch, privacy around status changes,
// acknowledgements, typing, authorization and offline messages.
#include "session/sh_online_contact_list_handler.h"

#include "../contacts/unwritable_folder.h"
#include "online_fixture.h"
#include "protocol/family04.h"

namespace vastren::testing::messaging {
namespace {

using testserver::ReadIcbmNotice;
using testserver::ReadMetaRequest;
using testserver::ReadSsiItems;
using testserver::SsiItem;
using testserver::TextFragments;

// Widens each char to one UTF-16 unit, which is right for ASCII alone.
std::u16string ToU16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// Feeds server frames straight to an online handler that the fixture owns. What the handler does
// is read from the engine's posted events, the contact list and the stored history.
class OnlineHandlerTest : public MessagingTest {
protected:
    void Receive(uint16_t family, uint16_t subtype, const Bytes& body) {
        online->Handle(Input(ServerFrame(family, subtype, body)));
    }
    // The owner is the account the message was kept for. It defaults to 1000, the account of these
    // tests; another number makes a stray message.
    void ReceiveOffline(const testserver::OfflineMessage& message, uint32_t owner = 1000) {
        Receive(
            0x15, 0x03,
            testserver::MetaReplyBody(owner, 0x0041, 2, testserver::OfflineMessageData(message)));
    }
    // Tells the handler that the server has no more stored messages, which is its cue to ask for
    // their deletion.
    void ReceiveEndOfOffline() {
        Receive(0x15, 0x03, testserver::MetaReplyBody(1000, 0x0042, 2, Bytes{0}));
    }

    void SetUp() override {
        // Must come first: the handler below takes a pointer to the list, which is not set up in
        // this class.
        MessagingTest::SetUp();
        online = std::make_unique<SHOnlineContactListHandler>(&engine, list.get());
    }

    // As a member of the derived class it is destroyed before the inherited engine and list, to
    // which it was given plain pointers.
    std::unique_ptr<SHOnlineContactListHandler> online;
};

// ---- Privacy and status ----

struct PrivacyCase {
    // Zero means that the account has no privacy item; then there is nothing to update and the
    // status goes out alone.
    int16_t privacyItemId;
    int32_t status;
    // The expected SNACs as family/subtype in hexadecimal, in the order of sending.
    std::vector<std::string> kinds;
    int mode;  // the 0x00CA byte, -1 when no update is sent
};

// When going invisible, the privacy setting is sent first, so it is in place before the server
// hears of the new status. For the other statuses the order is reversed. With item 7, invisible
// gives 13/09 with mode 3 and then 01/1E, while away gives 01/1E and then 13/09 with mode 4. Going
// offline sends neither.
TEST_F(OnlineHandlerTest, PrivacyUpdateGoesBeforeInvisibleAndAfterAnyOtherStatus) {
    const PrivacyCase cases[] = {
        {7, kStatusInvisible, {"13/09", "01/1E"}, 3},
        {7, kStatusOnline, {"01/1E", "13/09"}, 4},
        {7, kStatusAway, {"01/1E", "13/09"}, 4},
        {0, kStatusInvisible, {"01/1E"}, -1},
        {0, kStatusOnline, {"01/1E"}, -1},
        {7, kStatusOffline, {}, -1},
    };
    for (const PrivacyCase& c : cases) {
        engine.posted.clear();
        list->SetPrivacyItemId(c.privacyItemId);
        online->Handle(make_t<EventUserChangedDesiredStatus>(c.status));
        EXPECT_EQ(SentKinds(engine), c.kinds) << c.privacyItemId << " " << c.status;
        for (const SentSnac& snac : SentSnacs(engine)) {
            // Rows with mode -1 expect no 13/09, so their mode is not used here.
            if (snac.is(0x13, 0x09)) {
                // The update must address the item by the id set above, 7, and carry the mode as a
                // single byte.
                const SsiItem expected{"", 0, 7, 4, {{0x00CA, {static_cast<uint8_t>(c.mode)}}}};
                EXPECT_EQ(ReadSsiItems(snac.body), std::vector<SsiItem>{expected});
            }
        }
    }
}

TEST_F(OnlineHandlerTest, StatusSnacCarriesTheNewStatus) {
    online->Handle(make_t<EventUserChangedDesiredStatus>(kStatusDoNotDisturb));
    const std::vector<SentSnac> sent = SentSnacs(engine);
    // No privacy item was set in this test, so the status SNAC is the only one. Its body may go on
    // after these eight bytes, which are all that is compared.
    ASSERT_EQ(sent.size(), 1U);
    // TLV 0x0006: the flags word, then the status word.
    const Bytes expected = {0x00, 0x06, 0x00, 0x04, 0x01, 0x00, 0x00, 0x13};
    ASSERT_GE(sent[0].body.size(), expected.size());
    EXPECT_EQ(Bytes(sent[0].body.begin(), sent[0].body.begin() + 8), expected);
}

// ---- Dispatch ----

TEST_F(OnlineHandlerTest, FramesOnOtherChannelsAreIgnored) {
    // A complete presence notice apart from its channel, so nothing but the channel can be the
    // reason for ignoring it.
    online->Handle(
        Input(ServerFrame(0x03, 0x0B, testserver::UserInfoBlock("2000", 0, {}), 0, kChannelLogin)));
    EXPECT_FALSE(list->FindContact(u"2000"));
    EXPECT_TRUE(engine.posted.empty());
}

TEST_F(OnlineHandlerTest, PresenceNoticesSetStatusAndCapability) {
    Receive(0x03, 0x0B, testserver::UserInfoBlock("2000", 17, testserver::Utf8Capability()));
    // The notice itself created this contact. An online notice for an unknown UIN is taken in,
    // unlike a typing notice or an authorization reply.
    const t_ptr<Buddy> contact = list->FindContact(u"2000");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->Status(), 17);
    EXPECT_TRUE(contact->UnicodeCapable());
    Receive(0x03, 0x0C, testserver::UserOfflineBody("2000"));
    EXPECT_EQ(contact->Status(), -1);
    // One redraw for each notice.
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType,
                                                          EventContactListUpdated::kType}));
}

struct ChannelCase {
    const char* name;
    Bytes body;
    std::vector<std::string> sent;  // the acknowledgement, if any
};

// The channel decides about the acknowledgement alone: a message on channel 4 gets no 04/0B but is
// delivered like the others.
TEST_F(OnlineHandlerTest, MessagesAreAcknowledgedOnChannelsOneAndTwoOnly) {
    const ChannelCase cases[] = {
        {"channel 1",
         testserver::Channel1MessageBody(11, "2000", 0, TextFragments("hi", false)),
         {"04/0B"}},
        {"channel 2", testserver::Channel2MessageBody(12, "2000", "hi", false), {"04/0B"}},
        {"channel 4", testserver::Channel4MessageBody(14, "2000", "hi", 1), {}},
    };
    for (const ChannelCase& c : cases) {
        engine.posted.clear();
        Receive(0x04, 0x07, c.body);
        EXPECT_EQ(SentKinds(engine), c.sent) << c.name;
        EXPECT_EQ(PostedOf<EventIncomingMessage>(engine).size(), 1U) << c.name;
    }
}

TEST_F(OnlineHandlerTest, ChannelOneMessageIsAcknowledgedBeforeItIsStored) {
    Receive(0x04, 0x07,
            testserver::Channel1MessageBody(0x0102030405060708ULL, "2000", 0,
                                            TextFragments("hello", false)));
    ASSERT_FALSE(engine.posted.empty());
    // The acknowledgement must be the very first event posted, ahead of those that announce the
    // message.
    ASSERT_EQ(engine.posted[0]->type(), EventOutputFLAPBOS::kType);
    const auto ack = ReadIcbmNotice(SentSnacs(engine)[0].body);
    ASSERT_TRUE(ack);
    // The eight bytes of the cookie all differ, so a swapped or shortened cookie could not pass.
    EXPECT_EQ(ack->cookie, 0x0102030405060708ULL);
    EXPECT_EQ(ack->channel, 1);
    EXPECT_EQ(ack->uin, "2000");
    const auto records = HistoryOf(u"2000");
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(*records[0]->text, u"hello");
    EXPECT_TRUE(list->FindContact(u"2000")->Unread());
}

TEST_F(OnlineHandlerTest, UnicodeMessageIsReadAsUtf16) {
    Receive(0x04, 0x07, testserver::Channel1MessageBody(1, "2000", 0, TextFragments("ok", true)));
    const auto incoming = PostedOf<EventIncomingMessage>(engine);
    ASSERT_EQ(incoming.size(), 1U);
    EXPECT_EQ(incoming[0]->message()->text, u"ok");
}

TEST_F(OnlineHandlerTest, ServerAcknowledgementConfirmsTheSentMessage) {
    UseSendingAck(true);
    const t_ptr<Buddy> contact = ContactWithText(u"2000", u"out");
    list->SendMessage(contact);
    const auto sent = testserver::ReadOutgoingMessage(SentSnacs(engine)[0].body);
    ASSERT_TRUE(sent);
    // The next higher cookie belongs to no message that was sent, so the contact must go on
    // waiting; only the exact cookie confirms.
    Receive(0x04, 0x0C, testserver::ServerAckBody(sent->cookie + 1, 1, "2000"));
    EXPECT_TRUE(contact->Sending());
    Receive(0x04, 0x0C, testserver::ServerAckBody(sent->cookie, 1, "2000"));
    EXPECT_FALSE(contact->Sending());
    EXPECT_EQ(PostedOf<EventMessageSent>(engine).size(), 1U);
}

TEST_F(OnlineHandlerTest, WrittenFrameConfirmsWithoutAck) {
    UseSendingAck(false);
    const t_ptr<Buddy> contact = ContactWithText(u"2000", u"out");
    list->SendMessage(contact);
    // Without acknowledgements the serial of the written frame takes the place of the cookie. The
    // message then counts as sent and goes into the history.
    online->Handle(make_t<EventFLAPSentBOS>(static_cast<int32_t>(SentSnacs(engine)[0].serial)));
    EXPECT_FALSE(contact->Sending());
    EXPECT_EQ(HistoryOf(u"2000").size(), 1U);
}

struct TypingCase {
    uint16_t state;
    bool typing;
};

TEST_F(OnlineHandlerTest, TypingNoticeSetsTheFlagForStateTwoOnly) {
    const t_ptr<Buddy> contact = list->FindOrCreateContact(u"2000");
    // States 1 and 0 each follow a 2, so the flag has to be cleared and cannot just have been
    // false from before.
    for (const TypingCase c : {TypingCase{2, true}, {1, false}, {2, true}, {0, false}}) {
        engine.posted.clear();
        Receive(0x04, 0x14, testserver::TypingBody("2000", c.state));
        EXPECT_EQ(contact->Typing(), c.typing) << c.state;
        // The typing event comes before the redraw, once per notice, even when the flag is
        // cleared.
        EXPECT_EQ(PostedEvents(engine),
                  (std::vector<int32_t>{EventTypingNotificationReceived::kType,
                                        EventContactListUpdated::kType}));
        const auto notice = PostedOf<EventTypingNotificationReceived>(engine);
        ASSERT_EQ(notice.size(), 1U);
        EXPECT_EQ(*notice[0]->uin(), u"2000");
        EXPECT_EQ(notice[0]->state(), c.state);
    }
}

// A typing notice or an authorization reply from an unknown UIN creates no contact, whereas an
// authorization request and a "you were added" notice do.
TEST_F(OnlineHandlerTest, NoticesAboutStrangersChangeNothing) {
    Receive(0x04, 0x14, testserver::TypingBody("9", 2));
    Receive(0x13, 0x1B, testserver::AuthReplyBody("9", true, ""));
    Receive(0x07, 0x03, Bytes{0, 1});
    Receive(0x13, 0x0E, Bytes{0, 0});
    EXPECT_FALSE(list->FindContact(u"9"));
    EXPECT_TRUE(engine.posted.empty());
}

TEST_F(OnlineHandlerTest, AuthorizationRequestAndReply) {
    const t_ptr<Buddy> contact = list->FindOrCreateContact(u"2000");
    // Set by hand to give the replies something to clear.
    contact->SetAwaitingAuthorization(true);
    Receive(0x13, 0x19, testserver::AuthRequestBody("2000", "please"));
    EXPECT_TRUE(contact->AuthRequested());
    Receive(0x13, 0x1B, testserver::AuthReplyBody("2000", false, "no"));
    EXPECT_TRUE(contact->AwaitingAuthorization()) << "a refusal changes nothing";
    Receive(0x13, 0x1B, testserver::AuthReplyBody("2000", true, ""));
    EXPECT_FALSE(contact->AwaitingAuthorization());
    // Two redraws for three notices: the request and the grant each cause one, the refusal none.
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType,
                                                          EventContactListUpdated::kType}));
}

TEST_F(OnlineHandlerTest, AStrangersAuthorizationRequestBecomesATemporaryContactAskingIt) {
    Receive(0x13, 0x19, testserver::AuthRequestBody("9", "please"));
    const t_ptr<Buddy> stranger = list->FindContact(u"9");
    ASSERT_TRUE(stranger);
    // Item id 0 marks the contact as temporary.
    EXPECT_EQ(stranger->ItemId(), 0);
    EXPECT_TRUE(stranger->AuthRequested());
    EXPECT_EQ(PostedEvents(engine).back(), EventContactListUpdated::kType);
    // An empty body names nobody, so it must not create a contact.
    Receive(0x13, 0x19, Bytes{});
    EXPECT_EQ(list->AllContacts()->Count(), 1);
}

TEST_F(OnlineHandlerTest, YouWereAddedMakesStrangersTemporaryContactsAndSaysWho) {
    // With a name set, the notice shows the name; the contact without one appears under its UIN.
    list->FindOrCreateContact(u"2000")->SetName(make_s<std::u16string>(u"Bob"));
    Receive(0x13, 0x1C, testserver::YouWereAddedBody("2000"));
    EXPECT_EQ(list->AllContacts()->Count(), 1) << "a known contact stays as it is";
    Receive(0x13, 0x1C, testserver::YouWereAddedBody("3000"));
    const t_ptr<Buddy> added = list->FindContact(u"3000");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->ItemId(), 0);
    ASSERT_TRUE(list->Notice());
    // A second notice is added on a new line and does not replace the first, so earlier ones stay
    // readable.
    EXPECT_EQ(*list->Notice(), u"You were added by Bob\r\nYou were added by 3000");
    Receive(0x13, 0x1C, Bytes{});
    EXPECT_EQ(list->AllContacts()->Count(), 2);
    // A flood of them cannot grow the notice without end.
    for (int i = 0; i < 500; ++i) {
        Receive(0x13, 0x1C, testserver::YouWereAddedBody("3000"));
    }
    // Each further line takes 24 characters with its line break, so 500 of them would add about
    // 12000 if nothing limited the text.
    EXPECT_LE(list->Notice()->size(), ContactList::kMaxNoticeLength);
}

// ---- Offline messages ----

TEST_F(OnlineHandlerTest, OfflineMessagesAreDeliveredOnceInOrderThenDeleted) {
    const char* texts[] = {"one", "two", "three"};
    for (const char* text : texts) {
        // The three messages carry the same time, so their order can come only from their arrival
        // and not from sorting by date.
        ReceiveOffline({"2000", text, 2025, 6, 1, 12, 0, 1});
    }
    ReceiveEndOfOffline();
    const auto incoming = PostedOf<EventIncomingMessage>(engine);
    ASSERT_EQ(incoming.size(), 3U);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(incoming[i]->message()->text, ToU16(texts[i]));
    }
    const auto records = HistoryOf(u"2000");  // newest first
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(*records[0]->text, u"three");
    // With the newest first, the message that arrived first is the last record.
    EXPECT_EQ(*records[2]->text, u"one");
    EXPECT_EQ(records[2]->time.wYear, 2025);
    // One delete request covers all three messages; a request after each would show up here as
    // three entries.
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"15/02"}));
    const auto request = ReadMetaRequest(SentSnacs(engine)[0].body);
    ASSERT_TRUE(request);
    // The type of the delete request. It has to name our own account as owner.
    EXPECT_EQ(request->type, 0x003E);
    EXPECT_EQ(request->owner, 1000U);
}

TEST_F(OnlineHandlerTest, EndOfOfflineMessagesAlwaysSendsOneDelete) {
    // No messages came before the end notice, and the request still goes out, without any redraw.
    ReceiveEndOfOffline();
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"15/02"}));
    EXPECT_TRUE(PostedEvents(engine).empty());
}

TEST_F(OnlineHandlerTest, OfflineMessagesAreDeletedOnlyOnceTheyAreStored) {
    UnwritableFolder folder;
    // A file now stands where the account's history folder belongs, so storing the message fails.
    ASSERT_TRUE(folder.Block(directory + "1000", Unwritable::FileInTheWay));
    ReceiveOffline({"2000", "kept"});
    ReceiveEndOfOffline();
    // The end notice has arrived, but deleting now would lose a message that exists nowhere else,
    // so the request is held back.
    EXPECT_EQ(SentKinds(engine), std::vector<std::string>{}) << "the server would drop it";

    folder.Unblock();
    // Letting the retry time pass is enough: the handler side stores the message and then sends
    // the held request, with no second end notice from the server.
    Advance(kUnstoredRetryMs);
    EXPECT_EQ(HistoryOf(u"2000").size(), 1U);
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"15/02"}));
}

TEST_F(OnlineHandlerTest, OfflineMessageForAnotherOwnerIsDropped) {
    // The reply names 1001 while the account is 1000, so the message is dropped before a contact
    // is made for its sender.
    ReceiveOffline({"2000", "stray"}, 1001);
    EXPECT_FALSE(list->FindContact(u"2000"));
    EXPECT_TRUE(engine.posted.empty());
}

TEST_F(OnlineHandlerTest, UserDetailRepliesAreLeftToTheInformationWindows) {
    // Uses the same SNAC as the offline messages but another reply type, which this handler must
    // pass over without posting anything.
    Receive(0x15, 0x03,
            testserver::MetaReplyBody(1000, 0x07DA, 2,
                                      testserver::BasicInfoData(testserver::UserInfo{})));
    EXPECT_TRUE(engine.posted.empty());
}

// Each name would be contact 2000 once cut at its NUL or stripped of its control
// character: the notices are refused whole.
TEST_F(OnlineHandlerTest, NamesWithControlCharactersAreRefusedNotShortened) {
    // This contact has to exist: a name that was shortened to 2000 would then change it, and the
    // checks at the end would notice.
    const t_ptr<Buddy> contact = list->FindOrCreateContact(u"2000");
    contact->SetAwaitingAuthorization(true);
    // The explicit length 8 keeps the NUL and what follows it. The literals are split because an
    // octal escape takes up to three digits, so "\0456" would be read as \045 and a 6, and a
    // hexadecimal escape would swallow the digits of 2000.
    for (const std::string& name : {std::string("2000\0"
                                                "456",
                                                8),
                                    std::string("2000\n"),
                                    std::string("\x1b"
                                                "2000")}) {
        // Paired with the bodies below by index, so a new kind needs its body at the same place.
        const std::pair<const char*, std::pair<uint16_t, uint16_t>> kinds[] = {
            {"online", {0x03, 0x0B}},        {"offline", {0x03, 0x0C}},
            {"message", {0x04, 0x07}},       {"typing", {0x04, 0x14}},
            {"auth request", {0x13, 0x19}},  {"auth reply", {0x13, 0x1B}},
            {"you were added", {0x13, 0x1C}}};
        const Bytes bodies[] = {
            testserver::UserInfoBlock(name, 17, {}),
            testserver::UserOfflineBody(name),
            testserver::Channel1MessageBody(1, name, 0, TextFragments("intruder", false)),
            testserver::TypingBody(name, 2),
            testserver::AuthRequestBody(name, "please"),
            testserver::AuthReplyBody(name, true, ""),
            testserver::YouWereAddedBody(name),
        };
        for (size_t i = 0; i < std::size(kinds); ++i) {
            Receive(kinds[i].second.first, kinds[i].second.second, bodies[i]);
            // Checked after each notice, so a failure names the kind that got through.
            EXPECT_TRUE(engine.posted.empty()) << kinds[i].first;
        }
    }
    EXPECT_EQ(list->AllContacts()->Count(), 1);
    // The state a refused notice must leave alone: the online one carries status 17, the typing
    // one would set the flag, and the granting reply would end the wait for authorization.
    EXPECT_EQ(contact->Status(), -1);
    EXPECT_FALSE(contact->Typing());
    EXPECT_FALSE(contact->AuthRequested());
    EXPECT_TRUE(contact->AwaitingAuthorization());
    EXPECT_TRUE(HistoryOf(u"2000").empty());
}

TEST_F(OnlineHandlerTest, MalformedSnacsAreIgnored) {
    const std::pair<uint16_t, uint16_t> kinds[] = {{0x03, 0x0B}, {0x03, 0x0C}, {0x04, 0x07},
                                                   {0x04, 0x0C}, {0x04, 0x14}, {0x13, 0x19},
                                                   {0x13, 0x1B}, {0x13, 0x1C}, {0x15, 0x03}};
    // Bodies of zero, one and three bytes are too short for a complete notice. Each goes to all
    // nine kinds, and none may be read past its end or yield a sender.
    const Bytes bodies[] = {{}, {0x05}, {0xFF, 0xFF, 0xFF}};
    for (const auto& [family, subtype] : kinds) {
        for (const Bytes& body : bodies) {
            Receive(family, subtype, body);
        }
    }
    EXPECT_TRUE(PostedOf<EventIncomingMessage>(engine).empty());
    EXPECT_EQ(list->AllContacts()->Count(), 0) << "no contact without a UIN";
}

}  // namespace
}  // namespace vastren::testing::messaging
