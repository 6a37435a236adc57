// Accounts the test server knows: password, server-stored list, the details it answers
// information requests with, and how it splits the list over 13/06 parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wire.h"

namespace vastren::testserver {

constexpr uint16_t kItemContact = 0;
constexpr uint16_t kItemGroup = 1;
constexpr uint16_t kItemSettings = 4;
constexpr uint16_t kTlvNick = 0x0131;
constexpr uint16_t kTlvAwaitingAuth = 0x0066;
constexpr uint16_t kTlvPrivacyMode = 0x00CA;

struct UserInfo {
    std::string nick, first, last, email, city, state, phone, fax, street, cellular, zip;
    uint16_t country = 0;
    uint8_t timezone = 0;
    bool authRequired = false;
    uint16_t age = 0;
    uint8_t gender = 0;  // 1 female, 2 male
    std::string homepage;
    uint16_t birthYear = 0;
    uint8_t birthMonth = 0, birthDay = 0;
    std::string notes;
    std::string company;  // only in the work reply, which clients skip
    // 0x0A: success; anything else makes every reply a failure without data.
    uint8_t result = 0x0A;
};

struct Account {
    std::string uin;
    std::string password;
    UserInfo info;
    std::vector<SsiItem> list;
    // Items per 13/06 part, in order; what is left over goes into one last part.
    // Empty: the whole list in one part.
    std::vector<size_t> listParts;
    // Always online; answers every message with the same text.
    bool echo = false;
    // Always online without a session, in this status; messages to it are taken and dropped.
    bool online = false;
    uint16_t status = 0;
    // Answers each typing notice with the same notice of its own.
    bool typesBack = false;
    // Asks for authorization with this reason whenever an account that lists it logs in.
    std::string asksAuthorization;
    // Capabilities announced for an echo account (UTF-8 messages by default).
    Bytes capabilities = Utf8Capability();

    Account() = default;
    Account(std::string accountUin, std::string accountPassword)
        : uin(std::move(accountUin)), password(std::move(accountPassword)) {}

    Account& group(uint16_t groupId, const std::string& name);
    Account& contact(const std::string& contactUin, uint16_t groupId, uint16_t itemId,
                     const std::string& nick = {}, bool awaitingAuth = false);
    Account& privacy(uint16_t itemId, uint8_t mode);

    // Online with no session of its own: an echo or scripted peer.
    bool present() const { return echo || online; }

    // The UINs of the contact items, in list order.
    std::vector<std::string> contactUins() const;
    bool lists(const std::string& contactUin) const;
    // The list cut into the configured parts; an empty list still gives one empty part.
    std::vector<std::vector<SsiItem>> listInParts() const;
};

// The records of the 0x07DA replies to a full information request.
Bytes BasicInfoData(const UserInfo& info);
Bytes WorkInfoData(const UserInfo& info);
Bytes MoreInfoData(const UserInfo& info);
Bytes NotesInfoData(const UserInfo& info);

}  // namespace vastren::testserver
