// The user's list edits: the SNACs that tell the server, the model following its answers,
// cache saves and events; and the list changes other sessions make.
#include <functional>

#include "common/accept_edits.h"
#include "contacts/contact_list_cache.h"
#include "engine/events.h"
#include "foundation/text.h"
#include "messaging_fixture.h"

namespace vastren::testing::messaging {
namespace {

using testserver::ReadAuthReply;
using testserver::ReadAuthRequest;
using testserver::ReadBuddyAdd;
using testserver::ReadSsiItems;
using testserver::SsiItem;

// Runs a ContactList through the user's edits and through changes from other sessions, then
// compares the SNACs left in engine.posted, the model, the cache file and the posted events. A
// typical test makes an edit, checks the 13/08, 13/09 or 13/0A that went out, passes result codes
// to Answer and then looks at the model, which for most edits changes only at that point. Result 0
// accepts an item; 0x000A is used as a refusal. Posted events pile up in the engine, so tests with
// several stages clear them in between. Each test starts online with groups 2 and 3 and with Ann,
// UIN 12345, in group 2.
class EditsTest : public MessagingTest {
protected:
    void SetUp() override {
        MessagingTest::SetUp();
        list->Groups()->Append(make_t<Group>(int16_t{2}, Text(u"Friends")));
        list->Groups()->Append(make_t<Group>(int16_t{3}, Text(u"Work")));
        // Ann holds item id 51, which leaves 50 free below her. A first new item therefore gets
        // 50, and a second one made while 50 is held gets 52.
        listed = list->CreateContact(51, u"12345", Text(u"Ann"));
        list->AddContact(listed);
        listed->MoveToGroup(2);
    }

    // The items of the one edit SNAC between the begin and end SNACs.
    std::vector<SsiItem> EditItems(uint16_t subtype) {
        const std::vector<SentSnac> sent = SentSnacs(engine);
        // The first match wins, so a later SNAC of the same subtype stays hidden until
        // engine.posted is cleared.
        for (const SentSnac& snac : sent) {
            if (snac.is(0x13, subtype)) {
                // A body that cannot be read gives the same empty vector as a SNAC that was not
                // sent, so a comparison with expected items fails in both cases.
                return ReadSsiItems(snac.body).value_or(std::vector<SsiItem>{});
            }
        }
        return {};
    }

    // The UINs the cache file holds now.
    std::vector<std::u16string> CachedUins() {
        ContactListOptions options;
        options.directory = directory;
        options.readSettings = [] { return ContactListSettings{}; };
        // A second list with no engine, on the same directory and own UIN, loads what the tested
        // list saved. The result thus shows the file, not the model in memory.
        const auto copy = make_t<ContactList>(nullptr, Text(u"1000"), options);
        copy->LoadCache();
        return Order(copy->AllContacts());
    }

    static std::vector<std::u16string> Order(const t_ptr<BuddyList>& contacts) {
        std::vector<std::u16string> uins;
        for (int32_t i = 0; i < contacts->Count(); ++i) {
            uins.push_back(contacts->At(i)->UinText());
        }
        return uins;
    }

    // The server's 13/0E for the oldest edit still waiting.
    void Answer(std::vector<uint16_t> results) { list->EditAnswered(0, results); }

    static SSIRecordList Records(std::vector<t_ptr<SSIRecord>> records) {
        return SSIRecordList(records.begin(), records.end());
    }
    static t_ptr<SSIRecord> GroupItem(uint16_t id, const std::string& name) {
        auto record = make_t<SSIRecord>();
        record->itemType = kSsiTypeGroup;
        record->name = Utf8ToWide(name);
        // A group is identified by its group id, so itemId keeps its default. The group items the
        // list itself sends carry item id 0.
        record->groupId = id;
        return record;
    }
    // The item type keeps its default, which the list takes for a contact. The nick is stored as
    // its raw bytes in a kSsiTlvNick TLV, and without a nick no TLV is added.
    static t_ptr<SSIRecord> ContactItem(const std::string& uin, uint16_t group, uint16_t item,
                                        const std::string& nick = {}) {
        auto record = make_t<SSIRecord>();
        record->name = Utf8ToWide(uin);
        record->groupId = group;
        record->itemId = item;
        if (!nick.empty()) {
            auto value = make_t<charvector>();
            value->append(reinterpret_cast<const uint8_t*>(nick.data()),
                          static_cast<int32_t>(nick.size()));
            record->tlvs.push_back(MakeTLV(kSsiTlvNick, value));
        }
        return record;
    }

