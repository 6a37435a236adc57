/*
 * Checks that contacts stay in order and can be found by UIN, whatever order they arrive in. The
 * smaller tests fill a BuddyList by hand with loose contacts, while the others go through the
 * fixture's list by adding contacts or by applying server records. Most results are judged against
 * CompareUins or CompareDisplayOrder, so the keyed comparison is first held against the plain text
 * one. Arrivals supplies the same UINs in three orders, and SavedText turns the saved cache back
 * into text for comparing. The last two tests repeat the checks with 3000 contacts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "contacts/compare.h"
#include "contacts/contact_list_cache.h"
#include "contacts_fixture.h"

namespace vastren::testing {
namespace {

// Reduces a comparison result to -1, 0 or 1, since two comparisons may agree on the order and
// still return different numbers: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int SignOf(int value) {
    return (value > 0) - (value < 0);
}

// Builds a contact directly instead of through the fixture's list, for tests that fill a BuddyList
// themselves.
t_ptr<Buddy> Loose(const std::u16string& uin) {
    return make_t<Buddy>(nullptr, 0, Text(uin), nullptr);
}

// UIN texts at the edges of the numeric order and texts sharing a long beginning.
const std::vector<std::u16string> kEdgeTexts = {
    u"",
    u"0",
    u"00",
    u"7",
    u"007",
    u"10",
    u"123456789",
    u"0123456789",
    u"123456789x",
    u"9999999999999999999",   // 19 digits, the most that fit the value
    u"09999999999999999999",  // the same value behind a zero
    u"10000000000000000000",  // 20 digits
    u"18446744073709551615",  // 2^64 - 1
    u"18446744073709551616",  // 2^64
    u"99999999999999999999",
    u"100000000000000000000",   // 21 digits
    u"0200000000000000000000",  // 21 digits, larger, behind a zero
    u"Contact 100007919",
    u"Contact 100015838",
    u"Contact 10001583",  // a beginning of the one above
    u"Contact 1000158380",
    u"Contact \uFFFF0001",  // a unit above every ASCII one
    u"abc",
};

// Takes each ordered pair, a text with itself included, so equality and both argument orders are
// covered: 23 texts give 529 comparisons.
TEST(UinKeyTest, KeyedComparisonAgreesWithTheTexts) {
    const std::vector<std::u16string>& texts = kEdgeTexts;
    for (const std::u16string& a : texts) {
        for (const std::u16string& b : texts) {
            EXPECT_EQ(SignOf(CompareUins(a, UinKey(a), b, UinKey(b))), SignOf(CompareUins(a, b)))
                << std::string(a.begin(), a.end()) << " / " << std::string(b.begin(), b.end());
        }
    }
    // 19 nines stay below the 20-digit 10000000000000000000, although as plain text the 9 would
    // sort after the 1. These three lines use fixed places in kEdgeTexts, so inserting a text near
    // its start shifts what they compare.
    EXPECT_LT(CompareUins(texts[9], UinKey(texts[9]), texts[11], UinKey(texts[11])), 0);
    // 2^64 - 1 against 2^64: a key that wrapped at 64 bits would turn the second into 0 and
    // reverse the order.
    EXPECT_LT(CompareUins(texts[12], UinKey(texts[12]), texts[13], UinKey(texts[13])), 0);
    // With equal values the text with the leading zero comes first, so the two remain different
    // UINs with a fixed order.
    EXPECT_LT(CompareUins(texts[10], UinKey(texts[10]), texts[9], UinKey(texts[9])), 0);
}

// UINs in numeric order, and the same ones in the orders a list may arrive in.
const std::vector<std::u16string> kSorted = {u"5",    u"12",    u"99",     u"100",   u"0100",
                                             u"4567", u"40000", u"123456", u"99999", u"1000000"};

// Which 0 gives ascending order, 1 descending and 2 a mixed one. Sorting with CompareUins first
// makes the result independent of how kSorted is written down.
std::vector<std::u16string> Arrivals(int which) {
    std::vector<std::u16string> uins = kSorted;
    std::sort(uins.begin(), uins.end(), [](const std::u16string& a, const std::u16string& b) {
        return CompareUins(a, b) < 0;
    });
    if (which == 1) {
        std::reverse(uins.begin(), uins.end());
    } else if (which == 2) {
        // The first four UINs go to the end, then the swap breaks up the two ascending runs that
        // the rotation leaves, so neither appending nor prepending alone can build the list.
        std::rotate(uins.begin(), uins.begin() + 4, uins.end());
        std::swap(uins[1], uins[7]);
    }
    return uins;
}

using SearchTest = ContactsTest;

// Builds a list from each arrival order and expects the same result three times, with hits and
// misses checked on the way.
TEST_F(SearchTest, ArrivalOrderDoesNotChangeTheArrays) {
    std::vector<std::vector<std::u16string>> orders;
    for (int which = 0; which < 3; ++which) {
        const auto contacts = make_t<BuddyList>();
        for (const std::u16string& uin : Arrivals(which)) {
            contacts->Add(Loose(uin));
        }
        ExpectSearchable(contacts);
        // 6 would lie between 5 and 12, and 2000000 lies past the end, so a miss is tried both
        // inside the list and behind it.
        EXPECT_FALSE(contacts->FindByUin(u"6"));
        EXPECT_FALSE(contacts->FindByUin(u"2000000"));
        // A miss returns the complement of the place where the UIN would go. For the ten contacts
        // here that is ~10 = -11, and for a UIN before the first it is ~0 = -1, which stays
        // distinct from a hit at 0.
        EXPECT_EQ(contacts->SearchUin(u"2000000"), ~contacts->Count());
        EXPECT_EQ(contacts->SearchUin(u"1"), ~0);
        orders.push_back(Order(contacts));
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0], orders[2]);
    std::vector<std::u16string> numeric = orders[0];
    EXPECT_TRUE(std::is_sorted(numeric.begin(), numeric.end(),
                               [](const auto& a, const auto& b) { return CompareUins(a, b) < 0; }));
}

// The counter shows that the factory runs only on a miss: four calls create three contacts, and
// the second request for 300 returns the one already there.
TEST_F(SearchTest, FindOrAddCreatesOnlyWhatIsMissing) {
    const auto contacts = make_t<BuddyList>();
    int created = 0;
    const auto create = [&](const std::u16string& uin) {
        return contacts->FindOrAdd(uin, [&] {
            ++created;
            return Loose(uin);
        });
    };
    const t_ptr<Buddy> first = create(u"300");
    create(u"100");
    create(u"200");
    EXPECT_EQ(create(u"300"), first);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(Order(contacts), (std::vector<std::u16string>{u"100", u"200", u"300"}));
    ExpectSearchable(contacts);
}

// The factory answers a request for 20 with contact 40. Put into the gap found for 20, it would
// give 10, 40, 30 and break later binary searches, so the place has to come from the UIN of the
// contact made.
TEST_F(SearchTest, FindOrAddPlacesAContactOfAnotherUinByItsOwn) {
    const auto contacts = make_t<BuddyList>();
    contacts->Add(Loose(u"10"));
    contacts->Add(Loose(u"30"));
    const t_ptr<Buddy> made = contacts->FindOrAdd(u"20", [] { return Loose(u"40"); });
    EXPECT_EQ(made->UinText(), u"40");
    EXPECT_FALSE(contacts->FindByUin(u"20"));
    EXPECT_EQ(Order(contacts), (std::vector<std::u16string>{u"10", u"30", u"40"}));
    ExpectSearchable(contacts);
}

TEST_F(SearchTest, MemberAddressesAreTheMembersInAddressOrder) {
    const auto contacts = make_t<BuddyList>();
    for (const std::u16string& uin : Arrivals(2)) {
        contacts->Add(Loose(uin));
    }
    const std::vector<const Buddy*> addresses = contacts->MemberAddresses();
    ASSERT_EQ(addresses.size(), static_cast<size_t>(contacts->Count()));
    // std::less gives a total order over pointers to unrelated objects, which the built-in < does
    // not promise. The search below has to use the same order.
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end(), std::less<>()));
    for (int32_t i = 0; i < contacts->Count(); ++i) {
        EXPECT_TRUE(std::binary_search(addresses.begin(), addresses.end(), contacts->At(i).get(),
                                       std::less<>()));
    }
}

// The saved text without its byte order mark, for comparing.
std::u16string SavedText(ContactList& list) {
    const std::string bytes = SerializeContactListCache(list);
    std::u16string text;
    // Starts behind the two bytes of the byte order mark and takes bytes in pairs, low byte first;
    // a single byte left at the end would be ignored.
    for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
        // Each byte goes through uint8_t because a signed char would extend its sign and spoil the
        // high half. The bytes 16 04 become 0x16 | 0x04 << 8 = 0x0416.
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[at]) |
                                             static_cast<uint8_t>(bytes[at + 1]) << 8));
    }
    return text;
}

TEST_F(SearchTest, AMemberThatLeftTheListIsSavedAsTheContactNowHoldingItsUin) {
    AddGroup(3, u"G");
    const t_ptr<Buddy> old = Add(u"111", u"Old", 3);
    Add(u"222", u"Kept", 3);
    // This takes the contact out of the list but not out of its group, which still has a member
    // with UIN 111 when the list is saved.
    list->RemoveContact(old);
    // No contact in the list holds 111 now, so the group is saved without that member.
    EXPECT_EQ(SavedText(*list),
              u"<ContactList><Group ID=\"3\" Name=\"G\">"
              u"<Contact ID=\"222\" UIN=\"222\" Name=\"Kept\"/>"
              u"</Group></ContactList>");
    // The new contact gets no group here, yet it is saved twice: once in the group, where the old
    // member's UIN now leads to it, and once outside the groups as itself.
    Add(u"111", u"New");
    EXPECT_EQ(SavedText(*list),
              u"<ContactList><Group ID=\"3\" Name=\"G\">"
              u"<Contact ID=\"222\" UIN=\"222\" Name=\"Kept\"/>"
              u"<Contact ID=\"111\" UIN=\"111\" Name=\"New\"/>"
              u"</Group>"
              u"<Contact ID=\"111\" UIN=\"111\" Name=\"New\"/>"
              u"</ContactList>");
}

TEST_F(SearchTest, TextsOutsideAsciiAreSavedAsTheirUtf8) {
    AddGroup(3, u"Gr\u00fc\u00dfe");
    Add(u"111", u"Al\u00e9 \u0416", 3);
    Add(u"222", u"plain", 3);
    EXPECT_EQ(SavedText(*list),
              u"<ContactList><Group ID=\"3\" Name=\"Gr\u00fc\u00dfe\">"
              u"<Contact ID=\"111\" UIN=\"111\" Name=\"Al\u00e9 \u0416\"/>"
              u"<Contact ID=\"222\" UIN=\"222\" Name=\"plain\"/>"
              u"</Group></ContactList>");
}

// The server names 1 twice and 2 once, which makes three contact records for three local contacts.
// Comparing the counts would therefore miss that 3 is gone; the UINs themselves have to be
// matched.
TEST_F(SearchTest, AUinListedTwiceDoesNotHideAContactTheServerDropped) {
    AddGroup(4, u"G");
    Add(u"1", nullptr, 4);
    Add(u"2", nullptr, 4);
    Add(u"3", nullptr, 4);
    SSIRecordList records;
    for (const char16_t* uin : {u"1", u"1", u"2"}) {
        auto record = make_t<SSIRecord>();
        record->name = uin;
        record->itemType = kSsiTypeContact;
        record->groupId = 4;
        record->itemId = 9;
        records.push_back(record);
    }
    // The group's record comes after the contacts that refer to it, so its members must be placed
    // correctly even when the group is named last.
    auto group = make_t<SSIRecord>();
    group->name = std::u16string(u"G");
    group->itemType = kSsiTypeGroup;
    group->groupId = 4;
    records.push_back(group);
    list->ApplyServerList(records);
    // A contact the server no longer names stays in the list, but loses its group and its item id.
    const t_ptr<Buddy> dropped = list->FindContact(u"3");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->GroupId(), 0);
    EXPECT_EQ(dropped->ItemId(), 0);
    for (const char16_t* uin : {u"1", u"2"}) {
        EXPECT_EQ(list->FindContact(uin)->GroupId(), 4) << static_cast<char>(uin[0]);
        EXPECT_EQ(list->FindContact(uin)->ItemId(), 9) << static_cast<char>(uin[0]);
    }
    EXPECT_EQ(Order(list->Groups()->At(0)->Members()), (std::vector<std::u16string>{u"1", u"2"}));
}

// The arrival orders of the plain list test, now sent through ApplyServerList, where the overall
// list and the group's member list are both filled.
TEST_F(SearchTest, ServerListInAnyOrderGivesTheSameModel) {
    std::vector<std::vector<std::u16string>> orders;
    for (int which = 0; which < 3; ++which) {
        SSIRecordList records;
        auto group = make_t<SSIRecord>();
        group->name = std::u16string(u"G");
        group->itemType = kSsiTypeGroup;
        group->groupId = 1;
        records.push_back(group);
        uint16_t itemId = 1;
        for (const std::u16string& uin : Arrivals(which)) {
            auto record = make_t<SSIRecord>();
            record->name = uin;
            record->itemType = kSsiTypeContact;
            record->groupId = 1;
            // Ids follow the arrival, so the same UIN gets different ids in different rounds; only
            // the order of the UINs is compared.
            record->itemId = itemId++;
            records.push_back(record);
        }
        // Without clearing, the second and third rounds would only update contacts already in
        // place and not test insertion.
        list->Clear();
        list->ApplyServerList(records);
        ExpectSearchable(list->AllContacts());
        ExpectSearchable(list->Groups()->At(0)->Members());
        orders.push_back(Order(list->AllContacts()));
        EXPECT_EQ(Order(list->Groups()->At(0)->Members()), orders.back());
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0], orders[2]);
}

// However the texts begin, and whatever their numbers, a server list in any order gives
// the contacts in the order of the comparison, each UIN once, and a list applied again
// finds every contact it names.
TEST_F(SearchTest, ServerListOfAnyTextsGivesTheComparisonsOrder) {
    std::vector<std::u16string> expected = kEdgeTexts;
    std::sort(
        expected.begin(), expected.end(),
        [](const std::u16string& a, const std::u16string& b) { return CompareUins(a, b) < 0; });
    // Texts with a long beginning in common, a shorter one, then all of them.
    const std::vector<std::u16string> longShared(kEdgeTexts.end() - 6, kEdgeTexts.end() - 2);
    const std::vector<std::u16string> shortShared(kEdgeTexts.end() - 6, kEdgeTexts.end() - 1);
    for (const std::vector<std::u16string>& texts : {longShared, shortShared, kEdgeTexts}) {
        list->Clear();
        // The list is cleared per set of texts and not per seed, so seed 1 creates the contacts
        // and seeds 2 and 3 must find them again.
        for (const uint16_t seed : {1, 2, 3}) {
            std::vector<std::u16string> arrival = texts;
            std::shuffle(arrival.begin(), arrival.end(), std::mt19937(seed));
            arrival.push_back(arrival.front());  // listed twice
            SSIRecordList records;
            for (const std::u16string& uin : arrival) {
                auto record = make_t<SSIRecord>();
                record->name = uin;
                record->itemType = kSsiTypeContact;
                // The seed doubles as the item id. After the round each contact must carry it,
                // which proves that the latest list reached them all.
                record->itemId = seed;
                records.push_back(record);
            }
            list->ApplyServerList(records);
            std::vector<std::u16string> uins;
            for (const Buddy* contact : list->AllContacts()->UinItems()) {
                uins.push_back(contact->UinText());
                EXPECT_EQ(contact->ItemId(), seed);
            }
            std::vector<std::u16string> wanted;
            // Filtering the sorted texts keeps their order, so the wanted result needs no second
            // sort and has the doubled UIN once.
            std::copy_if(expected.begin(), expected.end(), std::back_inserter(wanted),
                         [&](const std::u16string& uin) {
                             return std::find(texts.begin(), texts.end(), uin) != texts.end();
                         });
            EXPECT_EQ(uins, wanted) << seed;
            ExpectSearchable(list->AllContacts());
        }
    }
}

// Lists long enough to span many blocks of the arrays: after every kind of change both
// orders must still be what sorting the contacts gives.
class LongListTest : public ContactsTest {
protected:
    static constexpr int kContacts = 3000;

    // 7919 and 3000 share no factor, so each i below kContacts gets its own UIN from 100000 to
    // 102999, in scattered order: 0 gives 100000, 1 gives 101919, 2 gives 100838.
    static std::u16string UinOf(int i) {
        const std::string digits = std::to_string(100000 + (i * 7919) % kContacts);
        return {digits.begin(), digits.end()};
    }

    // Reads the rows by index and checks them against the display order, then has the UIN side
    // checked. Neighbours that compare equal are allowed.
    static void ExpectSorted(const t_ptr<BuddyList>& contacts) {
        std::vector<t_ptr<Buddy>> rows;
        for (int32_t i = 0; i < contacts->Count(); ++i) {
            rows.push_back(contacts->At(i));
        }
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return CompareDisplayOrder(*a, *b) < 0;
        }));
        ExpectSearchable(contacts);
    }

    void ExpectBothSorted() {
        // Held until both lists have been checked, so they are read under one lock.
        const auto guard = list->Lock();
        ExpectSorted(list->AllContacts());
        ExpectSorted(list->Groups()->At(0)->Members());
    }
};

TEST_F(LongListTest, OrdersHoldThroughInsertionsChangesAndRemovals) {
    AddGroup(1, u"G");
    std::vector<t_ptr<Buddy>> all;
    for (int i = 0; i < kContacts; ++i) {
        // Every fifth name is empty and the rest repeat with mixed case, to produce ties and near
        // ties: contact 1 is n101919, contact 98 is N101919, and contact 389 is n101919 again.
        const std::u16string name = i % 5 == 0 ? u"" : (i % 2 ? u"n" : u"N") + UinOf(i % 97);
        all.push_back(Add(UinOf(i), name.c_str(), 1));
    }
    EXPECT_EQ(list->AllContacts()->Count(), kContacts);
    ExpectBothSorted();
    for (int i = 0; i < kContacts; i += 3) {
        all[static_cast<size_t>(i)]->SetStatus(0);
        // Multiplying by 13 reaches the same multiples of three in another sequence, so a
        // contact's status and unread mark change at different times: i = 3 sets the status of 3
        // and the mark of 39.
        all[static_cast<size_t>((i * 13) % kContacts)]->SetUnread(i % 2 == 0);
    }
    ExpectBothSorted();
    // Removals from the middle, the front and the back empty and join blocks.
    for (int i = 0; i < kContacts; ++i) {
        // Keeps only the multiples of 4 from 600 to 2400, which leaves 451 of the 3000 contacts.
        if (i % 4 != 0 || i < 600 || i > kContacts - 600) {
            // Leaving the group has to come first: RemoveContact alone would keep the contact
            // among the group's members, and the counts compared below would differ.
            all[static_cast<size_t>(i)]->MoveToGroup(0);
            list->RemoveContact(all[static_cast<size_t>(i)]);
        }
    }
    EXPECT_EQ(list->Groups()->At(0)->Members()->Count(), list->AllContacts()->Count());
    ExpectBothSorted();
    list->AllOffline();
    ExpectBothSorted();
    const t_ptr<BuddyList> copy = list->AllContacts()->Copy();
    EXPECT_EQ(Order(copy), Order(list->AllContacts()));
    ExpectSearchable(copy);
}

// Half of the contacts exist before the server list arrives, so old and new ones have to be
// interleaved in both lists. The records come in falling i, with six of them doubled.
TEST_F(LongListTest, ServerListMergesIntoTheContactsThereAndNamesEachUinOnce) {
    AddGroup(1, u"G");
    for (int i = 0; i < kContacts; i += 2) {
        Add(UinOf(i), u"kept", 1)->SetStatus(i % 3 == 0 ? 0 : -1);
    }
    SSIRecordList records;
    auto group = make_t<SSIRecord>();
    group->name = u"G";
    group->itemType = kSsiTypeGroup;
    group->groupId = 1;
    records.push_back(group);
    for (int i = kContacts - 1; i >= 0; --i) {
        auto record = make_t<SSIRecord>();
        record->name = UinOf(i);
        record->itemType = kSsiTypeContact;
        record->groupId = 1;
        record->itemId = static_cast<uint16_t>(i + 1);
        records.push_back(record);
        if (i % 500 == 0) {
            records.push_back(record);  // listed twice
        }
    }
    list->ApplyServerList(records);
    EXPECT_EQ(list->AllContacts()->Count(), kContacts);
    EXPECT_EQ(list->Groups()->At(0)->Members()->Count(), kContacts);
    ExpectBothSorted();
    // Contact 2 existed before and keeps its name, while contact 1 was created from its record and
    // has the item id i + 1 = 2.
    EXPECT_EQ(list->FindContact(UinOf(2))->DisplayName(), u"kept");
    EXPECT_EQ(list->FindContact(UinOf(1))->ItemId(), 2);
}

}  // namespace
}  // namespace vastren::testing
