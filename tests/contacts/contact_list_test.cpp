/*
 * Tests the contact list as the meeting point of server notices, the screen and the cache.
 * Presence notices and server records go in through the list; the tests then read contact state,
 * row order, posted update events and the saved file. Status -1 means offline, and group 0 with
 * item id 0 marks a temporary contact, one the server's list does not hold. Status, flags and
 * names all affect the sort order, so changes to them must leave the lists searchable. Later tests
 * cover chat windows, chain handlers, objects that outlive the list, and use from two threads.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <thread>

#include "config/program_directory.h"
#include "contacts_fixture.h"
#include "history/history.h"

namespace vastren::testing {
namespace {

constexpr int32_t kUpdated = EventContactListUpdated::kType;

const std::vector<uint8_t> kUtf8Capability = {0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1,
                                              0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

// Entries of 16 bytes: some other capability, then the UTF-8 one when asked for,
// starting at an offset of padding bytes.
std::vector<uint8_t> CapabilityBlock(bool withUtf8, size_t padding = 0) {
    // With a padding of 8 the filler is 24 bytes long, so the capability covers bytes 24 to 39 and
    // straddles two 16-byte entries.
    std::vector<uint8_t> block(16 + padding, 0xAB);
    if (withUtf8) {
        for (const uint8_t byte : kUtf8Capability) {
            block.push_back(byte);
        }
    }
    return block;
}

using PresenceTest = ContactsTest;

// An unknown UIN yields an offline contact without a name or server id. Asking again finds it, so
// neither a second contact nor a second event appears.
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
    // The unknown contact is created, yet no event is posted, unlike with EnsureContact.
    list->ContactOffline(u"42");
    ASSERT_TRUE(list->FindContact(u"42"));
    EXPECT_EQ(engine.Count(kUpdated), 0);
    list->ContactOnline(u"42", 1, std::nullopt);
    EXPECT_EQ(engine.Count(kUpdated), 1);
    list->ContactOffline(u"42");
    EXPECT_EQ(list->FindContact(u"42")->Status(), -1);
    EXPECT_EQ(engine.Count(kUpdated), 2);
    // The contact is already offline, so nothing changes and nothing is posted.
    list->ContactOffline(u"42");
    EXPECT_EQ(engine.Count(kUpdated), 2);
}

TEST_F(PresenceTest, OnlineMovesAboveOfflineAndReadsCapabilities) {
    Add(u"1", u"a");
    const t_ptr<Buddy> z = Add(u"2", u"z");
    list->ContactOnline(u"2", 17, CapabilityBlock(true));
    // Among offline contacts "a" sorts before "z"; being online outweighs the name.
    EXPECT_EQ(list->AllContacts()->At(0), z);
    EXPECT_EQ(z->Status(), 17);
    EXPECT_TRUE(z->UnicodeCapable());
    list->ContactOnline(u"2", 17, std::nullopt);  // no block: capability kept
    EXPECT_TRUE(z->UnicodeCapable());
    EXPECT_EQ(engine.Count(kUpdated), 1);  // the same status posts nothing
    // A block without the capability clears the flag, whereas a missing block leaves it alone.
    list->ContactOnline(u"2", 17, CapabilityBlock(false));
    EXPECT_FALSE(z->UnicodeCapable());
    // Only whole 16-byte entries count.
    list->ContactOnline(u"2", 17, CapabilityBlock(true, 8));
    EXPECT_FALSE(z->UnicodeCapable());
}

t_ptr<TLV> Tlv(uint16_t type, const std::vector<uint8_t>& value) {
    auto bytes = make_t<charvector>();
    for (const uint8_t byte : value) {
        bytes->append(static_cast<char>(byte));
    }
    return MakeTLV(type, bytes);
}

// The TLVs as a notice's chain holds them, read in place from their wire bytes.
t_ptr<TLVChain> ChainOf(const TLVVector& tlvs) {
    // Encoding the TLVs and joining them gives the wire form, so the chain variant also exercises
    // the parser.
    auto bytes = make_t<charvector>();
    for (const t_ptr<TLV>& tlv : tlvs) {
        const t_ptr<charvector> wire = tlv->encode();
        bytes->append(wire->data(), wire->length());
    }
    SpanReader reader(*bytes);
    return ReadTLVChain(bytes, reader);
}

// The same notices, handed over as TLVs or as a chain read in place.
TEST_F(PresenceTest, UserOnlineReadsStatusAndCapabilityTlvs) {
    // Both passes use the same list and contact. The last notice of the first pass leaves status 0
    // and no capability, so the second pass has to set both again.
    for (const bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "chain" : "TLVs");
        const auto notice = [&](const TLVVector& tlvs) {
            if (chain) {
                list->UserOnline(u"9", *ChainOf(tlvs));
            } else {
                list->UserOnline(u"9", tlvs);
            }
        };
        // The four status bytes are 12 34 00 01, and the expected status is 1: the last two bytes
        // count and 0x1234 is dropped.
        notice(TLVVector{Tlv(0x0001, {0, 0, 0, 5}), Tlv(0x0006, {0x12, 0x34, 0x00, 0x01}),
                         Tlv(0x000D, CapabilityBlock(true))});
        const t_ptr<Buddy> contact = list->FindContact(u"9");
        EXPECT_EQ(contact->Status(), 1);
        EXPECT_TRUE(contact->UnicodeCapable());
        // Without a status TLV the contact is online with status 0; without a capability TLV the
        // earlier capability stays.
        notice({});
        EXPECT_EQ(contact->Status(), 0);
        EXPECT_TRUE(contact->UnicodeCapable());
        // Two status bytes are too few, so 0x13 is not used and the status is 0. A capability TLV
        // that is present but empty clears the flag.
        notice(TLVVector{Tlv(0x0006, {0x00, 0x13}), Tlv(0x000D, {})});
        EXPECT_EQ(contact->Status(), 0);
        EXPECT_FALSE(contact->UnicodeCapable());
    }
}

TEST_F(PresenceTest, AllOfflineClearsStatusAndTypingAndPostsOnce) {
    for (const char16_t* uin : {u"1", u"2", u"3"}) {
        const t_ptr<Buddy> contact = Add(uin, uin);
        contact->SetStatus(0);
        contact->SetTyping(true);
    }
    // Drops events from the setup, because the last check compares the whole list of posted
    // events.
    engine.Forget();
    list->AllOffline();
    for (int32_t i = 0; i < list->AllContacts()->Count(); ++i) {
        EXPECT_EQ(list->AllContacts()->At(i)->Status(), -1);
        EXPECT_FALSE(list->AllContacts()->At(i)->Typing());
    }
    ExpectSearchable(list->AllContacts());
    // One event covers all three contacts, so the screen is not told once per contact.
    EXPECT_EQ(engine.posted, std::vector<int32_t>{kUpdated});
}

using ServerListTest = ContactsTest;

t_ptr<SSIRecord> Record(const std::u16string& name, uint16_t type, uint16_t groupId,
                        uint16_t itemId) {
    auto record = make_t<SSIRecord>();
    record->name = name;
    record->itemType = type;
    record->groupId = groupId;
    record->itemId = itemId;
    return record;
}

t_ptr<SSIRecord> GroupRecord(uint16_t id, const std::u16string& name) {
    // A group's own record carries the group id and has item id 0.
    return Record(name, kSsiTypeGroup, id, 0);
}

t_ptr<SSIRecord> ContactRecord(const std::u16string& uin, uint16_t groupId, uint16_t itemId,
                               const std::string& nickUtf8 = "", bool awaiting = false) {
    t_ptr<SSIRecord> record = Record(uin, kSsiTypeContact, groupId, itemId);
    // Without a nick the TLV is left out entirely. The list treats that as "not given" and keeps
    // the name it has.
    if (!nickUtf8.empty()) {
        record->tlvs.push_back(Tlv(0x0131, std::vector<uint8_t>(nickUtf8.begin(), nickUtf8.end())));
    }
    if (awaiting) {
        // The TLV has no value; its presence alone marks the contact as awaiting authorization.
        record->tlvs.push_back(Tlv(0x0066, {}));
    }
    return record;
}

// One batch mixes usable records with ones to be skipped: the root group with id 0, the record of
// type 9 and the null entry add nothing. What remains is two groups, two contacts and the privacy
// item id taken from the permit/deny record.
TEST_F(ServerListTest, BuildsGroupsContactsAndPrivacy) {
    list->ApplyServerList({
        GroupRecord(5, u"Friends"),
        ContactRecord(u"111", 5, 7, "Al\xc3\xa9", true),
        ContactRecord(u"222", 6, 8),  // its group comes later
        GroupRecord(6, u"Work"),
        Record(u"", kSsiTypePermitDeny, 0, 77),
        GroupRecord(0, u"root"),
        Record(u"x", 9, 1, 1),
        nullptr,
    });
    ASSERT_EQ(list->Groups()->Count(), 2);
    EXPECT_EQ(*list->Groups()->At(0)->Name(), u"Friends");
    EXPECT_EQ(list->PrivacyItemId(), 77);
    const t_ptr<Buddy> al = list->FindContact(u"111");
    ASSERT_TRUE(al);
    // The nick arrives as UTF-8, so the bytes C3 A9 become the single character U+00E9.
    EXPECT_EQ(*al->Name(), u"Al\u00e9");
    EXPECT_EQ(al->ItemId(), 7);
    EXPECT_TRUE(al->AwaitingAuthorization());
    EXPECT_EQ(al->GetGroup(), list->Groups()->FindById(5));
    const t_ptr<Buddy> late = list->FindContact(u"222");
    EXPECT_EQ(late->GroupId(), 6);
    // The contact was read before its group existed, so it has to be joined to the group
    // afterwards, in both directions.
    EXPECT_EQ(late->GetGroup(), list->Groups()->FindById(6));
    EXPECT_TRUE(list->Groups()->FindById(6)->Members()->HasMember(*late));
    // The whole batch posts one event and also writes the cache file.
    EXPECT_EQ(engine.Count(kUpdated), 1);
    EXPECT_TRUE(std::filesystem::exists(directory + "1000.xml"));
}

TEST_F(ServerListTest, DroppedGroupsAndContactsBecomeTemporary) {
    list->ApplyServerList({GroupRecord(5, u"Old"), GroupRecord(6, u"Kept"),
                           ContactRecord(u"1", 5, 10, "one"), ContactRecord(u"2", 6, 11),
                           ContactRecord(u"3", 6, 12)});
    // The second list is complete in itself: what it leaves out is gone on the server. Contact 1
    // loses its whole group, and contact 3 is missing although its group stays.
    list->ApplyServerList({GroupRecord(6, u"Kept again"), ContactRecord(u"2", 6, 11)});
    ASSERT_EQ(list->Groups()->Count(), 1);
    EXPECT_EQ(*list->Groups()->At(0)->Name(), u"Kept again");
    for (const char16_t* uin : {u"1", u"3"}) {
        const t_ptr<Buddy> gone = list->FindContact(uin);
        ASSERT_TRUE(gone) << "still known";
        EXPECT_EQ(gone->GroupId(), 0);
        EXPECT_EQ(gone->ItemId(), 0);
    }
    // The name is kept, so a contact dropped by the server can still be recognised.
    EXPECT_EQ(*list->FindContact(u"1")->Name(), u"one");
    EXPECT_EQ(list->Groups()->At(0)->Members()->Count(), 1);
    EXPECT_EQ(list->PrivacyItemId(), 0);
}

// The cache nests contacts under their groups, and a contact whose group is unknown is not
// written. Contacts that arrive before their group must therefore be attached to it before the
// save, or they vanish at the next start.
TEST_F(ServerListTest, ContactsBeforeTheirGroupSurviveARestart) {
    const t_ptr<Buddy> early = Add(u"222", nullptr);
    // Unsent text belongs to the contact object, so applying the server list must update this
    // object's data without losing the text.
    early->SetOutgoingText(Text(u"unsent"));
    list->ApplyServerList({ContactRecord(u"222", 6, 8), ContactRecord(u"333", 7, 9),
                           GroupRecord(6, u"Work"), ContactRecord(u"444", 6, 10),
                           GroupRecord(7, u"Home")});
    list->Detach();  // the program ends
    const t_ptr<ContactList> reloaded = MakeList(u"1000");
    for (const auto& [uin, groupId] :
         {std::pair{u"222", 6}, std::pair{u"333", 7}, std::pair{u"444", 6}}) {
        const t_ptr<Buddy> contact = reloaded->FindContact(uin);
        ASSERT_TRUE(contact) << "lost from the cache";
        EXPECT_EQ(contact->GroupId(), groupId);
        EXPECT_TRUE(contact->GetGroup()->Members()->HasMember(*contact));
    }
    EXPECT_EQ(*reloaded->FindContact(u"222")->OutgoingText(), u"unsent");
}

TEST_F(ServerListTest, NickReplacesTheNameOnlyWhenGiven) {
    Add(u"7", u"mine");
    // This record has no nick TLV, so the local name stays.
    list->ApplyServerList({ContactRecord(u"7", 0, 3)});
    EXPECT_EQ(*list->FindContact(u"7")->Name(), u"mine");
    list->ApplyServerList({ContactRecord(u"7", 0, 3, "theirs")});
    EXPECT_EQ(*list->FindContact(u"7")->Name(), u"theirs");
    // A new name changes the sort position, so the contact has to be moved within the ordered
    // list.
    ExpectSearchable(list->AllContacts());
}

using SnapshotTest = ContactsTest;

// With offline contacts hidden, a group member needs a status, unread messages, typing or a
// conversation to be shown; an authorization request alone is not enough. Contact 12 has no group
// and is listed though it is offline.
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
            // A null row stands for the notice line and not for a contact.
            out.push_back(row ? row->UinText() : u"notice");
        }
        return out;
    };
    EXPECT_EQ(uins(list->VisibleSnapshot()),
              (std::vector<std::u16string>{u"15", u"14", u"13", u"11", u"12"}));

    // Settings are read at the next use after this call, so changing them on the following line
    // still takes effect.
    list->InvalidateSettings();
    settings.showOffline = true;
    list->SetNotice(Text(u"You have been disconnected by ICQ server"));
    // The notice comes first, then the authorization request, which now outranks a conversation.
    // Offline member 10 comes after the online one, and the contact without a group stays last.
    EXPECT_EQ(
        uins(list->VisibleSnapshot()),
        (std::vector<std::u16string>{u"notice", u"16", u"15", u"14", u"13", u"11", u"10", u"12"}));
    // An empty text removes the notice row, which leaves the seven contacts.
    list->SetNotice(Text(u""));
    EXPECT_EQ(list->VisibleSnapshot()->size(), 7u);
}

TEST_F(SnapshotTest, KeptRowsFollowEveryChangeOfWhatIsShown) {
    AddGroup(1, u"G");
    const t_ptr<Buddy> hidden = Add(u"10", u"offline in group", 1);
    const t_ptr<Buddy> shown = Add(u"11", u"online", 1);
    shown->SetStatus(0);
    Add(u"13", u"offline too", 1);
    const auto rows = list->VisibleSnapshot();
    // The pointers are compared, not the contents: an unchanged list must hand out the same rows
    // instead of building them again.
    EXPECT_EQ(list->VisibleSnapshot().get(), rows.get());  // unchanged: the same rows
    EXPECT_EQ(rows->size(), 1u);
    // Each change below alters what is shown without a status change of a listed row.
    const std::function<void()> changes[] = {
        [&] { hidden->MoveToGroup(0); },
        [&] { list->SetNotice(Text(u"notice")); },
        [&] { list->AddContact(list->CreateContact(12, u"12", nullptr)); },
        [&] {
            settings.showOffline = true;
            list->InvalidateSettings();
        },
    };
    // Starts at one row, and each change adds exactly one: the move out of the group, the notice,
    // contact 12, and finally contact 13 once offline contacts are shown. The size goes from 1 to
    // 5.
    size_t before = rows->size();
    for (const auto& change : changes) {
        change();
        const auto now = list->VisibleSnapshot();
        EXPECT_EQ(now->size(), before + 1);
        before = now->size();
        for (size_t i = 0; i < now->size(); ++i) {
            if ((*now)[i]) {
                EXPECT_EQ(list->VisibleRowOf(*now, (*now)[i]->UinText()), static_cast<int32_t>(i));
                // Rows that are no longer current are still searched, by walking them.
                EXPECT_EQ(list->VisibleRowOf(*rows, (*now)[i]->UinText()),
                          (*now)[i] == shown ? 0 : -1);
            }
        }
    }
    EXPECT_EQ(list->VisibleRowOf(*list->VisibleSnapshot(), u"999"), -1);
}

TEST_F(SnapshotTest, SettingsAreReadOnceUntilInvalidated) {
    settings.sendingAck = false;
    EXPECT_FALSE(list->SendingAckSetting());
    settings.sendingAck = true;
    EXPECT_FALSE(list->SendingAckSetting());
    // A different setting comes from the same stored read, so the counter stays at one.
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
    // Add gives these contacts item ids equal to their UINs. The search starts at 50, so the taken
    // 49 and 51 do not matter yet.
    EXPECT_EQ(list->FreeItemId(), 50);
    Add(u"50", u"c");
    Add(u"52", u"d");
    // With 50, 51 and 52 in use, the next free id is 53.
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
    // The factory owns the windows and the list receives plain pointers, so the factory must live
    // as long as the list may use them.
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
    // The first call shows the new window as well, so two calls give a count of two.
    EXPECT_EQ(factory.windows[0]->shown, 2);
    EXPECT_EQ(factory.titles, std::vector<std::u16string>{u"77"});
    EXPECT_EQ(list->FindChatWindow(u"77"), factory.windows[0].get());
    // Removes the list's entry only; the factory still owns the window. The next open must
    // therefore create a second one.
    list->ForgetChatWindow(u"77");
    EXPECT_EQ(list->FindChatWindow(u"77"), nullptr);
    list->OpenChatWindow(contact);
    EXPECT_EQ(factory.windows.size(), 2u);
}

struct CountingHandler : ContactListHandler {
    CountingHandler(IChainHost* engine, int* leaves)
        : ContactListHandler(engine), leaves_(leaves) {}
    void Handle(t_ptr<Event>) override {}
    void LeaveOnline() override { ++*leaves_; }
    // Points to the test's counter, which must outlive the handler.
    int* leaves_;
};

TEST_F(ContactsTest, HandlerJoinsTheChainAndLeavesOnDetach) {
    int leaves = 0;
    ContactListOptions options;
    options.directory = directory;
    // Returns built-in defaults, so this list does not depend on a settings file.
    options.readSettings = [] { return ContactListSettings{}; };
    options.makeHandler = [&](IChainHost* e, ContactList*) {
        return std::make_unique<CountingHandler>(e, &leaves);
    };
    const t_ptr<ContactList> own = ContactList::Create(&engine, Text(u"2000"), options);
    // The handler joins the chain while the list is being created, with no separate call.
    ASSERT_EQ(engine.chain.size(), 1u);
    own->Detach();
    EXPECT_TRUE(engine.chain.empty());
    // Detach notifies the handler once, takes it out of the chain and saves the cache.
    EXPECT_EQ(leaves, 1);
    EXPECT_TRUE(std::filesystem::exists(directory + "2000.xml"));
}

TEST_F(ContactsTest, ContactsOutliveTheirList) {
    const t_ptr<Buddy> kept = Add(u"5", u"kept");
    const t_ptr<Buddy> deleted = Add(u"6", u"deleted");
    list->RemoveContact(deleted);
    EXPECT_EQ(list->FindContact(u"6"), nullptr);
    // A removed contact loses its link to the list at once, while the list is still alive.
    EXPECT_EQ(deleted->Owner(), nullptr);
    list.reset();
    // The end of the list must clear the link in contacts that others still hold; otherwise the
    // calls below would reach a destroyed list.
    EXPECT_EQ(kept->Owner(), nullptr);
    kept->SetStatus(0);
    kept->MoveToGroup(3);
    EXPECT_EQ(kept->Status(), 0);
    // Without a list there is nowhere to look up group 3, so the result is null and not a stale
    // group.
    EXPECT_EQ(kept->GetGroup(), nullptr);
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

// One thread keeps changing status, typing and names, which all move contacts in the sorted lists,
// while the other takes snapshots and searches by UIN. A lookup made in the middle of a move must
// still succeed, and afterwards no contact may be lost or out of order.
TEST_F(ContactsTest, WorkerAndScreenThreadsKeepTheOrdersValid) {
    AddGroup(1, u"G");
    std::vector<t_ptr<Buddy>> contacts;
    for (int i = 0; i < 30; ++i) {
        // Builds the UINs 500 to 529 from two decimal digits.
        const std::u16string uin = u"5" + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
                                   std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        // Odd numbers go into group 1 and even ones into no group, so 15 of the 30 are members.
        contacts.push_back(Add(uin, uin.c_str(), static_cast<uint16_t>(i % 2)));
    }
    std::thread worker([&] {
        for (int round = 0; round < 300; ++round) {
            const t_ptr<Buddy>& contact = contacts[static_cast<size_t>(round % 30)];
            // Every third round takes the contact offline and the others give it a changing
            // status, so it keeps crossing between the online and offline parts.
            list->ContactOnline(contact->UinText(), round % 3 == 0 ? -1 : round % 20, std::nullopt);
            contact->SetTyping(round % 4 == 0);
            contact->SetName(Text(round % 5 == 0 ? u"" : u"n" + contact->UinText()));
            if (round % 50 == 0) {
                list->AllOffline();
            }
        }
    });
    size_t rows = 0;
    for (int round = 0; round < 300; ++round) {
        const s_ptr<std::vector<t_ptr<Buddy>>> snapshot = list->VisibleSnapshot();
        // The snapshot is walked without the list's lock, so its rows must stay alive and readable
        // while the worker changes the contacts.
        for (const t_ptr<Buddy>& contact : *snapshot) {
            // Adding up the results makes real use of each read; the total only needs to be above
            // zero.
            rows += contact->DisplayName().size() + (contact->State().typing ? 1 : 0);
        }
        EXPECT_TRUE(list->FindContact(contacts[static_cast<size_t>(round % 30)]->UinText()));
    }
    // The worker must be finished before the final checks, since its next change could alter the
    // order they examine.
    worker.join();
    EXPECT_GT(rows, 0u);
    const auto guard = list->Lock();
    ExpectSearchable(list->AllContacts());
    ExpectSearchable(list->Groups()->At(0)->Members());
    EXPECT_EQ(list->AllContacts()->Count(), 30);
    EXPECT_EQ(list->Groups()->At(0)->Members()->Count(), 15);
}

TEST_F(ContactsTest, AHistoryIsMadeOnceInTheListsFolderAlsoAfterTheListHasGone) {
    const t_ptr<Buddy> asked = Add(u"77", u"seven");
    const t_ptr<Buddy> later = Add(u"78", u"eight");
    t_ptr<History> fromOther;
    // Two threads may ask for the first time at once; both must get the same object, not one each.
    // The result is read only after the join.
    std::thread other([&] { fromOther = asked->GetHistory(); });
    const t_ptr<History> fromHere = asked->GetHistory();
    other.join();
    EXPECT_EQ(fromHere, fromOther);
    // The first contact has its history by now and the second has not. The second must still find
    // the list's folder after the list itself is gone.
    list.reset();
    EXPECT_EQ(asked->GetHistory(), fromHere);
    for (const t_ptr<Buddy>& contact : {asked, later}) {
        EXPECT_EQ(contact->GetHistory()->indexFilePath()->rfind(directory, 0), 0u);
    }
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(ContactsTest, DefaultsComeFromTheProgramDirectoryAndConfig) {
    // This value is shared by the whole process, so the end of the test sets it back to empty.
    SetProgramDirectory(directory);
    std::ofstream(directory + "Vastren.config", std::ios::binary)
        << "SOUND=False\r\nSHOW_OFFLINE=True\r\nSENDING_ACK=False\r\n";
    const ContactListSettings read = ReadSettingsFromConfig();
    EXPECT_FALSE(read.sound);
    // Vibration is not in the file, so this checks its default, while the other three come from
    // the file with values read from their lines.
    EXPECT_TRUE(read.vibration);
    EXPECT_TRUE(read.showOffline);
    EXPECT_FALSE(read.sendingAck);

    // A null engine and empty options are allowed; folder and settings then come from the program
    // directory and its config file.
    const t_ptr<ContactList> own = ContactList::Create(nullptr, Text(u"3000"), {});
    EXPECT_EQ(own->CachePath(), directory + "3000.xml");
    EXPECT_TRUE(own->ShowOfflineSetting());
    SetProgramDirectory("");
}

}  // namespace
}  // namespace vastren::testing