    // Shares the contact the list holds, so a test can read its group, item id and flags after an
    // edit without looking it up again.
    t_ptr<Buddy> listed;
};

TEST_F(EditsTest, DeleteRemovesEveryItemOfTheUinOnceTheServerAccepts) {
    // A client that moved by updating the item in place left the UIN in two groups.
    list->ApplyServerList(Records({GroupItem(2, "Friends"), GroupItem(3, "Work"),
                                   ContactItem("12345", 3, 60), ContactItem("12345", 2, 51)}));
    // Drops whatever applying the server list posted, so the exact sequences below start with the
    // delete.
    engine.posted.clear();
    list->DeleteContact(u"12345");
    // There is no 13/12 yet: the transaction stays open until the server has answered.
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/0A"}));
    // Both items go in one 13/0A, group 2 before group 3, although the server list above named
    // them the other way round.
    EXPECT_EQ(EditItems(0x0A),
              (std::vector<SsiItem>{{"12345", 2, 51, 0, {}}, {"12345", 3, 60, 0, {}}}));
    EXPECT_TRUE(list->FindContact(u"12345")) << "kept until the server answered";

    // One result for each item of the SNAC, so two items need two zeros.
    Answer({0, 0});
    EXPECT_FALSE(list->FindContact(u"12345"));
    EXPECT_EQ(list->Groups()->FindById(2)->Members()->Count(), 0);
    EXPECT_TRUE(CachedUins().empty());
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/0A", "13/09", "13/12"}));
    // Both groups lost an item, so one 13/09 updates both. TLV 0x00C8 lists the item ids of a
    // group's members and is empty for each group here.
    EXPECT_EQ(EditItems(0x09), (std::vector<SsiItem>{{"Friends", 2, 0, 1, {{0x00C8, {}}}},
                                                     {"Work", 3, 0, 1, {{0x00C8, {}}}}}));
}

TEST_F(EditsTest, ARefusedEditLeavesTheModelAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(ContactList&)> edit;
        const char16_t* notice;
    };
    // The cases run in turn on the same list, so each one relies on the refusal before it having
    // left the model as it was. The add passes no nick, which is why its notice names the UIN
    // where the others can show a name.
    const Case cases[] = {
        {"delete", [](ContactList& l) { l.DeleteContact(u"12345"); },
         u"Could not delete Ann: the server refused the item"},
        {"move", [](ContactList& l) { l.MoveContact(u"12345", 3); },
         u"Could not move Ann: the server refused the item"},
        {"add", [](ContactList& l) { l.AddNewContact(u"555", nullptr, 3, false); },
         u"Could not add 555: the server refused the item"},
        {"rename group", [](ContactList& l) { l.RenameGroup(3, u"Job"); },
         u"Could not rename the group Work: the server refused the item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.posted.clear();
        c.edit(*list);
        Answer({0x000A});
        // A refusal must close the transaction too, so the last SNAC is still the end of the edit.
        EXPECT_EQ(SentKinds(engine).back(), "13/12");
        // These checks cover all four edits at once: Ann keeps her place and item, 555 was not
        // created and Work keeps its name.
        EXPECT_EQ(listed->GroupId(), 2);
        EXPECT_EQ(listed->ItemId(), 51);
        EXPECT_FALSE(list->FindContact(u"555"));
        EXPECT_EQ(*list->Groups()->FindById(3)->Name(), u"Work");
        ASSERT_TRUE(list->Notice());
        EXPECT_EQ(*list->Notice(), c.notice);
    }
}

TEST_F(EditsTest, DeletingTemporaryContactSendsNothing) {
    // The contact gets no server item, so its deletion can finish locally without an answer.
    list->FindOrCreateContact(u"777");
    // Writes 777 to the cache first, so that its absence from the file afterwards proves that the
    // delete saved the list again.
    list->SaveCache();
    list->DeleteContact(u"777");
    EXPECT_TRUE(SentSnacs(engine).empty());
    EXPECT_FALSE(list->FindContact(u"777"));
    EXPECT_EQ(CachedUins(), (std::vector<std::u16string>{u"12345"}));
    // Exactly one update event may come from the three calls together.
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
}

TEST_F(EditsTest, EditsWaitForTheOnlineState) {
    engine.SetOnline(false);
    // Without this flag GrantAuthorization would have nothing to grant even online, and its check
    // below would prove nothing.
    listed->SetAuthRequested(true);
    list->DeleteContact(u"12345");
    list->MoveContact(u"12345", 3);
    list->AddNewContact(u"555", nullptr, 3, false);
    list->CreateGroup(u"New");
    list->RequestAuthorization(u"12345");
    list->GrantAuthorization(u"12345");
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_TRUE(list->FindContact(u"12345"));
    EXPECT_TRUE(listed->AuthRequested());
}

TEST_F(EditsTest, MoveAddsAFreshItemAndThenDeletesTheOldOne) {
    // Makes the new item carry TLV 0x0066 next to the nick in 0x0131, which shows that a move
    // keeps the authorization mark.
    listed->SetAwaitingAuthorization(true);
    list->MoveContact(u"12345", 3);
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/08"}));
    // The moved contact gets item id 50, since Ann's old item still holds 51 until it is deleted.
    EXPECT_EQ(EditItems(0x08),
              (std::vector<SsiItem>{
                  {"12345", 3, 50, 0, {{0x0131, Bytes{'A', 'n', 'n'}}, {0x0066, {}}}}}));
    // The model waits: Ann stays in Friends until the new item is accepted.
    EXPECT_EQ(listed->GroupId(), 2);

    Answer({0});
    EXPECT_EQ(listed->GroupId(), 3);
    EXPECT_EQ(listed->ItemId(), 50);
    EXPECT_EQ(list->Groups()->FindById(3)->Members()->Count(), 1);
    EXPECT_EQ(list->Groups()->FindById(2)->Members()->Count(), 0);
    // The accepted add triggers the rest: the delete of the old item, the update of both groups
    // and the end SNAC. The end goes out without waiting for the answer to the delete.
    EXPECT_EQ(SentKinds(engine),
              (std::vector<std::string>{"13/11", "13/08", "13/0A", "13/09", "13/12"}));
    EXPECT_EQ(EditItems(0x0A), (std::vector<SsiItem>{{"12345", 2, 51, 0, {}}}));
    // Friends has no members left, while Work lists item 50 as the two bytes 0, 50, high byte
    // first.
    EXPECT_EQ(EditItems(0x09), (std::vector<SsiItem>{{"Friends", 2, 0, 1, {{0x00C8, {}}}},
                                                     {"Work", 3, 0, 1, {{0x00C8, {0, 50}}}}}));
    // An old item the server kept is still deleted with the contact later.
    Answer({0x000A});
    EXPECT_EQ(list->ServerItemsOf(*listed), (std::vector<ServerItem>{{3, 50}, {2, 51}}));
}

TEST_F(EditsTest, MoveIntoTheSameGroupOnlySavesAndNotifies) {
    engine.SetOnline(false);  // nothing to tell the server
    list->MoveContact(u"12345", 2);
    EXPECT_TRUE(SentSnacs(engine).empty());
    // The event and the save happen even offline, because no server answer is needed.
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
    EXPECT_EQ(CachedUins(), (std::vector<std::u16string>{u"12345"}));
}

TEST_F(EditsTest, MovingTemporaryContactAddsIt) {
    list->FindOrCreateContact(u"777");
    list->MoveContact(u"777", 2);
    // A temporary contact has no old item, so the move turns into an add. There is no 0x0131 entry
    // because 777 has no nick.
    EXPECT_EQ(EditItems(0x08), (std::vector<SsiItem>{{"777", 2, 50, 0, {}}}));
    Answer({0});
    EXPECT_EQ(list->FindContact(u"777")->ItemId(), 50);
    // No 13/0A appears, unlike in the move of a listed contact, as there is nothing to delete.
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/08", "13/09", "13/12"}));
}

TEST_F(EditsTest, AddCreatesTheContactOnceTheServerAccepts) {
    list->AddNewContact(u"555", Text(u"Bo"), 3, true);
    // The 03/04 buddy add comes first and outside the begin and end pair, so SentSnacs(engine)[0]
    // below is that SNAC.
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"03/04", "13/11", "13/08"}));
    EXPECT_EQ(ReadBuddyAdd(SentSnacs(engine)[0].body), (std::vector<std::string>{"555"}));
    EXPECT_EQ(EditItems(0x08),
              (std::vector<SsiItem>{{"555", 3, 50, 0, {{0x0131, Bytes{'B', 'o'}}, {0x0066, {}}}}}));
    EXPECT_FALSE(list->FindContact(u"555"));

    // Only now does the contact exist, and it takes the id, nick, group and authorization mark
    // that were sent with the item.
    Answer({0});
    const t_ptr<Buddy> added = list->FindContact(u"555");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->ItemId(), 50);  // the smallest free id from 50 up
    EXPECT_EQ(*added->Name(), u"Bo");
    EXPECT_TRUE(added->AwaitingAuthorization());
    EXPECT_EQ(added->GroupId(), 3);
    EXPECT_EQ(CachedUins().size(), 2U);
    EXPECT_EQ(SentKinds(engine).back(), "13/12");
}

