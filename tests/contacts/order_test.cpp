/*
 * Checks the comparison of numbers and names, the names of status codes, and the sorted contact
 * lists built on them. The first tests compare plain values, including that sort keys order
 * exactly as the direct comparison does. The later ones change contacts and check that the lists
 * holding them are reordered to match. Both searches of a list, by display order and by number,
 * depend on that: a contact left in its old place could no longer be found.
 */
#include <gtest/gtest.h>

#include <vector>

#include "contacts/compare.h"
#include "contacts/status.h"
#include "contacts_fixture.h"
#include "foundation/text.h"

namespace vastren::testing {
namespace {

// Comparisons promise just the sign of their result, so results are reduced to -1, 0 or 1 before
// they are compared. For -7 this gives 0 - 1 = -1.
int SignOf(int value) {
    return (value > 0) - (value < 0);
}

TEST(CompareUinsTest, OrdersByNumericValue) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    // "9" and "200" would come after "10" and "1000" as text, so length and value must count. The
    // 20 and 21 digit numbers rule out converting to an integer. "0123" and "123" have the same
    // value, and the text decides: "0" sorts before "1".
    const Case cases[] = {
        {u"9", u"10", -1},
        {u"123456", u"123456", 0},
        {u"99999999999999999999", u"100000000000000000000", -1},  // beyond 64 bits
        {u"200", u"1000", -1},
        {u"0123", u"123", -1},  // same value: told apart by text, never equal
        {u"", u"0", -1},
        {u"12abc", u"12abd", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignOf(CompareUins(c.a, c.b)), c.expected);
        // The swapped call must give the opposite sign, without which a sorted list could not be
        // searched reliably.
        EXPECT_EQ(SignOf(CompareUins(c.b, c.a)), -c.expected);
    }
}

TEST(CompareNamesTest, IgnoresCaseButNotLetters) {
    EXPECT_EQ(CompareNamesIgnoreCase(u"alice", u"ALICE"), 0);
    EXPECT_EQ(CompareNamesIgnoreCase(u"\u0416\u0443\u043a", u"\u0436\u0423\u041a"), 0);
    EXPECT_LT(CompareNamesIgnoreCase(u"alice", u"Bob"), 0);
    EXPECT_GT(CompareNamesIgnoreCase(u"bob", u"Alice"), 0);
    EXPECT_NE(CompareNamesIgnoreCase(u"resume", u"r\u00e9sum\u00e9"), 0);
}

TEST(CompareNamesTest, SortKeysOrderAsTheComparison) {
    // The two long names differ in case throughout and in their last letter, so a key cut off
    // before the 61st character would wrongly make them equal. Each name is also paired with
    // itself, which must give 0.
    const std::u16string names[] = {u"alice",
                                    u"ALICE",
                                    u"Bob",
                                    u"bob",
                                    u"resume",
                                    u"r\u00e9sum\u00e9",
                                    u"",
                                    u"a",
                                    u"a b",
                                    u"ab",
                                    u"Contact 10",
                                    u"Contact 9",
                                    u"\u0416\u0443\u043a",
                                    u"\u0436\u0423\u041a",
                                    u"z\u0301",
                                    u"\u00e9",
                                    std::u16string(60, u'x') + u"a",
                                    std::u16string(60, u'X') + u"b"};
    for (const std::u16string& a : names) {
        for (const std::u16string& b : names) {
            EXPECT_EQ(SignOf(NameSortKey(a).compare(NameSortKey(b))),
                      SignOf(CompareNamesIgnoreCase(a, b)));
        }
    }
}

TEST(SortKeyTest, KeepsBytesOfAnyLengthThroughMovesAndOrdersAsTheirStrings) {
    // The texts cover the empty key, zero bytes alone and at the end, lengths just around 31 and
    // 32, and bytes of 0xFF, which must sort above letters and not as negative values.
    const std::string texts[] = {"",
                                 std::string(1, '\0'),
                                 "b",
                                 std::string(31, 'a'),
                                 std::string(31, 'a') + "b",
                                 std::string(32, 'a'),
                                 std::string(100, '\xFF'),
                                 std::string(30, 'a') + '\0'};
    std::vector<SortKey> keys;
    for (const std::string& text : texts) {
        keys.emplace_back(text);  // the vector's growth moves the keys made before
    }
    for (size_t a = 0; a < keys.size(); ++a) {
        EXPECT_EQ(keys[a].View(), texts[a]);
        for (size_t b = 0; b < keys.size(); ++b) {
            EXPECT_EQ(SignOf(keys[a].Compare(keys[b])), SignOf(texts[a].compare(texts[b])));
        }
    }
    SortKey moved = std::move(keys[6]);
    // The target already holds 100 bytes and takes over 32, so the old content must be given up
    // completely. The key moved from is then assigned a new value and must be usable again.
    moved = std::move(keys[5]);
    EXPECT_EQ(moved.View(), texts[5]);
    keys[5] = SortKey(texts[3]);
    EXPECT_EQ(keys[5].View(), texts[3]);
}

TEST(CompareNamesTest, NumbersInNamesCompareByValue) {
    // A run of digits counts as one number, wherever it stands. "2 Bob" comes before "10 Alice"
    // because 2 < 10 settles it before the names are reached, and the "b" after 100 does not
    // matter once 99 < 100.
    const std::pair<const char16_t*, const char16_t*> ascending[] = {
        {u"Contact 4", u"Contact 10"},
        {u"contact 9", u"Contact 10"},
        {u"2 Bob", u"10 Alice"},
        {u"Room 99", u"Room 100b"},
    };
    for (const auto& [a, b] : ascending) {
        SCOPED_TRACE(WideToUtf8(a));
        EXPECT_LT(CompareNamesIgnoreCase(a, b), 0);
        EXPECT_GT(CompareNamesIgnoreCase(b, a), 0);
    }
}

TEST(StatusNameTest, NamesTheKnownCodes) {
    // The last two codes are not known and give an empty name, not a default such as "Offline".
    const std::pair<int32_t, std::u16string> cases[] = {
        {0, u"Online"}, {1, u"Away"},           {5, u"NA"},          {17, u"Occupied"},
        {19, u"DND"},   {32, u"Free for chat"}, {256, u"Invisible"}, {-1, u"Offline"},
        {2, u""},       {0x7FFF, u""}};
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(StatusName(code), name) << code;
    }
}

