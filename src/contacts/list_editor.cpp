/*
 * Turns edits to the contacts and groups of a list into server-list requests, and applies to the
 * local model what the server accepts or reports on its own. An edit started here usually opens a
 * server transaction with BeginEdit, sends its records through SendEdit and leaves a callback;
 * EditAnswered later runs that callback, which updates the model, saves the cache and sends
 * EndEdit. Callbacks keep uins and ids rather than contacts or groups, and look them up again,
 * because the model can change while an answer is awaited. A contact has one own server item in
 * the model; further items for the same uin are held in extraItems_. The lock is taken again by
 * methods called while it is already held, so it has to be re-entrant.
 */
#include "contacts/list_editor.h"

#include <algorithm>
#include <set>

#include "contacts/contact_list.h"
#include "foundation/text.h"
#include "protocol/family03.h"
#include "protocol/family13.h"

namespace vastren {
namespace {

constexpr uint16_t kResultOk = 0x0000;
// The delete callbacks count this as success, since an item that is already gone is what they
// wanted.
constexpr uint16_t kResultNotFound = 0x0002;
// Edits waiting for their answer; past this the oldest is given up (its answer is late
// beyond use).
constexpr size_t kMaxPendingEdits = 64;
// Counted in UTF-16 units, and applied before spaces are trimmed.
constexpr size_t kMaxGroupNameLength = 64;
constexpr uint16_t kLastGroupId = 0x7FFF;  // the model keeps group ids signed

uint16_t ResultAt(const std::vector<uint16_t>& results, size_t index) {
    // An answer with fewer codes than items still accepted the SNAC.
    return index < results.size() ? results[index] : kResultOk;
}

// The text completes the notice built by Refused. A code without wording of its own is printed as
// four hex digits, highest first: 0x0011 gives "error 0x0011".
std::u16string ResultText(uint16_t code) {
    switch (code) {
        case kResultNotFound:
            return u"it is not on the server list";
        case 0x0003:
            return u"it is already there";
        case 0x000A:
            return u"the server refused the item";
        case 0x000C:
            return u"the server list is full";
        case 0x000E:
            return u"the contact needs authorization";
        default: {
            static constexpr char16_t kHex[] = u"0123456789ABCDEF";
            std::u16string text = u"error 0x";
            // The shifts 12, 8, 4 and 0 take one hex digit each, so leading zeros are kept.
            for (int shift = 12; shift >= 0; shift -= 4) {
                text += kHex[(code >> shift) & 0xF];
            }
            return text;
        }
    }
}

// For flags that a record expresses by the presence of the TLV alone, with a zero-length value.
t_ptr<TLV> EmptyTlv(uint16_t type) {
    return MakeTLV(type, make_t<charvector>());
}

// The nick travels as UTF-8, so its length in the TLV is in bytes and can exceed the number of
// characters.
t_ptr<TLV> NickTlv(const std::u16string& nick) {
    const std::string utf8 = WideToUtf8(nick);
    auto value = make_t<charvector>();
    value->append(reinterpret_cast<const uint8_t*>(utf8.data()), static_cast<int32_t>(utf8.size()));
    return MakeTLV(kSsiTlvNick, value);
}

// Adds and updates pass the nick and the authorization mark. Deletes pass nullptr and false,
// leaving just the uin, group id and item id to name the item.
t_ptr<SSIRecord> ContactRecord(const std::u16string& uin, ServerItem item,
                               const s_ptr<std::u16string>& nick, bool awaitingAuthorization) {
    auto record = make_t<SSIRecord>();
    record->itemType = kSsiTypeContact;
    record->name = uin;
    record->groupId = item.groupId;
    record->itemId = item.itemId;
    if (!IsEmptyText(nick)) {
        record->tlvs.push_back(NickTlv(*nick));
    }
    if (awaitingAuthorization) {
        record->tlvs.push_back(EmptyTlv(kSsiTlvAwaitingAuth));
    }
    return record;
}

// The item id is not set here: a group is told apart by its group id. The member list is absent
// too; GroupWithMembers adds it where an update needs it.
t_ptr<SSIRecord> GroupRecord(uint16_t groupId, const std::u16string& name) {
    auto record = make_t<SSIRecord>();
    record->itemType = kSsiTypeGroup;
    record->name = name;
    record->groupId = groupId;
    return record;
}

// Makes a null text and an empty one compare equal, which RenameContact and the group name checks
// rely on.
std::u16string Text(const s_ptr<std::u16string>& text) {
    return text ? *text : std::u16string();
}

}  // namespace

ListEditor::ListEditor(ContactList& list, t_ptr<BuddyList> contacts, t_ptr<GroupList> groups)
    : list_(list), contacts_(std::move(contacts)), groups_(std::move(groups)) {}

// Queues the callback and sends the request. A null callback is allowed for edits whose outcome
// changes nothing; they still take a place in the queue, so that answers matched by order stay
// aligned.
void ListEditor::SendEdit(t_ptr<SSIItemsSNAC> edit, EditAnswer answered) {
    if (!edit) {
        return;
    }
    const auto guard = list_.Lock();
    // Distinct ids let answers find their edit; 0 stays free for servers that send none.
    if (++lastEditRequest_ == 0) {
        ++lastEditRequest_;
    }
    edit->setEditRequestId(lastEditRequest_);
    if (pendingEdits_.size() >= kMaxPendingEdits) {
        pendingEdits_.pop_front();
    }
    // Queued before sending, so that the entry already exists whenever the answer is handled.
    pendingEdits_.push_back(PendingEdit{lastEditRequest_, std::move(answered)});
    list_.SendSnac(std::move(edit));
}

// Runs the callback of the edit that the answer belongs to, under the list's lock. Callbacks can
// therefore use the model and send follow-up edits without locking themselves.
void ListEditor::EditAnswered(uint32_t requestId, const std::vector<uint16_t>& results) {
    const auto guard = list_.Lock();
    if (pendingEdits_.empty()) {
        return;
    }
    // A server that does not echo the request id answers in order.
    auto it =
        std::find_if(pendingEdits_.begin(), pendingEdits_.end(),
                     [requestId](const PendingEdit& edit) { return edit.requestId == requestId; });
    // With edits 5 and 6 waiting, an answer carrying id 0 matches neither and is given to 5, the
    // oldest.
    if (it == pendingEdits_.end()) {
        it = pendingEdits_.begin();
    }
    // The callback is taken out and its entry erased before it runs, because it may call SendEdit,
    // which changes pendingEdits_ and could invalidate the iterator.
    const EditAnswer answered = std::move(it->answered);
    pendingEdits_.erase(it);
    if (answered) {
        answered(results);
    }
}

bool ListEditor::EditsPending() const {
    const auto guard = list_.Lock();
    return !pendingEdits_.empty();
}

// Drops the callbacks without running them. The reserved item ids go as well, since the callbacks
// that would have released them are gone. Extra items stay; ForgetExtraItems clears those
// separately.
void ListEditor::ForgetPendingEdits() {
    const auto guard = list_.Lock();
    pendingEdits_.clear();
    reservedItemIds_.clear();
}

void ListEditor::BeginEdit() const {
    list_.SendSnac(make_t<SNAC_13_11_CLI_SSI_EDIT_BEGIN>());
}

void ListEditor::EndEdit() const {
    list_.SendSnac(make_t<SNAC_13_12_CLI_SSI_EDIT_END>());
}

// The parameter what is a verb phrase that follows "Could not", such as "add 12345".
void ListEditor::Refused(const std::u16string& what, uint16_t code) {
    list_.SetNotice(make_s<std::u16string>(u"Could not " + what + u": " + ResultText(code)));
}

// The own item, if there is one, comes first and the extra ones follow. DeleteContact depends on
// this order to match result codes to items.
std::vector<ServerItem> ListEditor::ServerItemsOf(const Buddy& contact) const {
    const auto guard = list_.Lock();
    std::vector<ServerItem> items;
    if (contact.ItemId() != 0) {
        items.push_back(ServerItem{contact.GroupId(), contact.ItemId()});
    }
    if (const auto extra = extraItems_.find(contact.UinText()); extra != extraItems_.end()) {
        items.insert(items.end(), extra->second.begin(), extra->second.end());
    }
    return items;
}

// Erases the map entry together with its last item, so a uin found in extraItems_ has at least one
// item. ServerContactChanged calls back() on the list without checking for that reason.
void ListEditor::ForgetExtraItem(const std::u16string& uin, ServerItem item) {
    const auto extra = extraItems_.find(uin);
    if (extra == extraItems_.end()) {
        return;
    }
    std::erase(extra->second, item);
    if (extra->second.empty()) {
        extraItems_.erase(extra);
    }
}

void ListEditor::ForgetExtraItems() {
    extraItems_.clear();
}

// Adds to the set passed in and clears nothing. Only extra and reserved ids are marked here; the
// contacts' own item ids have to be marked by the caller.
void ListEditor::MarkItemIdsInUse(std::bitset<65536>& used) const {
    // Item ids are unique in the whole server list, not only per group.
    for (const auto& [uin, items] : extraItems_) {
        for (const ServerItem& item : items) {
            used.set(item.itemId);
        }
    }
    for (const uint16_t reserved : reservedItemIds_) {
        used.set(reserved);
    }
}

// Adding an item that is already held changes nothing, so the same item is not listed twice in a
// delete or in a group's member list.
void ListEditor::KeepExtraItem(const std::u16string& uin, ServerItem item) {
    std::vector<ServerItem>& items = extraItems_[uin];
    if (std::find(items.begin(), items.end(), item) == items.end()) {
        items.push_back(item);
    }
}

// Builds the group's record with its complete member list as the model stands now, not a
// difference, so it must be called after contacts were moved. The name is a separate parameter so
// that RenameGroup can send the new one while the model still has the old.
t_ptr<SSIRecord> ListEditor::GroupWithMembers(const Group& group,
                                              const std::u16string& name) const {
    const auto groupId = static_cast<uint16_t>(group.Id());
    std::vector<uint16_t> ids;
    const t_ptr<BuddyList> members = group.Members();
    for (int32_t i = 0; i < members->Count(); ++i) {
        // Item id 0 marks a contact that is not on the server list, so it has no place among the
        // members.
        if (const uint16_t id = members->At(i)->ItemId(); id != 0) {
            ids.push_back(id);
        }
    }
    // A contact's extra items can lie in other groups than the contact itself, so they are matched
    // by their own group id.
    for (const auto& [uin, items] : extraItems_) {
        for (const ServerItem& item : items) {
            if (item.groupId == groupId) {
                ids.push_back(item.itemId);
            }
        }
    }
    auto value = make_t<charvector>();
    for (const uint16_t id : ids) {
        // High byte first, as the protocol orders its numbers: id 0x1234 is appended as 0x12,
        // 0x34.
        value->append(static_cast<uint8_t>(id >> 8));
        value->append(static_cast<uint8_t>(id & 0xFF));
    }
    t_ptr<SSIRecord> record = GroupRecord(groupId, name);
    record->tlvs.push_back(MakeTLV(kSsiTlvGroupMembers, value));
    return record;
}

// Sends the current member lists of these groups in one update. Ids without a group in the model
// are skipped, and if none remains nothing is sent. Callers pass a set, so a group touched by
// several items is sent once.
void ListEditor::SendGroupMembers(const std::set<uint16_t>& groupIds) {
    SSIRecordList records;
    for (const uint16_t groupId : groupIds) {
        if (const t_ptr<Group> group = groups_->FindById(static_cast<int16_t>(groupId))) {
            records.push_back(GroupWithMembers(*group, Text(group->Name())));
        }
    }
    if (!records.empty()) {
        SendEdit(make_t<SNAC_13_09_CLI_SSI_UPDATE>(records), nullptr);
    }
}

// The lowest id not used by a group in the model, starting at 1 because 0 is the root group.
// Returns 0 when all ids up to kLastGroupId are taken.
uint16_t ListEditor::FreeGroupId() const {
    for (uint16_t id = 1; id <= kLastGroupId; ++id) {
        if (!groups_->FindById(static_cast<int16_t>(id))) {
            return id;
        }
    }
    return 0;
}

// Calls next with a group that exists: at once if groupId is known, or after the server has
// accepted a new default group when the model has no group. Otherwise next does not run and the
// edit is closed here. Callers must have sent BeginEdit, and next must see to EndEdit.
void ListEditor::InGroup(uint16_t groupId, std::function<void(uint16_t)> next) {
    if (groupId != 0 && groups_->FindById(static_cast<int16_t>(groupId))) {
        next(groupId);
        return;
    }
    // A new account has no group at all; its first contact gets one.
    const uint16_t id = groups_->Count() == 0 ? FreeGroupId() : 0;
    if (id == 0) {
        EndEdit();
        return;
    }
    SendEdit(make_t<SNAC_13_08_CLI_SSI_ADD>(SSIRecordList{GroupRecord(id, kDefaultGroupName)}),
             [this, id, next = std::move(next)](const std::vector<uint16_t>& results) {
                 if (const uint16_t code = ResultAt(results, 0); code != kResultOk) {
                     Refused(u"create the group " + std::u16string(kDefaultGroupName), code);
                     EndEdit();
                     return;
                 }
                 // The server may have reported the group itself while the answer was awaited;
                 // appending it again would give two groups with one id.
                 if (!groups_->FindById(static_cast<int16_t>(id))) {
                     groups_->Append(make_t<Group>(static_cast<int16_t>(id),
                                                   make_s<std::u16string>(kDefaultGroupName)));
                 }
                 next(id);
             });
}

// Keeps the id marked through MarkItemIdsInUse while its add is unanswered and no contact carries
// it yet. The callback of the add must erase the reservation, whether the server accepted or not.
uint16_t ListEditor::ReserveItemId() {
    const uint16_t id = list_.FreeItemId();
    reservedItemIds_.insert(id);
    return id;
}

// Deletes all server items of the contact in one request, and removes it from the model once the
// server confirms. A contact without any server item is removed at once.
void ListEditor::DeleteContact(const std::u16string& uin) {
    if (!list_.EngineOnline()) {
        return;
    }
    const auto guard = list_.Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return;
    }
    const std::vector<ServerItem> items = ServerItemsOf(*contact);
    if (items.empty()) {
        // A temporary contact has no server item.
        contact->MoveToGroup(0);
        list_.RemoveContact(contact);
        list_.SaveCache();
        list_.PostUpdated();
        return;
    }
    SSIRecordList records;
    for (const ServerItem& item : items) {
        records.push_back(ContactRecord(uin, item, nullptr, false));
    }
    // Remembered from the time of sending, because the result codes follow the records as sent,
    // even if the contact's item id changes before the answer.
    const bool hasOwn = contact->ItemId() != 0;
    BeginEdit();
    SendEdit(make_t<SNAC_13_0A_CLI_SSI_DELETE>(records),
             [this, uin, items, hasOwn](const std::vector<uint16_t>& results) {
                 std::set<uint16_t> groups;
                 // With an own item, code 0 belongs to it and the extra items start at index 1;
                 // without one they start at 0. The groups of items that are gone are collected so
                 // their member lists can be sent again.
                 for (size_t i = hasOwn ? 1 : 0; i < items.size(); ++i) {
                     const uint16_t code = ResultAt(results, i);
                     if (code == kResultOk || code == kResultNotFound) {
                         ForgetExtraItem(uin, items[i]);
                         groups.insert(items[i].groupId);
                     }
                 }
                 const uint16_t own = hasOwn ? ResultAt(results, 0) : kResultOk;
                 const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
                 if (contact && (own == kResultOk || own == kResultNotFound)) {
                     groups.insert(contact->GroupId());
                     contact->MoveToGroup(0);
                     extraItems_.erase(uin);
                     list_.RemoveContact(contact);
                     list_.SaveCache();
                     list_.PostUpdated();
                 } else if (contact) {
                     Refused(u"delete " + contact->DisplayName(), own);
                 }
                 // Comes after the changes to the model, since the lists are built from it, and
                 // before EndEdit, so that the update belongs to the same transaction.
                 SendGroupMembers(groups);
                 EndEdit();
             });
}