TEST_F(EditsTest, TheFirstContactOfAListWithoutGroupsMakesTheDefaultGroup) {
    // Removes the groups made in SetUp, so group 0 in the next call has no group to fall back on
    // and group 1 has to be made first.
    list->Clear();
    list->AddNewContact(u"555", nullptr, 0, false);
    EXPECT_EQ(EditItems(0x08), (std::vector<SsiItem>{{"General", 1, 0, 1, {}}}));
    Answer({0});
    ASSERT_TRUE(list->Groups()->FindById(1));
    EXPECT_EQ(*list->Groups()->FindById(1)->Name(), u"General");
    // The first answer accepted the group and this one accepts the contact, so two separate 13/08
    // SNACs were waiting.
    Answer({0});
    ASSERT_TRUE(list->FindContact(u"555"));
    EXPECT_EQ(list->FindContact(u"555")->GroupId(), 1);
    // One begin and one end enclose both adds, so the new group and its first contact form a
    // single transaction.
    EXPECT_EQ(SentKinds(engine),
              (std::vector<std::string>{"03/04", "13/11", "13/08", "13/08", "13/09", "13/12"}));
}

TEST_F(EditsTest, AnswersFindTheirEditByRequestId) {
    list->AddNewContact(u"555", nullptr, 3, false);
    list->AddNewContact(u"556", nullptr, 3, false);
    std::vector<uint32_t> ids;
    for (const SentSnac& snac : SentSnacs(engine)) {
        if (snac.is(0x13, 0x08)) {
            ids.push_back(snac.requestId);
        }
    }
    ASSERT_EQ(ids.size(), 2U);
    EXPECT_NE(ids[0], ids[1]);
    // Answers the second add first. Matching by order instead of by request id would create 555
    // here.
    list->EditAnswered(ids[1], {0});
    EXPECT_FALSE(list->FindContact(u"555"));
    ASSERT_TRUE(list->FindContact(u"556"));
    EXPECT_EQ(list->FindContact(u"556")->ItemId(), 52) << "the first add holds 50, Ann 51";
}

