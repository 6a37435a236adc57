// The user's edits of the server-stored list: the model changes at once, the server is
// told with family 0x13 SNACs whose answers are not examined.
#include <algorithm>

#include "contacts/contact_list.h"
#include "engine/events.h"
#include "protocol/family03.h"
#include "protocol/family13.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

// Describes one contact as a server item: type contact, the UIN as its name, and the group and
// item ids. Add, update and delete all use this record.
SSIRecordList ContactRecord(const std::u16string& uin, uint16_t groupId, uint16_t itemId,
                            bool awaitingAuthorization) {
    auto record = make_t<SSIRecord>();
    record->itemType = kSsiTypeContact;
    record->name = uin;
    record->groupId = groupId;
    record->itemId = itemId;
    // The TLV has no content; its presence alone marks the contact as awaiting authorization.
    if (awaitingAuthorization) {
        record->tlvs.push_back(MakeTLV(kSsiTlvAwaitingAuth, make_t<charvector>()));
    }
    return SSIRecordList{record};
}

}  // namespace

// Wraps the SNAC in a general FLAP frame and posts it as an output event; a null SNAC is ignored.
void ContactList::SendSnac(t_ptr<SNAC> snac) const {
    if (snac) {
        Post(make_t<EventOutputFLAPBOS>(make_t<FLAP_GENERAL>(std::move(snac))));
    }
}

bool ContactList::EngineOnline() const {
    return engine_ && (engine_->GetState() & kStateOnline) != 0;
}

// The edit goes between a begin and an end SNAC, posted in that order, so the three must stay
// together.
void ContactList::SendContactEdit(t_ptr<SNAC> edit) const {
    SendSnac(make_t<SNAC_13_11_CLI_SSI_EDIT_BEGIN>());
    SendSnac(std::move(edit));
    SendSnac(make_t<SNAC_13_12_CLI_SSI_EDIT_END>());
}

// Does nothing while offline: the server could not be told and would keep its item.
void ContactList::DeleteContact(const std::u16string& uin) {
    if (!EngineOnline()) {
        return;
    }
    const auto guard = Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return;
    }
    // A temporary contact has no server item.
    if (contact->ItemId() != 0) {
        // Built while the contact still has its group id; the move to group 0 below replaces it.
        SendContactEdit(make_t<SNAC_13_0A_CLI_SSI_DELETE>(
            ContactRecord(uin, contact->GroupId(), contact->ItemId(), false)));
    }
    contact->MoveToGroup(0);
    RemoveContact(contact);
    SaveCache();
    PostUpdated();
}

void ContactList::MoveContact(const std::u16string& uin, uint16_t groupId) {
    const auto guard = Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return;
    }
    // Read before the move, because it decides below whether the server needs an update: a move
    // from group 5 to 5 saves and posts but sends nothing.
    const uint16_t oldGroupId = contact->GroupId();
    contact->MoveToGroup(groupId);
    SaveCache();
    PostUpdated();
    if (oldGroupId != groupId) {
        SendContactEdit(make_t<SNAC_13_09_CLI_SSI_UPDATE>(
            ContactRecord(uin, groupId, contact->ItemId(), contact->AwaitingAuthorization())));
    }
}

void ContactList::AddNewContact(const std::u16string& uin, s_ptr<std::u16string> nick,
                                uint16_t groupId, bool authorizationRequired) {
    if (uin.empty()) {
        return;
    }
    const auto guard = Lock();
    if (contacts_->FindByUin(uin)) {
        return;
    }
    // A grant that came before the contact was added is used up here, so the contact starts
    // without the awaiting mark and the server record without its TLV.
    if (const auto granted = std::find(grantedBeforeAdd_.begin(), grantedBeforeAdd_.end(), uin);
        granted != grantedBeforeAdd_.end()) {
        grantedBeforeAdd_.erase(granted);
        authorizationRequired = false;
    }
    // The local contact and the server record must carry the same item id, since later updates and
    // deletes name the item by it.
    const uint16_t itemId = FreeItemId();
    const t_ptr<Buddy> contact =
        CreateContact(itemId, uin, IsEmptyText(nick) ? nullptr : std::move(nick));
    if (authorizationRequired) {
        contact->SetAwaitingAuthorization(true);
    }
    AddContact(contact);
    contact->MoveToGroup(groupId);
    SaveCache();
    PostUpdated();
    // So that its presence is reported in this session.
    SendSnac(make_t<SNAC_03_04_CLI_BUDDYLIST_ADD>(uin));
    SendContactEdit(
        make_t<SNAC_13_08_CLI_SSI_ADD>(ContactRecord(uin, groupId, itemId, authorizationRequired)));
}

void ContactList::RequestAuthorization(const std::u16string& uin) {
    if (!EngineOnline()) {
        return;
    }
    const auto guard = Lock();
    if (contacts_->FindByUin(uin)) {
        SendSnac(make_t<SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST>(uin, std::u16string()));
    }
}

// A listed contact loses its awaiting mark. For an unlisted UIN the grant is remembered once, for
// AddNewContact to consume.
void ContactList::AuthorizationGranted(const std::u16string& uin) {
    if (uin.empty()) {
        return;
    }
    const auto guard = Lock();
    if (const t_ptr<Buddy> contact = contacts_->FindByUin(uin)) {
        contact->SetAwaitingAuthorization(false);
        PostUpdated();
        return;
    }
    if (std::find(grantedBeforeAdd_.begin(), grantedBeforeAdd_.end(), uin) ==
        grantedBeforeAdd_.end()) {
        grantedBeforeAdd_.push_back(uin);
        // Beyond the limit the oldest grant is forgotten, since new ones join at the back.
        if (grantedBeforeAdd_.size() > kMaxGrantsBeforeAdd) {
            grantedBeforeAdd_.pop_front();
        }
    }
}

// Answers only a request that is still open; clearing the mark afterwards makes a second call send
// nothing.
void ContactList::GrantAuthorization(const std::u16string& uin) {
    if (!EngineOnline()) {
        return;
    }
    const auto guard = Lock();
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact || !contact->AuthRequested()) {
        return;
    }
    SendSnac(make_t<SNAC_13_1A_CLI_SSI_AUTH_REPLY>(uin, std::u16string()));
    contact->SetAuthRequested(false);
    PostUpdated();
}

}  // namespace vastren