void ListEditor::MoveContact(const std::u16string& uin, uint16_t groupId) {
    const auto guard = list_.Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return;
    }
    // Nothing has to be sent if the contact already has a server item in that group, so this case
    // also works offline. A temporary contact, with item id 0, goes on and gets an item.
    if (contact->GroupId() == groupId && contact->ItemId() != 0) {
        list_.SaveCache();
        list_.PostUpdated();
        return;
    }
    if (!list_.EngineOnline()) {
        return;
    }
    BeginEdit();
    InGroup(groupId, [this, uin](uint16_t target) { AddMovedRecord(uin, target); });
}

// A move is an add in the new group followed by a delete of the old items. A contact with item
// 0x10 in group 1 moving to group 2 might get item 0x20: {2, 0x20} is added, then {1, 0x10} is
// deleted, and the member lists of groups 1 and 2 are sent.
void ListEditor::AddMovedRecord(const std::u16string& uin, uint16_t groupId) {
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        EndEdit();
        return;
    }
    const ServerItem fresh{groupId, ReserveItemId()};
    SendEdit(make_t<SNAC_13_08_CLI_SSI_ADD>(SSIRecordList{
                 ContactRecord(uin, fresh, contact->Name(), contact->AwaitingAuthorization())}),
             [this, uin, fresh](const std::vector<uint16_t>& results) {
                 // Released on refusal as well; on success the id is protected from then on by
                 // being the contact's own.
                 reservedItemIds_.erase(fresh.itemId);
                 const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
                 const uint16_t code = ResultAt(results, 0);
                 if (!contact || code != kResultOk) {
                     if (contact) {
                         Refused(u"move " + contact->DisplayName(), code);
                     }
                     EndEdit();
                     return;
                 }
                 // The old items go only now, so a refused add loses nothing.
                 const std::vector<ServerItem> old = ServerItemsOf(*contact);
                 extraItems_.erase(uin);
                 contact->MoveToGroup(fresh.groupId);
                 contact->SetItemId(fresh.itemId);
                 list_.SaveCache();
                 list_.PostUpdated();
                 // The target group is always sent again; the groups of the old items join it
                 // below, and the set drops repeats.
                 std::set<uint16_t> groups{fresh.groupId};
                 if (!old.empty()) {
                     SSIRecordList records;
                     for (const ServerItem& item : old) {
                         records.push_back(ContactRecord(uin, item, nullptr, false));
                         groups.insert(item.groupId);
                     }
                     SendEdit(make_t<SNAC_13_0A_CLI_SSI_DELETE>(records),
                              [this, uin, old](const std::vector<uint16_t>& deleted) {
                                  // The extra items were forgotten above on the assumption that
                                  // the delete succeeds. Those the server refused to delete still
                                  // exist there, so they are recorded again and a later delete or
                                  // move will include them.
                                  for (size_t i = 0; i < old.size(); ++i) {
                                      const uint16_t result = ResultAt(deleted, i);
                                      if (result != kResultOk && result != kResultNotFound) {
                                          KeepExtraItem(uin, old[i]);
                                      }
                                  }
                              });
                 }
                 SendGroupMembers(groups);
                 EndEdit();
             });
}

