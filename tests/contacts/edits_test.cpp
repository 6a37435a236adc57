// The user's list edits: model changes, cache saves, events and the SNACs that tell the
// server.
#include "contacts/contact_list_cache.h"
#include "engine/events.h"
#include "messaging_fixture.h"

namespace vastren::testing::messaging {
namespace {

using testserver::ReadAuthReply;
using testserver::ReadAuthRequest;
using testserver::ReadBuddyAdd;
using testserver::ReadSsiItems;
using testserver::SsiItem;

class EditsTest : public MessagingTest {
protected:
    void SetUp() override {
        MessagingTest::SetUp();
        list->Groups()->Append(make_t<Group>(int16_t{2}, Text(u"Friends")));
        list->Groups()->Append(make_t<Group>(int16_t{3}, Text(u"Work")));
        listed = list->CreateContact(51, u"12345", Text(u"Ann"));
        list->AddContact(listed);
        listed->MoveToGroup(2);
    }

    // The items of the one edit SNAC between the begin and end SNACs.
    std::vector<SsiItem> EditItems(uint16_t subtype) {
        const std::vector<SentSnac> sent = SentSnacs(engine);
        for (const SentSnac& snac : sent) {
            if (snac.is(0x13, subtype)) {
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

    t_ptr<Buddy> listed;
};

TEST_F(EditsTest, DeleteTellsTheServerAndForgetsTheContact) {
    list->SaveCache();
    list->DeleteContact(u"12345");
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/0A", "13/12"}));
    EXPECT_EQ(EditItems(0x0A), (std::vector<SsiItem>{{"12345", 2, 51, 0, {}}}));
    EXPECT_FALSE(list->FindContact(u"12345"));
    EXPECT_TRUE(list->Groups()->FindById(2)->Members()->Count() == 0);
    EXPECT_TRUE(CachedUins().empty());
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
}

TEST_F(EditsTest, DeletingTemporaryContactSendsNothing) {
    list->FindOrCreateContact(u"777");
    list->SaveCache();
    list->DeleteContact(u"777");
    EXPECT_TRUE(SentSnacs(engine).empty());
    EXPECT_FALSE(list->FindContact(u"777"));
    EXPECT_EQ(CachedUins(), (std::vector<std::u16string>{u"12345"}));
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
}

TEST_F(EditsTest, DeleteAndAuthorizationWaitForTheOnlineState) {
    engine.SetOnline(false);
    listed->SetAuthRequested(true);
    list->DeleteContact(u"12345");
    list->RequestAuthorization(u"12345");
    list->GrantAuthorization(u"12345");
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_TRUE(list->FindContact(u"12345"));
    EXPECT_TRUE(listed->AuthRequested());
}

TEST_F(EditsTest, MoveSendsTheRecordWithAwaitingAuthorization) {
    listed->SetAwaitingAuthorization(true);
    list->MoveContact(u"12345", 3);
    EXPECT_EQ(listed->GroupId(), 3);
    EXPECT_EQ(list->Groups()->FindById(3)->Members()->Count(), 1);
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"13/11", "13/09", "13/12"}));
    EXPECT_EQ(EditItems(0x09), (std::vector<SsiItem>{{"12345", 3, 51, 0, {{0x0066, {}}}}}));
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
}

TEST_F(EditsTest, MoveIntoTheSameGroupOnlySavesAndNotifies) {
    engine.SetOnline(false);  // moves do not look at the flag
    list->MoveContact(u"12345", 2);
    EXPECT_TRUE(SentSnacs(engine).empty());
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
    EXPECT_EQ(CachedUins(), (std::vector<std::u16string>{u"12345"}));
}

TEST_F(EditsTest, MovingTemporaryContactCarriesItemIdZero) {
    list->FindOrCreateContact(u"777");
    list->MoveContact(u"777", 2);
    EXPECT_EQ(EditItems(0x09), (std::vector<SsiItem>{{"777", 2, 0, 0, {}}}));
}

TEST_F(EditsTest, AddCreatesContactAndTellsTheServer) {
    list->AddNewContact(u"555", Text(u"Bo"), 3, true);
    const t_ptr<Buddy> added = list->FindContact(u"555");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->ItemId(), 50);  // the smallest free id from 50 up
    EXPECT_EQ(*added->Name(), u"Bo");
    EXPECT_TRUE(added->AwaitingAuthorization());
    EXPECT_EQ(added->GroupId(), 3);
    EXPECT_EQ(SentKinds(engine), (std::vector<std::string>{"03/04", "13/11", "13/08", "13/12"}));
    EXPECT_EQ(ReadBuddyAdd(SentSnacs(engine)[0].body), (std::vector<std::string>{"555"}));
    EXPECT_EQ(EditItems(0x08), (std::vector<SsiItem>{{"555", 3, 50, 0, {{0x0066, {}}}}}));
    EXPECT_EQ(PostedEvents(engine), (std::vector<int32_t>{EventContactListUpdated::kType}));
    EXPECT_EQ(CachedUins().size(), 2U);
}

TEST_F(EditsTest, AddWithoutAuthorizationAndEmptyNick) {
    list->AddNewContact(u"555", Text(u""), 2, false);
    const t_ptr<Buddy> added = list->FindContact(u"555");
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->Name());
    EXPECT_FALSE(added->AwaitingAuthorization());
    EXPECT_EQ(EditItems(0x08), (std::vector<SsiItem>{{"555", 2, 50, 0, {}}}));
}

TEST_F(EditsTest, AddOfAUserWhoAlreadyAuthorizedNeedsNoAuthorization) {
    list->AuthorizationGranted(u"555");
    EXPECT_FALSE(list->FindContact(u"555")) << "no contact is made for the grant";
    EXPECT_TRUE(engine.posted.empty());
    list->AddNewContact(u"555", Text(u"Bo"), 3, true);
    EXPECT_FALSE(list->FindContact(u"555")->AwaitingAuthorization());
    EXPECT_EQ(EditItems(0x08), (std::vector<SsiItem>{{"555", 3, 50, 0, {}}}));
    engine.posted.clear();
    list->AddNewContact(u"556", Text(u"Cy"), 3, true);
    EXPECT_TRUE(list->FindContact(u"556")->AwaitingAuthorization()) << "granted by another";
    // A grant for a listed contact clears its mark at once.
    list->AuthorizationGranted(u"556");
    EXPECT_FALSE(list->FindContact(u"556")->AwaitingAuthorization());
}

TEST_F(EditsTest, AddingAKnownContactChangesNothing) {
    list->AddNewContact(u"12345", Text(u"Other"), 3, true);
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_EQ(*listed->Name(), u"Ann");
    EXPECT_EQ(listed->GroupId(), 2);
}

TEST_F(EditsTest, AuthorizationRequestAndGrant) {
    list->RequestAuthorization(u"12345");
    ASSERT_EQ(SentKinds(engine), (std::vector<std::string>{"13/18"}));
    const auto request = ReadAuthRequest(SentSnacs(engine)[0].body);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->uin, "12345");
    EXPECT_EQ(request->reason, "");
    EXPECT_TRUE(PostedEvents(engine).empty()) << "the model does not change";

    engine.posted.clear();
    list->GrantAuthorization(u"12345");
    EXPECT_TRUE(engine.posted.empty()) << "nothing was asked";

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
    list->RequestAuthorization(u"9");
    list->GrantAuthorization(u"9");
    EXPECT_TRUE(engine.posted.empty());
}

}  // namespace
}  // namespace vastren::testing::messaging