TEST_F(EditsTest, RenameStoresTheNickOnTheServerItem) {
    list->RenameContact(u"12345", Text(u"Annie"));
    // A rename does not wait for the server: the model changes at once, and the end SNAC is posted
    // without an answer.
    EXPECT_EQ(*listed->Name(), u"Annie");
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/09", "13/12"}));
    EXPECT_EQ(
        EditItems(0x09),
        (std::vector<SsiItem>{{"12345", 2, 51, 0, {{0x0131, Bytes{'A', 'n', 'n', 'i', 'e'}}}}}));
    engine.posted.clear();
    list->RenameContact(u"12345", Text(u"Annie"));
    EXPECT_TRUE(SentSnacs(engine).empty()) << "an unchanged nick is not sent again";
}

TEST_F(EditsTest, GroupsAreCreatedRenamedAndDeletedWhenEmpty) {
    list->CreateGroup(u" Family ");
    // The spaces around the name are trimmed. The new group gets id 1, since 2 and 3 are taken.
    EXPECT_EQ(EditItems(0x08), (std::vector<SsiItem>{{"Family", 1, 0, 1, {}}}));
    Answer({0});
    ASSERT_TRUE(list->Groups()->FindById(1));

    engine.posted.clear();
    list->RenameGroup(1, u"Kin");
    EXPECT_EQ(EditItems(0x09), (std::vector<SsiItem>{{"Kin", 1, 0, 1, {{0x00C8, {}}}}}));
    Answer({0});
    EXPECT_EQ(*list->Groups()->FindById(1)->Name(), u"Kin");

    engine.posted.clear();
    list->CreateGroup(u"Work");  // taken
    // The notice checked below comes from this refusal, the later of the two calls that send
    // nothing.
    list->DeleteGroup(2);        // Ann is in it
    EXPECT_TRUE(SentSnacs(engine).empty());
    EXPECT_EQ(*list->Notice(), u"The group Friends is not empty");

    list->DeleteGroup(1);
    EXPECT_EQ(EditItems(0x0A), (std::vector<SsiItem>{{"Kin", 1, 0, 1, {}}}));
    Answer({0});
    EXPECT_FALSE(list->Groups()->FindById(1));
    // Deleting an empty group needs no 13/09 afterwards, unlike deleting a contact, whose group
    // has to be updated.
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/0A", "13/12"}));
}