// The contact enters the model only after the server has accepted its item. An empty uin, being
// offline or a contact already in the list ends the call without a notice.
void ListEditor::AddNewContact(const std::u16string& uin, s_ptr<std::u16string> nick,
                               uint16_t groupId, bool authorizationRequired) {
    if (uin.empty() || !list_.EngineOnline()) {
        return;
    }
    const auto guard = list_.Lock();
    if (contacts_->FindByUin(uin)) {
        return;
    }
    // A grant that arrived before the contact was added is used up here, so the new item is sent
    // without the awaiting mark.
    if (const auto granted = std::find(grantedBeforeAdd_.begin(), grantedBeforeAdd_.end(), uin);
        granted != grantedBeforeAdd_.end()) {
        grantedBeforeAdd_.erase(granted);
        authorizationRequired = false;
    }
    if (IsEmptyText(nick)) {
        nick = nullptr;
    }
    // So that its presence is reported in this session.
    list_.SendSnac(make_t<SNAC_03_04_CLI_BUDDYLIST_ADD>(uin));
    BeginEdit();
    InGroup(groupId, [this, uin, nick, authorizationRequired](uint16_t target) {
        const ServerItem item{target, ReserveItemId()};
        SendEdit(
            make_t<SNAC_13_08_CLI_SSI_ADD>(
                SSIRecordList{ContactRecord(uin, item, nick, authorizationRequired)}),
            [this, uin, nick, item, authorizationRequired](const std::vector<uint16_t>& results) {
                reservedItemIds_.erase(item.itemId);
                if (const uint16_t code = ResultAt(results, 0); code != kResultOk) {
                    Refused(u"add " + uin, code);
                    EndEdit();
                    return;
                }
                // The server may have reported the contact while the add was under way; then the
                // existing one is updated rather than a second one created.
                t_ptr<Buddy> contact = contacts_->FindByUin(uin);
                if (!contact) {
                    contact = list_.CreateContact(item.itemId, uin, nick);
                    list_.AddContact(contact);
                }
                contact->SetItemId(item.itemId);
                contact->SetAwaitingAuthorization(authorizationRequired);
                contact->MoveToGroup(item.groupId);
                list_.SaveCache();
                list_.PostUpdated();
                // Needs MoveToGroup to have run, because the member list is read from the group.
                SendGroupMembers({item.groupId});
                EndEdit();
            });
    });
}