using DisplayOrderTest = ContactsTest;

TEST_F(DisplayOrderTest, AttentionThenOnlineThenNameThenUin) {
    Add(u"5", u"eve");
    Add(u"4", u"Dave")->SetStatus(0);
    Add(u"3", u"carol")->SetUnread(true);
    Add(u"2", nullptr);
    Add(u"1", u"bob");
    Add(u"7", u"BOB");
    // The unread contact 3 leads, then 4, which is online. Among the rest the missing name of 2
    // counts as empty and comes first, "bob" and "BOB" tie and are ordered by number, 1 before 7,
    // and "eve" is last.
    EXPECT_EQ(Order(list->AllContacts()),
              (std::vector<std::u16string>{u"3", u"4", u"2", u"1", u"7", u"5"}));
    ExpectSearchable(list->AllContacts());
}

TEST_F(DisplayOrderTest, EachAttentionFlagMovesToTheTop) {
    const t_ptr<Buddy> online = Add(u"1", u"aaa");
    online->SetStatus(0);
    // Offline and with the later name, this contact belongs behind the other one on both counts,
    // so only attention can bring it to the front.
    const t_ptr<Buddy> flagged = Add(u"2", u"zzz");
    const std::function<void(Buddy&)> flags[] = {
        [](Buddy& b) { b.SetUnread(true); },
        [](Buddy& b) { b.SetConversation(true); },
        [](Buddy& b) { b.SetTyping(true); },
        [](Buddy& b) { b.SetAuthRequested(true); },
        [](Buddy& b) { b.SetOutgoingText(Text(u"hi")); },
    };
    for (const auto& set : flags) {
        set(*flagged);
        EXPECT_EQ(list->AllContacts()->At(0), flagged);
        ExpectSearchable(list->AllContacts());
        // Back to no attention at all.
        flagged->SetUnread(false);
        flagged->SetConversation(false);
        flagged->SetTyping(false);
        flagged->SetAuthRequested(false);
        EXPECT_EQ(list->AllContacts()->At(0), online);
    }
}

TEST_F(DisplayOrderTest, EmptyNameSortsFirstInItsClass) {
    Add(u"1", u"a");
    Add(u"9", u"");
    Add(u"5", nullptr);
    // A missing name and an empty one are equal, so the number decides: 5 before 9.
    EXPECT_EQ(Order(list->AllContacts()), (std::vector<std::u16string>{u"5", u"9", u"1"}));
}

TEST_F(DisplayOrderTest, ChangesKeepBothSearchesValid) {
    std::vector<t_ptr<Buddy>> contacts;
    for (int i = 1; i <= 40; ++i) {
        // The last digit of i and its tens make the numbers unique with lengths from 2 to 6: i =
        // 23 gives "1377" and i = 40 gives "107777".
        const std::u16string uin = u"1" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                                   std::u16string(static_cast<size_t>(i / 10), u'7');
        // The letters repeat after 26 contacts, so i = 1 and i = 27 are both "h" and only their
        // numbers keep them apart.
        const std::u16string name(1, static_cast<char16_t>(u'a' + (i * 7) % 26));
        contacts.push_back(Add(uin, name.c_str()));
    }
    for (size_t i = 0; i < contacts.size(); ++i) {
        switch (i % 5) {
            case 0:
                contacts[i]->SetStatus(static_cast<int32_t>(i));
                break;
            case 1:
                contacts[i]->SetName(Text(u"renamed" + std::u16string(1, u'A' + i % 26)));
                break;
            case 2:
                contacts[i]->SetTyping(true);
                break;
            case 3:
                contacts[i]->SetName(nullptr);
                break;
            default:
                contacts[i]->SetStatus(0);
                contacts[i]->SetStatus(-1);
                break;
        }
        // Checked after each single change, so a contact left in the wrong place is caught at the
        // step that put it there.
        ExpectSearchable(list->AllContacts());
    }
    EXPECT_EQ(list->AllContacts()->Count(), 40);
}

