// A recording engine and a list in a temporary program directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contacts/contact_list.h"
#include "engine/engine.h"
#include "engine/sequence_handler.h"

namespace vastren::testing {

class RecordingEngine : public IEngine {
public:
    void Post(t_ptr<Event> event) override { posted.push_back(event->type()); }
    void PostDelayed(t_ptr<Event> event) override { Post(std::move(event)); }
    void AddHandler(SequenceHandler* handler) override { chain.push_back(handler); }
    void AdoptHandler(std::unique_ptr<SequenceHandler> handler) override {
        chain.push_back(handler.get());
        owned.push_back(std::move(handler));
    }
    void RemoveHandler(SequenceHandler* handler) override { std::erase(chain, handler); }
    CriticalSectionLock Lock() override { return CriticalSectionLock(&lock); }
    uint32_t GetState() override { return state; }
    void SetBearerState(uint32_t bearer) override { state = (state & ~0x0Fu) | bearer; }
    void SetOnline(bool online) override { state = online ? state | 0x40u : state & ~0x40u; }
    int32_t GetDesiredStatus() const override { return -1; }
    void SetDesiredStatus(int32_t) override {}
    bool StartLogin() override { return false; }
    bool ConnectBOS(const std::string&, uint16_t) override { return false; }
    void SendLogin(t_ptr<FLAP>) override {}
    void SendBOS(t_ptr<FLAP>) override {}
    void CloseLogin() override {}
    void CloseBOS() override {}
    bool NoConnections() override { return true; }
    void EstablishBearer() override {}
    void ReleaseBearer() override {}
    uint32_t BearerLastStatus() const override { return 0; }

    // How many events of a type were posted, and forgetting them.
    int Count(int32_t type) const {
        return static_cast<int>(std::count(posted.begin(), posted.end(), type));
    }
    void Forget() { posted.clear(); }

    std::vector<int32_t> posted;
    std::vector<SequenceHandler*> chain;
    std::vector<std::unique_ptr<SequenceHandler>> owned;
    CriticalSection lock;
    uint32_t state = 8;
};

inline std::string MakeTempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vastren-contacts-XXXXXX");
    return mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

inline s_ptr<std::u16string> Text(const std::u16string& text) {
    return make_s<std::u16string>(text);
}

class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = MakeTempDirectory();
        ASSERT_FALSE(directory.empty());
        list = MakeList(u"1000");
    }
    void TearDown() override {
        list.reset();
        std::filesystem::remove_all(directory);
    }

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
    std::string directory;
    ContactListSettings settings;
    int settingsReads = 0;
    t_ptr<ContactList> list;
};

}  // namespace vastren::testing