TEST_F(EditsTest, AnotherSessionsEditsApplyLive) {
    // The group and its contact arrive in one batch, with the group first, and both apply without
    // any answer to wait for.
    list->ServerItemsChanged(ServerEdit::Add,
                             Records({GroupItem(9, "Club"), ContactItem("600", 9, 70, "Cy")}));
    const t_ptr<Buddy> added = list->FindContact(u"600");
    ASSERT_TRUE(added);
    EXPECT_EQ(*added->Name(), u"Cy");
    EXPECT_EQ(list->Groups()->FindById(9)->Members()->Count(), 1);

    // A move there: the new item, then the old one goes.
    list->ServerItemsChanged(ServerEdit::Add, Records({ContactItem("12345", 3, 80)}));
    list->ServerItemsChanged(ServerEdit::Delete, Records({ContactItem("12345", 2, 51)}));
    // The contact follows its remaining item: with 51 in group 2 gone, item 80 in group 3 is the
    // only one left.
    EXPECT_EQ(listed->GroupId(), 3);
    EXPECT_EQ(list->ServerItemsOf(*listed), (std::vector<ServerItem>{{3, 80}}));

    list->ServerItemsChanged(ServerEdit::Update, Records({GroupItem(9, "Team")}));
    EXPECT_EQ(*list->Groups()->FindById(9)->Name(), u"Team");
    // Losing the server item does not delete the contact. It stays in the model and in the cache
    // with item id 0, though its group is gone.
    list->ServerItemsChanged(ServerEdit::Delete,
                             Records({ContactItem("600", 9, 70), GroupItem(9, "Team")}));
    EXPECT_FALSE(list->Groups()->FindById(9));
    EXPECT_EQ(added->ItemId(), 0) << "known still, as a temporary contact";
    EXPECT_EQ(CachedUins(), (std::vector<std::u16string>{u"12345", u"600"}));
    EXPECT_TRUE(SentSnacs(engine).empty());
}