TEST_F(DisplayOrderTest, SameNameLeavesThePlaceAlone) {
    Add(u"1", u"x");
    const t_ptr<Buddy> b = Add(u"2", u"x");
    Add(u"3", u"x");
    const int32_t before = list->AllContacts()->SearchOrder(*b);
    // A new text object with the same content. Name and number both stay equal, so the contact
    // must keep its place between 1 and 3.
    b->SetName(Text(u"x"));
    EXPECT_EQ(list->AllContacts()->SearchOrder(*b), before);
    EXPECT_EQ(list->AllContacts()->Count(), 3);
}

TEST_F(DisplayOrderTest, GroupMembersFollowTheirOrderToo) {
    AddGroup(3, u"Friends");
    const t_ptr<Buddy> a = Add(u"11", u"a", 3);
    const t_ptr<Buddy> b = Add(u"12", u"b", 3);
    const t_ptr<BuddyList> members = list->Groups()->FindById(3)->Members();
    EXPECT_EQ(Order(members), (std::vector<std::u16string>{u"11", u"12"}));
    // The change is made on the contact alone, yet the group's own list has to be sorted again as
    // well.
    b->SetStatus(0);
    EXPECT_EQ(Order(members), (std::vector<std::u16string>{u"12", u"11"}));
    ExpectSearchable(members);
    // Group 0 means no group. `members` is still the group's list, so the contact disappears from
    // it.
    a->MoveToGroup(0);
    EXPECT_EQ(Order(members), (std::vector<std::u16string>{u"12"}));
    EXPECT_EQ(a->GetGroup(), nullptr);
}

TEST(BuddyListTest, AddRemoveAndGrowth) {
    const auto contacts = make_t<BuddyList>();
    EXPECT_EQ(contacts->OrderCapacity(), 16);
    std::vector<t_ptr<Buddy>> all;
    for (int i = 0; i < 17; ++i) {
        all.push_back(
            make_t<Buddy>(nullptr, 0, Text(std::u16string(1, u'a') + char16_t(u'A' + i)), nullptr));
        contacts->Add(all.back());
    }
    EXPECT_EQ(contacts->Count(), 17);
    // The 17th contact exceeds the first 16 places and doubles them. The display order and the
    // number index are separate arrays and must grow together.
    EXPECT_EQ(contacts->OrderCapacity(), 32);
    EXPECT_EQ(contacts->UinCapacity(), 32);
    EXPECT_EQ(contacts->Add(all[3]), contacts->SearchOrder(*all[3]));  // no second entry
    EXPECT_EQ(contacts->Count(), 17);

    const auto stranger = make_t<Buddy>(nullptr, 0, Text(u"12345"), nullptr);
    contacts->Remove(stranger);
    EXPECT_EQ(contacts->Count(), 17);

    contacts->Remove(all[5]);
    EXPECT_EQ(contacts->Count(), 16);
    EXPECT_EQ(contacts->FindByUin(all[5]->UinText()), nullptr);
    EXPECT_LT(contacts->SearchOrder(*all[5]), 0);
    EXPECT_EQ(contacts->At(-1), nullptr);
    // With 16 contacts left, index 16 is the first one past the end; both outer indexes give null.
    EXPECT_EQ(contacts->At(16), nullptr);

    const t_ptr<BuddyList> copy = contacts->Copy();
    ASSERT_EQ(copy->Count(), contacts->Count());
    for (int32_t i = 0; i < copy->Count(); ++i) {
        EXPECT_EQ(copy->At(i), contacts->At(i));
    }
}

TEST(BuddyListTest, SearchGivesTheInsertionPointComplemented) {
    const auto contacts = make_t<BuddyList>();
    for (const char16_t* uin : {u"10", u"30"}) {
        contacts->Add(make_t<Buddy>(nullptr, 0, Text(uin), nullptr));
    }
    // A miss returns the complement of the place where the number would go, so it is negative even
    // for place 0: ~0 is -1. Complementing it again gives the insertion index, as for 20, where ~1
    // means between 10 and 30.
    EXPECT_EQ(contacts->SearchUin(u"5"), ~0);
    EXPECT_EQ(contacts->SearchUin(u"20"), ~1);
    EXPECT_EQ(contacts->SearchUin(u"40"), ~2);
    EXPECT_EQ(contacts->SearchUin(u"30"), 1);
}

}  // namespace
}  // namespace vastren::testing
