#include <gtest/gtest.h>

#include <array>

#include "contacts_fixture.h"

namespace vastren::testing {
namespace {

constexpr int32_t kUpdated = EventContactListUpdated::kType;

const std::vector<uint8_t> kUtf8Capability = {0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1,
                                              0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

// Entries of 16 bytes: some other capability, then the UTF-8 one when asked for,
// starting at an offset of padding bytes.
std::vector<uint8_t> CapabilityBlock(bool withUtf8, size_t padding = 0) {
    std::vector<uint8_t> block(16 + padding, 0xAB);
    if (withUtf8) {
        for (const uint8_t byte : kUtf8Capability) {
            block.push_back(byte);
        }
    }
    return block;
}

using PresenceTest = ContactsTest;

TEST_F(PresenceTest, EnsureContactCreatesOnceAndPostsOnce) {
    list->EnsureContact(u"555");
    const t_ptr<Buddy> contact = list->FindContact(u"555");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->ItemId(), 0);
    EXPECT_FALSE(contact->Name());
    EXPECT_EQ(contact->Status(), -1);
    EXPECT_EQ(engine.Count(kUpdated), 1);
    list->EnsureContact(u"555");
    EXPECT_EQ(engine.Count(kUpdated), 1);
    EXPECT_EQ(list->AllContacts()->Count(), 1);
}

TEST_F(PresenceTest, OfflineForUnknownIsSilentAndForOfflineIsNothing) {
    list->ContactOffline(u"42");
    ASSERT_TRUE(list->FindContact(u"42"));
    EXPECT_EQ(engine.Count(kUpdated), 0);
    list->ContactOnline(u"42", 1, std::nullopt);
    EXPECT_EQ(engine.Count(kUpdated), 1);
    list->ContactOffline(u"42");
    EXPECT_EQ(list->FindContact(u"42")->Status(), -1);
    EXPECT_EQ(engine.Count(kUpdated), 2);
    list->ContactOffline(u"42");
    EXPECT_EQ(engine.Count(kUpdated), 2);
}

TEST_F(PresenceTest, OnlineMovesAboveOfflineAndReadsCapabilities) {
    Add(u"1", u"a");
    const t_ptr<Buddy> z = Add(u"2", u"z");
    list->ContactOnline(u"2", 17, CapabilityBlock(true));
    EXPECT_EQ(list->AllContacts()->At(0), z);
    EXPECT_EQ(z->Status(), 17);
    EXPECT_TRUE(z->UnicodeCapable());
    list->ContactOnline(u"2", 17, std::nullopt);  // no block: capability kept
    EXPECT_TRUE(z->UnicodeCapable());
    EXPECT_EQ(engine.Count(kUpdated), 1);  // the same status posts nothing
    list->ContactOnline(u"2", 17, CapabilityBlock(false));
    EXPECT_FALSE(z->UnicodeCapable());
    // Only whole 16-byte entries count.
    list->ContactOnline(u"2", 17, CapabilityBlock(true, 8));
    EXPECT_FALSE(z->UnicodeCapable());
}

TEST_F(PresenceTest, UserOnlineReadsTheStatusWord) {
    const std::array<uint8_t, 4> away = {0x12, 0x34, 0x00, 0x01};
    list->UserOnline(u"9", away, std::nullopt);
    EXPECT_EQ(list->FindContact(u"9")->Status(), 1);
    list->UserOnline(u"9", std::nullopt, std::nullopt);
    EXPECT_EQ(list->FindContact(u"9")->Status(), 0);
    const std::array<uint8_t, 2> tooShort = {0x00, 0x01};
    list->UserOnline(u"9", std::span<const uint8_t>(tooShort), std::nullopt);
    EXPECT_EQ(list->FindContact(u"9")->Status(), 0);
}

TEST_F(PresenceTest, AllOfflineClearsStatusAndTypingAndPostsOnce) {
    for (const char16_t* uin : {u"1", u"2", u"3"}) {
        const t_ptr<Buddy> contact = Add(uin, uin);
        contact->SetStatus(0);
        contact->SetTyping(true);
    }
    engine.Forget();
    list->AllOffline();
    for (int32_t i = 0; i < list->AllContacts()->Count(); ++i) {
        EXPECT_EQ(list->AllContacts()->At(i)->Status(), -1);
        EXPECT_FALSE(list->AllContacts()->At(i)->Typing());
    }
    ExpectSearchable(list->AllContacts());
    EXPECT_EQ(engine.posted, std::vector<int32_t>{kUpdated});
}

using ServerListTest = ContactsTest;

ServerListRecord GroupRecord(uint16_t id, const std::u16string& name) {
    return {name, kItemGroup, 0, id, {}};
}

ServerListRecord ContactRecord(const std::u16string& uin, uint16_t groupId, uint16_t itemId,
                               const std::string& nickUtf8 = "", bool awaiting = false) {
    ServerListRecord record{uin, kItemContact, itemId, groupId, {}};
    if (!nickUtf8.empty()) {
        record.tlvs.push_back({0x0131, std::vector<uint8_t>(nickUtf8.begin(), nickUtf8.end())});
    }
    if (awaiting) {
        record.tlvs.push_back({0x0066, {}});
    }
    return record;
}

TEST_F(ServerListTest, BuildsGroupsContactsAndPrivacy) {
    list->ApplyServerList({
        GroupRecord(5, u"Friends"),
        ContactRecord(u"111", 5, 7, "Al\xc3\xa9", true),
        ContactRecord(u"222", 6, 8),  // its group comes later
        GroupRecord(6, u"Work"),
        {u"", kItemPermitDeny, 77, 0, {}},
        GroupRecord(0, u"root"),
        {u"x", 9, 1, 1, {}},
    });
    ASSERT_EQ(list->Groups()->Count(), 2);
    EXPECT_EQ(*list->Groups()->At(0)->Name(), u"Friends");
    EXPECT_EQ(list->PrivacyItemId(), 77);
    const t_ptr<Buddy> al = list->FindContact(u"111");
    ASSERT_TRUE(al);
    EXPECT_EQ(*al->Name(), u"Al\u00e9");
    EXPECT_EQ(al->ItemId(), 7);
    EXPECT_TRUE(al->AwaitingAuthorization());
    EXPECT_EQ(al->GetGroup(), list->Groups()->FindById(5));
    const t_ptr<Buddy> late = list->FindContact(u"222");
    EXPECT_EQ(late->GroupId(), 6);
    EXPECT_EQ(list->Groups()->FindById(6)->Members()->Count(), 0);
    EXPECT_EQ(engine.Count(kUpdated), 1);
    EXPECT_TRUE(std::filesystem::exists(directory + "1000.xml"));
}

TEST_F(ServerListTest, DroppedGroupsAndContactsBecomeTemporary) {
    list->ApplyServerList({GroupRecord(5, u"Old"), GroupRecord(6, u"Kept"),
                           ContactRecord(u"1", 5, 10, "one"), ContactRecord(u"2", 6, 11),
                           ContactRecord(u"3", 6, 12)});
    list->ApplyServerList({GroupRecord(6, u"Kept again"), ContactRecord(u"2", 6, 11)});
    ASSERT_EQ(list->Groups()->Count(), 1);
    EXPECT_EQ(*list->Groups()->At(0)->Name(), u"Kept again");
    for (const char16_t* uin : {u"1", u"3"}) {
        const t_ptr<Buddy> gone = list->FindContact(uin);
        ASSERT_TRUE(gone) << "still known";
        EXPECT_EQ(gone->GroupId(), 0);
        EXPECT_EQ(gone->ItemId(), 0);
    }
    EXPECT_EQ(*list->FindContact(u"1")->Name(), u"one");
    EXPECT_EQ(list->Groups()->At(0)->Members()->Count(), 1);
    EXPECT_EQ(list->PrivacyItemId(), 0);
}

TEST_F(ServerListTest, NickReplacesTheNameOnlyWhenGiven) {
    Add(u"7", u"mine");
    list->ApplyServerList({ContactRecord(u"7", 0, 3)});
    EXPECT_EQ(*list->FindContact(u"7")->Name(), u"mine");
    list->ApplyServerList({ContactRecord(u"7", 0, 3, "theirs")});
    EXPECT_EQ(*list->FindContact(u"7")->Name(), u"theirs");
    ExpectSearchable(list->AllContacts());
}

using SnapshotTest = ContactsTest;

TEST_F(SnapshotTest, ShowOfflineOffHidesOfflineGroupMembersOnly) {
    AddGroup(1, u"G");
    Add(u"10", u"offline in group", 1);
    Add(u"11", u"online in group", 1)->SetStatus(0);
    Add(u"12", u"temporary");
    Add(u"13", u"unread", 1)->SetUnread(true);
    Add(u"14", u"typing", 1)->SetTyping(true);
    Add(u"15", u"talking", 1)->SetConversation(true);
    Add(u"16", u"auth", 1)->SetAuthRequested(true);
    const auto uins = [](const s_ptr<std::vector<t_ptr<Buddy>>>& rows) {
        std::vector<std::u16string> out;
        for (const t_ptr<Buddy>& row : *rows) {
            out.push_back(row ? row->UinText() : u"notice");
        }
        return out;
    };
    EXPECT_EQ(uins(list->VisibleSnapshot()),
              (std::vector<std::u16string>{u"15", u"14", u"13", u"11", u"12"}));

    list->InvalidateSettings();
    settings.showOffline = true;
    list->SetNotice(Text(u"You have been disconnected by ICQ server"));
    EXPECT_EQ(
        uins(list->VisibleSnapshot()),
        (std::vector<std::u16string>{u"notice", u"16", u"15", u"14", u"13", u"11", u"10", u"12"}));
    list->SetNotice(Text(u""));
    EXPECT_EQ(list->VisibleSnapshot()->size(), 7u);
}

TEST_F(SnapshotTest, SettingsAreReadOnceUntilInvalidated) {
    settings.sendingAck = false;
    EXPECT_FALSE(list->SendingAckSetting());
    settings.sendingAck = true;
    EXPECT_FALSE(list->SendingAckSetting());
    EXPECT_TRUE(list->SoundSetting());
    EXPECT_EQ(settingsReads, 1);
    list->InvalidateSettings();
    EXPECT_TRUE(list->SendingAckSetting());
    EXPECT_EQ(settingsReads, 2);
}

using ItemIdTest = ContactsTest;

TEST_F(ItemIdTest, FreeItemIdSkipsIdsInUse) {
    EXPECT_EQ(list->FreeItemId(), 50);
    Add(u"49", u"a");
    Add(u"51", u"b");
    EXPECT_EQ(list->FreeItemId(), 50);
    Add(u"50", u"c");
    Add(u"52", u"d");
    EXPECT_EQ(list->FreeItemId(), 53);
}

struct FakeChatWindow : IChatWindow {
    void ShowAndBringToTop() override { ++shown; }
    int shown = 0;
};

struct FakeChatFactory : IChatWindowFactory {
    IChatWindow* CreateChatWindow(ContactList& list, const t_ptr<Buddy>& contact) override {
        titles.push_back(contact->UinText());
        // The list's lock is held; it is recursive, so the window may read the list.
        EXPECT_TRUE(list.FindContact(contact->UinText()));
        windows.push_back(std::make_unique<FakeChatWindow>());
        return windows.back().get();
    }
    std::vector<std::u16string> titles;
    std::vector<std::unique_ptr<FakeChatWindow>> windows;
};

using ChatRegistryTest = ContactsTest;

TEST_F(ChatRegistryTest, OneWindowPerContactUntilForgotten) {
    FakeChatFactory factory;
    list->SetChatWindowFactory(&factory);
    const t_ptr<Buddy> contact = Add(u"77", u"x");
    list->OpenChatWindow(contact);
    list->OpenChatWindow(contact);
    ASSERT_EQ(factory.windows.size(), 1u);
    EXPECT_EQ(factory.windows[0]->shown, 2);
    EXPECT_EQ(factory.titles, std::vector<std::u16string>{u"77"});
    EXPECT_EQ(list->FindChatWindow(u"77"), factory.windows[0].get());
    list->ForgetChatWindow(u"77");
    EXPECT_EQ(list->FindChatWindow(u"77"), nullptr);
    list->OpenChatWindow(contact);
    EXPECT_EQ(factory.windows.size(), 2u);
}

struct CountingHandler : ContactListHandler {
    CountingHandler(IEngine* engine, int* leaves) : ContactListHandler(engine), leaves_(leaves) {}
    void Handle(t_ptr<Event>) override {}
    void LeaveOnline() override { ++*leaves_; }
    int* leaves_;
};

TEST_F(ContactsTest, HandlerJoinsTheChainAndLeavesOnDetach) {
    int leaves = 0;
    ContactListOptions options;
    options.directory = directory;
    options.readSettings = [] { return ContactListSettings{}; };
    options.makeHandler = [&](IEngine* e, ContactList*) {
        return std::make_unique<CountingHandler>(e, &leaves);
    };
    const t_ptr<ContactList> own = ContactList::Create(&engine, Text(u"2000"), options);
    ASSERT_EQ(engine.chain.size(), 1u);
    own->Detach();
    EXPECT_TRUE(engine.chain.empty());
    EXPECT_EQ(leaves, 1);
    EXPECT_TRUE(std::filesystem::exists(directory + "2000.xml"));
}

TEST_F(ContactsTest, ContactsOutliveTheirList) {
    const t_ptr<Buddy> kept = Add(u"5", u"kept");
    const t_ptr<Buddy> deleted = Add(u"6", u"deleted");
    list->RemoveContact(deleted);
    EXPECT_EQ(list->FindContact(u"6"), nullptr);
    EXPECT_EQ(deleted->Owner(), nullptr);
    list.reset();
    EXPECT_EQ(kept->Owner(), nullptr);
    kept->SetStatus(0);
    kept->MoveToGroup(3);
    EXPECT_EQ(kept->Status(), 0);
    EXPECT_EQ(kept->GetGroup(), nullptr);
}

}  // namespace
}  // namespace vastren::testing