// The local nick changes at once, offline too. If the server refuses it, the user gets a notice
// and the local nick stays.
void ListEditor::RenameContact(const std::u16string& uin, s_ptr<std::u16string> nick) {
    const auto guard = list_.Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return;
    }
    if (IsEmptyText(nick)) {
        nick = nullptr;
    }
    if (Text(contact->Name()) == Text(nick)) {
        return;
    }
    contact->SetName(nick);
    list_.SaveCache();
    list_.PostUpdated();
    if (!list_.EngineOnline() || contact->ItemId() == 0) {
        return;
    }
    // The nick lives on the server item, so it follows the account to every copy.
    BeginEdit();
    // The record repeats the awaiting mark, so a change of nick does not send the item without it.
    SendEdit(make_t<SNAC_13_09_CLI_SSI_UPDATE>(
                 SSIRecordList{ContactRecord(uin, ServerItem{contact->GroupId(), contact->ItemId()},
                                             nick, contact->AwaitingAuthorization())}),
             [this, uin](const std::vector<uint16_t>& results) {
                 if (const uint16_t code = ResultAt(results, 0); code != kResultOk) {
                     Refused(u"store the nick of " + uin + u" on the server", code);
                 }
             });
    // Sent without waiting for the answer, because this callback has no further edit to send.
    EndEdit();
}