TEST_F(EditsTest, AddOfAUserWhoAlreadyAuthorizedNeedsNoAuthorization) {
    // The list remembers a grant from someone it does not list, so the later add goes out without
    // TLV 0x0066 even though its last argument is true.
    list->AuthorizationGranted(u"555");
    EXPECT_FALSE(list->FindContact(u"555")) << "no contact is made for the grant";
    EXPECT_TRUE(engine.posted.empty());
    list->AddNewContact(u"555", Text(u"Bo"), 3, true);
    AcceptEdits(*list);
    EXPECT_FALSE(list->FindContact(u"555")->AwaitingAuthorization());
    EXPECT_EQ(EditItems(0x08),
              (std::vector<SsiItem>{{"555", 3, 50, 0, {{0x0131, Bytes{'B', 'o'}}}}}));
    engine.posted.clear();
    // The same call for a user who granted nothing sets the mark, so the remembered grant applies
    // to one UIN only.
    list->AddNewContact(u"556", Text(u"Cy"), 3, true);
    AcceptEdits(*list);
    EXPECT_TRUE(list->FindContact(u"556")->AwaitingAuthorization()) << "granted by another";
    // A grant for a listed contact clears its mark at once.
    list->AuthorizationGranted(u"556");
    EXPECT_FALSE(list->FindContact(u"556")->AwaitingAuthorization());
}

TEST_F(EditsTest, AddingAKnownContactChangesNothing) {
    // Name and group both differ from Ann's, so an add that overwrote the contact would show in
    // the checks below.
    list->AddNewContact(u"12345", Text(u"Other"), 3, true);
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_EQ(*listed->Name(), u"Ann");
    EXPECT_EQ(listed->GroupId(), 2);
}

TEST_F(EditsTest, AddWithoutAuthorizationAndEmptyNick) {
    list->AddNewContact(u"555", Text(u""), 2, false);
    EXPECT_EQ(EditItems(0x08), (std::vector<SsiItem>{{"555", 2, 50, 0, {}}}));
    Answer({0});
    const t_ptr<Buddy> added = list->FindContact(u"555");
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->Name());
    // The last argument was false, so the item has no 0x0066 entry and the new contact carries no
    // mark.
    EXPECT_FALSE(added->AwaitingAuthorization());
}

TEST_F(EditsTest, AuthorizationRequestAndGrant) {
    list->RequestAuthorization(u"12345");
    // Has to be an ASSERT, since the next line reads element 0 of the sent SNACs.
    ASSERT_EQ(SentKinds(engine), (std::vector<std::string>{"13/18"}));
    const auto request = ReadAuthRequest(SentSnacs(engine)[0].body);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->uin, "12345");
    EXPECT_EQ(request->reason, "");
    EXPECT_TRUE(PostedEvents(engine).empty()) << "the model does not change";

    engine.posted.clear();
    list->GrantAuthorization(u"12345");
    EXPECT_TRUE(engine.posted.empty()) << "nothing was asked";

    // A grant is sent only while the contact's request is pending. Sending it clears the flag and
    // posts one update event.
    listed->SetAuthRequested(true);
    list->GrantAuthorization(u"12345");
    ASSERT_EQ(SentKinds(engine), (std::vector<std::string>{"13/1A"}));
    const auto reply = ReadAuthReply(SentSnacs(engine)[0].body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->uin, "12345");
    EXPECT_TRUE(reply->granted);
    EXPECT_FALSE(listed->AuthRequested());
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
}

TEST_F(EditsTest, EditsOfUnknownUinsDoNothing) {
    list->DeleteContact(u"9");
    list->MoveContact(u"9", 3);
    list->RenameContact(u"9", Text(u"Nine"));
    list->RequestAuthorization(u"9");
    list->GrantAuthorization(u"9");
    // Covers SNACs and events alike, so an unknown UIN causes no traffic and no redraw.
    EXPECT_TRUE(engine.posted.empty());
}

}  // namespace
}  // namespace vastren::testing::messaging
