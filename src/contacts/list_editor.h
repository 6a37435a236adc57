// The user's edits of the server-stored list and the changes other sessions of the
// account make to it. The server keys items by group and item id, so a move is a new
// item in the new group and the deletion of the old ones. The model follows an edit
// only once the server's answer (13/0E) accepted it; a refusal shows on the notice line.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contacts/buddy_list.h"
#include "contacts/group.h"
#include "contacts/group_list.h"
#include "foundation/refcount.h"
#include "protocol/family13.h"

namespace vastren {

class Buddy;
class ContactList;

// Authorizations from users not yet added are kept for that many users.
constexpr size_t kMaxGrantsBeforeAdd = 64;

// One item of the server-stored list, as the server keys it.
struct ServerItem {
    uint16_t groupId = 0;
    uint16_t itemId = 0;
    friend bool operator==(const ServerItem&, const ServerItem&) = default;
};
// The server's answer to one item edit: a result code per item, 0 for success.
using EditAnswer = std::function<void(const std::vector<uint16_t>& results)>;
// What another session of the account did to the list.
enum class ServerEdit { Add, Update, Delete };
// The group a contact added to a list without groups goes into.
inline constexpr char16_t kDefaultGroupName[] = u"General";

// Builds the edit SNACs of the list it serves, matches the server's answers to them and
// keeps the server items the model does not hold (items an older client's move left,
// item ids reserved by adds in flight). Runs under that list's lock; ContactList's
// methods of the same names say what each does.
class ListEditor {
public:
    ListEditor(ContactList& list, t_ptr<BuddyList> contacts, t_ptr<GroupList> groups);

    void DeleteContact(const std::u16string& uin);
    void MoveContact(const std::u16string& uin, uint16_t groupId);
    void AddNewContact(const std::u16string& uin, s_ptr<std::u16string> nick, uint16_t groupId,
                       bool authorizationRequired);
    void RenameContact(const std::u16string& uin, s_ptr<std::u16string> nick);
    void CreateGroup(const std::u16string& name);
    void RenameGroup(int16_t groupId, const std::u16string& name);
    void DeleteGroup(int16_t groupId);
    bool GroupIsEmpty(int16_t groupId) const;
    std::vector<ServerItem> ServerItemsOf(const Buddy& contact) const;
    void SendEdit(t_ptr<SSIItemsSNAC> edit, EditAnswer answered);
    void EditAnswered(uint32_t requestId, const std::vector<uint16_t>& results);
    bool EditsPending() const;
    void ForgetPendingEdits();
    void ServerItemsChanged(ServerEdit edit, const SSIRecordList& records);
    void RequestAuthorization(const std::u16string& uin);
    void GrantAuthorization(const std::u16string& uin);
    void AuthorizationGranted(const std::u16string& uin);

    // For a server list being applied: the items beside the contacts' own are named
    // afresh by it.
    void ForgetExtraItems();
    void KeepExtraItem(const std::u16string& uin, ServerItem item);
    // Sets the item ids the editor knows to be taken.
    void MarkItemIdsInUse(std::bitset<65536>& used) const;

private:
    struct PendingEdit {
        uint32_t requestId = 0;
        EditAnswer answered;
    };
    void BeginEdit() const;
    void EndEdit() const;
    void Refused(const std::u16string& what, uint16_t code);
    // Runs next with the group's id; a list without groups first gets a default one.
    void InGroup(uint16_t groupId, std::function<void(uint16_t)> next);
    void AddMovedRecord(const std::u16string& uin, uint16_t groupId);
    // A group's item as the model has it, member list included, under that name.
    t_ptr<SSIRecord> GroupWithMembers(const Group& group, const std::u16string& name) const;
    void SendGroupMembers(const std::set<uint16_t>& groupIds);
    uint16_t FreeGroupId() const;
    uint16_t ReserveItemId();
    void ForgetExtraItem(const std::u16string& uin, ServerItem item);
    // The name trimmed and cut; nothing (with the notice saying why) when unusable.
    std::optional<std::u16string> UsableGroupName(const std::u16string& name, int16_t except);
    void RemoveGroup(const t_ptr<Group>& group);
    void ServerGroupChanged(ServerEdit edit, const SSIRecord& record);
    void ServerContactChanged(ServerEdit edit, const SSIRecord& record);

    ContactList& list_;
    const t_ptr<BuddyList> contacts_;
    const t_ptr<GroupList> groups_;
    // Server items of a contact beside its own (a move an older client made).
    std::map<std::u16string, std::vector<ServerItem>> extraItems_;
    std::deque<PendingEdit> pendingEdits_;
    uint32_t lastEditRequest_ = 0;
    // Item ids of adds still waiting for their answer.
    std::set<uint16_t> reservedItemIds_;
    // Users who authorized the user before being added, oldest first; bounded.
    std::deque<std::u16string> grantedBeforeAdd_;
};

}  // namespace vastren