// False for an unknown group too. Extra items count as content: the group may show no contact and
// still hold items on the server.
bool ListEditor::GroupIsEmpty(int16_t groupId) const {
    const auto guard = list_.Lock();
    const t_ptr<Group> group = groups_->FindById(groupId);
    if (!group || group->Members()->Count() != 0) {
        return false;
    }
    return std::none_of(extraItems_.begin(), extraItems_.end(), [groupId](const auto& entry) {
        return std::any_of(entry.second.begin(), entry.second.end(), [groupId](ServerItem item) {
            return item.groupId == static_cast<uint16_t>(groupId);
        });
    });
}

// Returns the name cut to the limit and stripped of outer spaces, or nothing if it is blank or
// taken; only the taken case sets a notice. The group with id except may keep its own name. So "
// Work " becomes "Work", and "work" beside "Work" is accepted because case counts.
std::optional<std::u16string> ListEditor::UsableGroupName(const std::u16string& name,
                                                          int16_t except) {
    std::u16string trimmed = name.substr(0, kMaxGroupNameLength);
    while (!trimmed.empty() && trimmed.back() == u' ') {
        trimmed.pop_back();
    }
    while (!trimmed.empty() && trimmed.front() == u' ') {
        trimmed.erase(trimmed.begin());
    }
    if (trimmed.empty()) {
        return std::nullopt;
    }
    for (int32_t i = 0; i < groups_->Count(); ++i) {
        const t_ptr<Group> group = groups_->At(i);
        if (group->Id() != except && Text(group->Name()) == trimmed) {
            list_.SetNotice(make_s<std::u16string>(u"A group named " + trimmed + u" exists"));
            return std::nullopt;
        }
    }
    return trimmed;
}

