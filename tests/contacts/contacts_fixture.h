// A recording engine and a list in a temporary program directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chain_engine.h"
#include "common/temp_dir.h"
#include "contacts/contact_list.h"

namespace vastren::testing {

class RecordingEngine : public ChainEngine {
public:
    void Post(t_ptr<Event> event) override { posted.push_back(event->type()); }

    // How many events of a type were posted, and forgetting them.
    int Count(int32_t type) const {
        return static_cast<int>(std::count(posted.begin(), posted.end(), type));
    }
    void Forget() { posted.clear(); }

    std::vector<int32_t> posted;
};

inline s_ptr<std::u16string> Text(const std::u16string& text) {
    return make_s<std::u16string>(text);
}

class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.empty());
        list = MakeList(u"1000");
    }
    void TearDown() override { list.reset(); }

    t_ptr<ContactList> MakeList(const std::u16string& ownUin) {
        ContactListOptions options;
        options.directory = directory;
        options.readSettings = [this] {
            ++settingsReads;
            return settings;
        };
        return ContactList::Create(&engine, Text(ownUin), std::move(options));
    }

    // A listed contact of a group (item id = UIN value modulo 65536).
    t_ptr<Buddy> Add(const std::u16string& uin, const char16_t* name, uint16_t groupId = 0) {
        const t_ptr<Buddy> contact = list->CreateContact(
            static_cast<uint16_t>(std::stoul(std::string(uin.begin(), uin.end()))), uin,
            name ? Text(name) : nullptr);
        list->AddContact(contact);
        contact->MoveToGroup(groupId);
        return contact;
    }

    t_ptr<Group> AddGroup(int16_t id, const std::u16string& name) {
        const auto group = make_t<Group>(id, Text(name));
        list->Groups()->Append(group);
        return group;
    }

    // The UINs of a list in display order.
    static std::vector<std::u16string> Order(const t_ptr<BuddyList>& contacts) {
        std::vector<std::u16string> uins;
        for (int32_t i = 0; i < contacts->Count(); ++i) {
            uins.push_back(contacts->At(i)->UinText());
        }
        return uins;
    }

    // Every contact is found by binary search in both arrays.
    static void ExpectSearchable(const t_ptr<BuddyList>& contacts) {
        for (int32_t i = 0; i < contacts->Count(); ++i) {
            const t_ptr<Buddy> contact = contacts->At(i);
            EXPECT_EQ(contacts->SearchOrder(*contact), i) << i;
            EXPECT_EQ(contacts->FindByUin(contact->UinText()), contact) << i;
        }
    }

    RecordingEngine engine;
    const TempDir temp{"vastren-contacts"};
    const std::string directory = temp.slashed();
    ContactListSettings settings;
    int settingsReads = 0;
    t_ptr<ContactList> list;
};

}  // namespace vastren::testing
