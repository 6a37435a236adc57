/*
 * Checks how a contact list is written to its XML cache file and read back. Most tests either fill
 * the fixture's list and save it, or place chosen bytes in the file and let a fresh list of the
 * same account load them. The bytes are UTF-16LE behind a byte order mark and are compared
 * exactly, so attribute order and self-closing tags count. Other tests feed in damaged or hostile
 * files and odd account names, where the rules are that nothing is half loaded, a damaged file is
 * not overwritten, and writes stay in the list's folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "contacts/contact_list_cache.h"
#include "contacts_fixture.h"

namespace vastren::testing {
namespace {

// FF FE and the text in UTF-16LE.
std::string FileBytes(const std::u16string& xml) {
    std::string bytes = "\xFF\xFE";
    // The low byte goes first, so U+0416 becomes 16 04. Characters beyond 16 bits are already two
    // units in the string and need no extra step.
    for (const char16_t unit : xml) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// A missing file reads as an empty string, so tests that care about the difference check for
// existence separately.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class CacheTest : public ContactsTest {
protected:
    std::string CacheFile() const { return directory + "1000.xml"; }

    // A fresh list of the same account, which reads the cache file.
    t_ptr<ContactList> Reload() { return MakeList(u"1000"); }

    // Overwrites the cache file before the fresh list is made, because the list reads the file
    // while it is being created.
    t_ptr<ContactList> LoadXml(const std::u16string& xml) {
        WriteFile(CacheFile(), FileBytes(xml));
        return Reload();
    }

    // Covers the cases that the format must tell apart: a filled and an empty group, a missing and
    // an empty name, and contacts outside any group. 333 is added before 222 so that the saved
    // order cannot simply be the order of adding.
    void BuildSmallList() {
        AddGroup(3, u"Friends");
        AddGroup(4, u"Empty");
        const t_ptr<Buddy> al = Add(u"111", u"Al", 3);
        al->SetAwaitingAuthorization(true);
        al->SetOutgoingText(Text(u"see you"));
        Add(u"333", nullptr);
        Add(u"222", u"");
    }
};

// Groups come first with their contacts nested inside, then the contacts without a group. A
// missing name leaves the attribute out, while an empty one is written as Name="". NotAuth and
// Cache appear only on the contact that has them.
TEST_F(CacheTest, SavesTheDocumentExactly) {
    BuildSmallList();
    list->SaveCache();
    EXPECT_EQ(ReadFile(CacheFile()),
              FileBytes(u"<ContactList>"
                        u"<Group ID=\"3\" Name=\"Friends\">"
                        u"<Contact ID=\"111\" UIN=\"111\" Name=\"Al\" NotAuth=\"1\">"
                        u"<Cache>see you</Cache></Contact></Group>"
                        u"<Group ID=\"4\" Name=\"Empty\"/>"
                        u"<Contact ID=\"222\" UIN=\"222\" Name=\"\"/>"
                        u"<Contact ID=\"333\" UIN=\"333\"/>"
                        u"</ContactList>"));
}

TEST_F(CacheTest, RoundTripKeepsEverythingButPresence) {
    BuildSmallList();
    // The id -2 and the contact's group 0xFFFE below are the same 16 bits. If they did not match,
    // the contact would belong to no known group and be left out of the file.
    AddGroup(-2, u"");
    // The name mixes XML markup characters, a Cyrillic letter and a surrogate pair, so both
    // escaping and encoding are tested.
    const t_ptr<Buddy> odd = Add(u"444", u"<\u0416&\"'\U0001F600>", 0xFFFE);
    // An XML reader turns a raw CR LF into LF, so the line break survives only if the writer
    // escapes it.
    odd->SetOutgoingText(Text(u"line one\r\nline two \t"));
    // Gives one contact a live status, which the loaded list must not bring back.
    odd->SetStatus(0);
    list->SaveCache();
    const std::string saved = ReadFile(CacheFile());

    const t_ptr<ContactList> loaded = Reload();
    ASSERT_EQ(loaded->Groups()->Count(), 3);
    for (int32_t g = 0; g < 3; ++g) {
        EXPECT_EQ(loaded->Groups()->At(g)->Id(), list->Groups()->At(g)->Id());
        EXPECT_EQ(*loaded->Groups()->At(g)->Name(), *list->Groups()->At(g)->Name());
    }
    ASSERT_EQ(loaded->AllContacts()->Count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const BuddyState before = list->AllContacts()->At(i)->State();
        // Looked up by UIN and not by index, because the online contact sorts differently once it
        // is loaded as offline.
        const BuddyState after = loaded->FindContact(*before.uin)->State();
        EXPECT_EQ(after.itemId, before.itemId);
        EXPECT_EQ(after.groupId, before.groupId);
        // A missing name and an empty name must stay distinct, so presence is compared before the
        // text.
        EXPECT_EQ(static_cast<bool>(after.name), static_cast<bool>(before.name));
        if (before.name) {
            EXPECT_EQ(*after.name, *before.name);
        }
        EXPECT_EQ(after.awaitingAuthorization, before.awaitingAuthorization);
        EXPECT_EQ(IsEmptyText(after.outgoingText), IsEmptyText(before.outgoingText));
        if (!IsEmptyText(before.outgoingText)) {
            EXPECT_EQ(*after.outgoingText, *before.outgoingText);
            // Unsent text marks the contact as having a conversation after loading.
            EXPECT_TRUE(after.conversation);
        }
        EXPECT_EQ(after.status, -1);
    }
    EXPECT_EQ(loaded->Groups()->FindById(3)->Members()->Count(), 1);
    // Saving the loaded list must give the same bytes, so repeated restarts do not alter the file.
    loaded->SaveCache();
    EXPECT_EQ(ReadFile(CacheFile()), saved);
}

TEST_F(CacheTest, ContactsOfMissingGroupsAreNotWritten) {
    // Group 9 was never added. Contacts are written inside their group's element, so this one has
    // no place in the file.
    Add(u"5", u"lost", 9);
    list->SaveCache();
    EXPECT_EQ(ReadFile(CacheFile()), FileBytes(u"<ContactList/>"));
}

// Element names match in any letter case, and within a group even an element called Other counts
// as a contact. A group without an ID is skipped together with its contacts, as are contacts
// without a UIN and unknown elements at the top level.
TEST_F(CacheTest, ReadsAttributesAsWritten) {
    const t_ptr<ContactList> loaded = LoadXml(
        u"<ContactList>"
        u"<group ID=\"7\" HName=\"0047-00:72 zz 0070\"><contact UIN=\"1\" ID=\"12x\"/>"
        u"<Other UIN=\"2\" NotAuth=\"yes\" Name=\"\" HName=\"0042006F006200\"/></group>"
        u"<CONTACT UIN=\"3\" NotAuth=\"1\" Name=\"kept\" HName=\"0042\"><x/>"
        u"<Cache>a<b>b</b><![CDATA[<c>]]></Cache></CONTACT>"
        u"<Contact ID=\"4\"/><Group Name=\"no id\"><Contact UIN=\"5\"/></Group>"
        u"<Unknown UIN=\"6\"/>text<!-- note --></ContactList>");
    ASSERT_EQ(loaded->Groups()->Count(), 1);
    // Characters that are not hex digits are skipped: 0047, 0072 and 0070 remain and spell Grp.
    EXPECT_EQ(*loaded->Groups()->At(0)->Name(), u"Grp");
    EXPECT_EQ(loaded->AllContacts()->Count(), 3);
    const t_ptr<Buddy> one = loaded->FindContact(u"1");
    // The number is read up to the first character that is not a digit, so 12x gives 12.
    EXPECT_EQ(one->ItemId(), 12);
    EXPECT_EQ(one->GroupId(), 7);
    EXPECT_FALSE(one->Name());
    const t_ptr<Buddy> two = loaded->FindContact(u"2");
    // The hex name fills in for an empty Name; the leftover 00 at its end is too short for a unit
    // and is dropped.
    EXPECT_EQ(*two->Name(), u"Bob");
    EXPECT_EQ(two->ItemId(), 0);
    EXPECT_FALSE(two->AwaitingAuthorization());
    const t_ptr<Buddy> three = loaded->FindContact(u"3");
    // A Name with text wins over the hex name.
    EXPECT_EQ(*three->Name(), u"kept");
    EXPECT_TRUE(three->AwaitingAuthorization());
    // Text is gathered through nested elements and CDATA: a, then b, then the literal <c>.
    EXPECT_EQ(*three->OutgoingText(), u"ab<c>");
    EXPECT_EQ(three->GroupId(), 0);
    EXPECT_FALSE(loaded->FindContact(u"5"));
    EXPECT_FALSE(loaded->FindContact(u"6"));
}

TEST(HexNameTest, DecodesFourDigitsPerUnit) {
    EXPECT_EQ(DecodeHexName(u"0042006F0062"), u"Bob");
    // Lower-case digits count, and the single digit left after three full units is ignored.
    EXPECT_EQ(DecodeHexName(u"0042006f00620"), u"Bob");
    // Each half of a surrogate pair is one unit of four digits.
    EXPECT_EQ(DecodeHexName(u"D83DDE00"), u"\U0001F600");
    EXPECT_EQ(DecodeHexName(u"xyz"), u"");
}

TEST_F(CacheTest, DamagedFilesLoadNothingAndNeverCrash) {
    const std::string good = FileBytes(u"<ContactList><Contact UIN=\"1\"/></ContactList>");
    const std::string cases[] = {
        "",
        "\xFF",
        "\xFF\xFE",
        "\xFF\xFE<",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),  // odd length: the last unit is cut
        FileBytes(u"not xml at all"),
        FileBytes(u"<!-- only a comment -->"),
        FileBytes(u"<ContactList><Contact UIN=\"1\"></ContactList>"),
        FileBytes(u"<ContactList><Contact UIN=\"1\"/></ContactList><second/>"),
        FileBytes(u"<ContactList><Contact UIN=\"1\"/>\0</ContactList>"),
        good.substr(0, 2) + std::string(64, '\0') + good.substr(2),
        std::string(1000, '\xFF'),
    };
    int index = 0;
    const std::string kept = CacheFile() + ".damaged";
    for (const std::string& bytes : cases) {
        WriteFile(CacheFile(), bytes);
        const t_ptr<ContactList> loaded = Reload();
        // Even a file whose first contact is complete loads nothing once a later part is
        // malformed; a partial list must not pass for the whole.
        EXPECT_EQ(loaded->AllContacts()->Count(), 0) << index;
        EXPECT_EQ(loaded->Groups()->Count(), 0) << index;
        // Up to a bare byte order mark nothing can be lost; anything more is kept aside,
        // byte for byte, and the user is told.
        const bool damaged = bytes.size() > 2;
        EXPECT_EQ(std::filesystem::exists(kept), damaged) << index;
        if (damaged) {
            EXPECT_EQ(ReadFile(kept), bytes) << index;
            ASSERT_TRUE(loaded->Notice()) << index;
            EXPECT_EQ(*loaded->Notice(),
                      u"Contact list file was damaged; kept as 1000.xml.damaged");
            // Frees the name for the next case, which would otherwise be moved to a numbered one.
            std::filesystem::remove(kept);
        } else {
            EXPECT_FALSE(loaded->Notice()) << index;
        }
        ++index;
    }
}

TEST_F(CacheTest, ADamagedCacheIsNeverSavedOver) {
    const std::string damaged = FileBytes(u"<ContactList><Contact UIN=\"7\" Name=\"Ed\"");
    const std::string earlier = "an earlier damaged file";
    // Takes the first name, so the damaged file has to move on to the next free one.
    WriteFile(CacheFile() + ".damaged", earlier);
    WriteFile(CacheFile(), damaged);
    t_ptr<ContactList> loaded = Reload();
    // Detach saves the list, which by now is empty and has a free cache path to write to.
    loaded->Detach();
    EXPECT_EQ(ReadFile(CacheFile() + ".damaged"), earlier);
    EXPECT_EQ(ReadFile(CacheFile() + ".damaged.2"), damaged);
    EXPECT_EQ(ReadFile(CacheFile()), FileBytes(u"<ContactList/>")) << "a fresh cache beside it";

    // No name left to move it to: it stays where it is and no save replaces it.
    for (int n = 3; n <= 100; ++n) {
        WriteFile(CacheFile() + ".damaged." + std::to_string(n), earlier);
    }
    WriteFile(CacheFile(), damaged);
    loaded = Reload();
    ASSERT_TRUE(loaded->Notice());
    EXPECT_EQ(*loaded->Notice(), u"Contact list file is damaged; changes are not saved");
    loaded->CreateContact(60, u"8", nullptr);
    // Neither an explicit save nor the one made by Detach may replace the damaged file.
    loaded->SaveCache();
    loaded->Detach();
    EXPECT_EQ(ReadFile(CacheFile()), damaged);
}

TEST_F(CacheTest, HostileContentStaysBounded) {
    std::u16string deep = u"<ContactList><Contact UIN=\"1\"><Cache>";
    // Twenty thousand nested levels would overflow the stack of a reader that recurses without
    // limit.
    for (int i = 0; i < 20000; ++i) {
        deep += u"<a>";
    }
    deep += u"x";
    for (int i = 0; i < 20000; ++i) {
        deep += u"</a>";
    }
    deep +=
        u"</Cache></Contact><Contact UIN=\"1\" Name=\"dup\"/>"
        u"<Group ID=\"99999999999999\"/><Group ID=\"-5\"/><Group ID=\"0\"><Contact UIN=\"2\"/>"
        u"</Group><Contact UIN=\"../../etc\" ID=\"-1\"/></ContactList>";
    const t_ptr<ContactList> loaded = LoadXml(deep);
    // The three are 1, 2 and ../../etc; the second entry for UIN 1 adds nothing.
    ASSERT_EQ(loaded->AllContacts()->Count(), 3);
    const t_ptr<Buddy> first = loaded->FindContact(u"1");
    EXPECT_EQ(*first->OutgoingText(), u"x");
    EXPECT_FALSE(first->Name());  // the repeated UIN was skipped
    // Groups with an oversized, a negative or a zero id are still loaded.
    EXPECT_EQ(loaded->Groups()->Count(), 3);
    EXPECT_EQ(loaded->FindContact(u"2")->GroupId(), 0);
    // The id -1 is kept in 16 bits, which gives 0xFFFF.
    EXPECT_EQ(loaded->FindContact(u"../../etc")->ItemId(), 0xFFFF);
}

TEST_F(CacheTest, MissingFileIsCreatedEmpty) {
    std::filesystem::remove(CacheFile());
    const t_ptr<ContactList> loaded = Reload();
    EXPECT_EQ(loaded->AllContacts()->Count(), 0);
    ASSERT_TRUE(std::filesystem::exists(CacheFile()));
    // A zero-length file does not count as damaged, so the next start loads it without a notice.
    EXPECT_EQ(std::filesystem::file_size(CacheFile()), 0u);
}

TEST_F(CacheTest, LoadReplacesWhatTheListHeld) {
    // This contact is never saved, so loading has to drop it from memory.
    Add(u"5", u"old");
    WriteFile(CacheFile(), FileBytes(u"<ContactList><Contact UIN=\"6\"/></ContactList>"));
    list->LoadCache();
    EXPECT_FALSE(list->FindContact(u"5"));
    EXPECT_TRUE(list->FindContact(u"6"));
}

TEST_F(CacheTest, UinThatIsNotDigitsCannotLeaveTheDirectory) {
    const std::string outside = std::filesystem::path(directory).parent_path().string() + ".xml";
    const std::u16string hostile[] = {u"../x", u"/tmp/evil", u"", u"..", u"12/34", u"1\u0000"};
    for (const std::u16string& uin : hostile) {
        const t_ptr<ContactList> own = MakeList(uin);
        const std::string path = own->CachePath();
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path begins with the folder.
        ASSERT_EQ(path.rfind(directory, 0), 0u);
        const std::string name = path.substr(directory.size());
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        // An empty UIN must still produce a real file name.
        EXPECT_NE(name, ".xml");
        EXPECT_NE(name.substr(0, 2), "..");
        // The replacement name must also work on disk, not just look harmless.
        own->SaveCache();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    // A UIN made of digits is used unchanged as the file name.
    EXPECT_EQ(MakeList(u"123456")->CachePath(), directory + "123456.xml");
}

}  // namespace
}  // namespace vastren::testing