void ListEditor::CreateGroup(const std::u16string& name) {
    if (!list_.EngineOnline()) {
        return;
    }
    const auto guard = list_.Lock();
    // No group to exempt: 0 is not an id that FreeGroupId hands out.
    const std::optional<std::u16string> usable = UsableGroupName(name, 0);
    const uint16_t id = usable ? FreeGroupId() : 0;
    if (id == 0) {
        return;
    }
    BeginEdit();
    SendEdit(make_t<SNAC_13_08_CLI_SSI_ADD>(SSIRecordList{GroupRecord(id, *usable)}),
             [this, id, name = *usable](const std::vector<uint16_t>& results) {
                 if (const uint16_t code = ResultAt(results, 0); code != kResultOk) {
                     Refused(u"create the group " + name, code);
                 } else if (!groups_->FindById(static_cast<int16_t>(id))) {
                     groups_->Append(
                         make_t<Group>(static_cast<int16_t>(id), make_s<std::u16string>(name)));
                     list_.SaveCache();
                     list_.PostUpdated();
                 }
                 EndEdit();
             });
}

// The model keeps the old name until the server accepts, so a refusal needs no undo and its notice
// can name the group as the user still sees it.
void ListEditor::RenameGroup(int16_t groupId, const std::u16string& name) {
    if (!list_.EngineOnline()) {
        return;
    }
    const auto guard = list_.Lock();
    const t_ptr<Group> group = groups_->FindById(groupId);
    const std::optional<std::u16string> usable =
        group ? UsableGroupName(name, groupId) : std::nullopt;
    if (!usable || Text(group->Name()) == *usable) {
        return;
    }
    BeginEdit();
    // The update carries the members along with the new name, so the record does not go out with
    // its member list missing.
    SendEdit(make_t<SNAC_13_09_CLI_SSI_UPDATE>(SSIRecordList{GroupWithMembers(*group, *usable)}),
             [this, groupId, name = *usable](const std::vector<uint16_t>& results) {
                 const t_ptr<Group> group = groups_->FindById(groupId);
                 if (const uint16_t code = ResultAt(results, 0); code != kResultOk) {
                     Refused(u"rename the group " + (group ? Text(group->Name()) : name), code);
                 } else if (group) {
                     group->SetName(make_s<std::u16string>(name));
                     list_.SaveCache();
                     list_.PostUpdated();
                 }
                 EndEdit();
             });
}

void ListEditor::DeleteGroup(int16_t groupId) {
    if (!list_.EngineOnline()) {
        return;
    }
    const auto guard = list_.Lock();
    const t_ptr<Group> group = groups_->FindById(groupId);
    if (!group) {
        return;
    }
    if (!GroupIsEmpty(groupId)) {
        list_.SetNotice(
            make_s<std::u16string>(u"The group " + Text(group->Name()) + u" is not empty"));
        return;
    }
    BeginEdit();
    SendEdit(make_t<SNAC_13_0A_CLI_SSI_DELETE>(
                 SSIRecordList{GroupRecord(static_cast<uint16_t>(groupId), Text(group->Name()))}),
             [this, groupId](const std::vector<uint16_t>& results) {
                 const t_ptr<Group> group = groups_->FindById(groupId);
                 const uint16_t code = ResultAt(results, 0);
                 if (code != kResultOk && code != kResultNotFound) {
                     if (group) {
                         Refused(u"delete the group " + Text(group->Name()), code);
                     }
                 } else if (group) {
                     // Contacts may have joined between the request and its answer; RemoveGroup
                     // moves them out before the group goes.
                     RemoveGroup(group);
                     list_.SaveCache();
                     list_.PostUpdated();
                 }
                 EndEdit();
             });
}

// Walks a copy of the members, because moving a contact to group 0 takes it out of the list being
// walked.
void ListEditor::RemoveGroup(const t_ptr<Group>& group) {
    const t_ptr<BuddyList> members = group->Members()->Copy();
    for (int32_t i = members->Count() - 1; i >= 0; --i) {
        members->At(i)->MoveToGroup(0);
    }
    groups_->Remove(group);
}

// Applies changes reported by the server to the model without sending any edit in return. Null
// records and unknown types are skipped, and the cache is saved and the update posted once for the
// whole batch.
void ListEditor::ServerItemsChanged(ServerEdit edit, const SSIRecordList& records) {
    const auto guard = list_.Lock();
    for (const t_ptr<SSIRecord>& entry : records) {
        if (!entry) {
            continue;
        }
        const SSIRecord& record = *entry;
        switch (record.itemType) {
            case kSsiTypeGroup:
                ServerGroupChanged(edit, record);
                break;
            case kSsiTypePermitDeny:
                // Deleting some other privacy item leaves the remembered one alone. Both sides are
                // cast the same way, so ids above 0x7FFF compare correctly.
                if (edit != ServerEdit::Delete) {
                    list_.SetPrivacyItemId(static_cast<int16_t>(record.itemId));
                } else if (list_.PrivacyItemId() == static_cast<int16_t>(record.itemId)) {
                    list_.SetPrivacyItemId(0);
                }
                break;
            case kSsiTypeContact:
                // An empty name gives no uin to look up, and item id 0 means "no item" in the
                // model, so neither can be applied.
                if (!record.name.empty() && record.itemId != 0) {
                    ServerContactChanged(edit, record);
                }
                break;
            default:
                break;
        }
    }
    list_.SaveCache();
    list_.PostUpdated();
}

// Adds, renames or removes a group. Ids above kLastGroupId are ignored, since they would turn
// negative in the signed id of the model.
void ListEditor::ServerGroupChanged(ServerEdit edit, const SSIRecord& record) {
    if (record.groupId == 0 || record.groupId > kLastGroupId) {
        return;  // the root group holds no contacts
    }
    const auto id = static_cast<int16_t>(record.groupId);
    const t_ptr<Group> group = groups_->FindById(id);
    if (edit == ServerEdit::Delete) {
        if (group) {
            RemoveGroup(group);
        }
        return;
    }
    if (group) {
        group->SetName(make_s<std::u16string>(record.name));
        return;
    }
    const t_ptr<Group> added = make_t<Group>(id, make_s<std::u16string>(record.name));
    groups_->Append(added);
    // Contacts that named the group before it arrived join it now.
    for (int32_t i = contacts_->Count() - 1; i >= 0; --i) {
        if (const t_ptr<Buddy> contact = contacts_->At(i); contact->GroupId() == record.groupId) {
            added->Members()->Add(contact);
        }
    }
}

// Keeps the rule that an item is either the contact's own or an extra one, not both. With own item
// {1, 0x10}, a report of {2, 0x20} turns {1, 0x10} into an extra item; a later delete of {2, 0x20}
// makes {1, 0x10} the own item again.
void ListEditor::ServerContactChanged(ServerEdit edit, const SSIRecord& record) {
    const ServerItem item{record.groupId, record.itemId};
    if (edit == ServerEdit::Delete) {
        const t_ptr<Buddy> contact = contacts_->FindByUin(record.name);
        if (!contact) {
            return;
        }
        // The deleted item was not the own one, so the contact stays where it is and just loses
        // the extra entry.
        if (contact->ItemId() != item.itemId || contact->GroupId() != item.groupId) {
            ForgetExtraItem(record.name, item);
            return;
        }
        // Another item of the contact, if one is left, becomes its own.
        const auto extra = extraItems_.find(record.name);
        // Copied, because ForgetExtraItem below erases the element it comes from. The contact
        // itself remains in the list even when no other item is left.
        const ServerItem next = extra != extraItems_.end() ? extra->second.back() : ServerItem{};
        if (extra != extraItems_.end()) {
            ForgetExtraItem(record.name, next);
        }
        contact->MoveToGroup(next.groupId);
        contact->SetItemId(next.itemId);
        return;
    }
    const t_ptr<Buddy> known = contacts_->FindByUin(record.name);
    // The former own item is still on the server, so it is kept for later deletes and member
    // lists. A report about the own item itself skips this.
    if (known && known->ItemId() != 0 &&
        (known->ItemId() != item.itemId || known->GroupId() != item.groupId)) {
        KeepExtraItem(record.name, ServerItem{known->GroupId(), known->ItemId()});
    }
    // If the reported item was known as an extra one it leaves that list, or ServerItemsOf could
    // name it twice.
    ForgetExtraItem(record.name, item);
    list_.ApplyServerContact(record, known, false);
}

// Asks only for contacts already in the list, with an empty message.
void ListEditor::RequestAuthorization(const std::u16string& uin) {
    if (!list_.EngineOnline()) {
        return;
    }
    const auto guard = list_.Lock();
    if (contacts_->FindByUin(uin)) {
        list_.SendSnac(make_t<SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST>(uin, std::u16string()));
    }
}

// For a contact in the list the awaiting mark is cleared. A grant for an unknown uin is remembered
// until AddNewContact uses it; each uin is kept once, and past kMaxGrantsBeforeAdd the oldest is
// dropped.
void ListEditor::AuthorizationGranted(const std::u16string& uin) {
    if (uin.empty()) {
        return;
    }
    const auto guard = list_.Lock();
    if (const t_ptr<Buddy> contact = contacts_->FindByUin(uin)) {
        contact->SetAwaitingAuthorization(false);
        list_.PostUpdated();
        return;
    }
    if (std::find(grantedBeforeAdd_.begin(), grantedBeforeAdd_.end(), uin) ==
        grantedBeforeAdd_.end()) {
        grantedBeforeAdd_.push_back(uin);
        if (grantedBeforeAdd_.size() > kMaxGrantsBeforeAdd) {
            grantedBeforeAdd_.pop_front();
        }
    }
}

// Replies only while the contact has an open request. Clearing the mark after sending makes a
// second call do nothing.
void ListEditor::GrantAuthorization(const std::u16string& uin) {
    if (!list_.EngineOnline()) {
        return;
    }
    const auto guard = list_.Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact || !contact->AuthRequested()) {
        return;
    }
    list_.SendSnac(make_t<SNAC_13_1A_CLI_SSI_AUTH_REPLY>(uin, std::u16string()));
    contact->SetAuthRequested(false);
    list_.PostUpdated();
}

}  // namespace vastren
