/*
 * Turns BOS frames into calls on the contact list, and status changes into outgoing frames. Handle
 * filters the events, and Dispatch offers each SNAC frame to one group of handlers after another
 * until one claims it. A handler's true means only that the frame was recognised, since content
 * that fails a check is dropped but still claimed. Names in presence, message, typing and
 * authorization frames must pass AcceptWireName before the list sees them. Most output is posted
 * to the engine through Send, while privacy edits go through the list's SendEdit.
 */
#include "session/sh_online_contact_list_handler.h"

#include "engine/events.h"
#include "protocol/family01.h"
#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family07.h"
#include "protocol/family13.h"
#include "protocol/family15.h"
#include "protocol/flap.h"
#include "session/wire_names.h"

namespace vastren {
namespace {

constexpr uint8_t kPrivacyInvisible = 3;  // allow only the permit list
constexpr uint8_t kPrivacyVisible = 4;    // block only the deny list

// The record must carry the id of the item the list already holds, since this is an update and not
// an add. The cast keeps the bits of a negative id, so -1 goes out as 0xFFFF. The mode travels as
// a one-byte TLV value.
t_ptr<SSIItemsSNAC> PrivacyUpdate(int16_t privacyItemId, uint8_t mode) {
    auto record = make_t<SSIRecord>();
    record->itemType = kSsiTypePermitDeny;
    record->itemId = static_cast<uint16_t>(privacyItemId);
    record->groupId = 0;
    auto value = make_t<charvector>();
    value->append(mode);
    record->tlvs.push_back(MakeTLV(kSsiTlvPrivacyMode, value));
    return make_t<SNAC_13_09_CLI_SSI_UPDATE>(SSIRecordList{record});
}

}  // namespace

SHOnlineContactListHandler::SHOnlineContactListHandler(IEventPoster* engine, ContactList* list)
    : EngineHandler(engine), list_(list) {}

void SHOnlineContactListHandler::Handle(t_ptr<Event> event) {
    // Without a list nothing is done at all, so even a status change is not sent to the server.
    if (!event || !list_) {
        return;
    }
    switch (event->type()) {
        case EventUserChangedDesiredStatus::kType: {
            const auto& change = event->As<EventUserChangedDesiredStatus>();
            // Offline is not a status to announce, so choosing it sends nothing from here.
            if (change.status() != kStatusOffline) {
                ChangeStatus(change.status());
            }
            break;
        }
        case EventInputFLAPBOS::kType: {
            const auto& input = event->As<EventInputFLAPBOS>();
            if (input.frame() && input.frame()->channel() == kChannelSnac) {
                Dispatch(*input.frame());
            }
            break;
        }
        case EventFLAPSentBOS::kType:
            // Passed on for each frame reported as written, so the list also gets serials of
            // frames that carry no message.
            list_->MessageFrameWritten(event->As<EventFLAPSentBOS>().serial());
            break;
        default:
            break;
    }
}

void SHOnlineContactListHandler::Send(t_ptr<SNAC> snac) const {
    engine()->Post(make_t<EventOutputFLAPBOS>(make_t<FLAP_GENERAL>(std::move(snac))));
}

// An item id of 0 means the list has no privacy item, and then only the status frame goes out.
// With item 5, going invisible sends mode 3 and then the status, while coming back sends the
// status and then mode 4.
void SHOnlineContactListHandler::ChangeStatus(int32_t status) {
    const int16_t privacyItemId = list_->PrivacyItemId();
    const bool invisible = status == kStatusInvisible;
    // Invisible must hold before the status says so, and end only after it changed.
    // Through the list, so that the server's answer is not taken for another edit's.
    if (privacyItemId != 0 && invisible) {
        list_->SendEdit(PrivacyUpdate(privacyItemId, kPrivacyInvisible), nullptr);
    }
    // Only the low 16 bits of the status reach the server: 0x00010100 would go out as 0x0100.
    Send(make_t<SNAC_01_1E_CLI_SET_STATUS>(static_cast<uint16_t>(status)));
    if (privacyItemId != 0 && !invisible) {
        // The previous status is not known here, so a move between two visible statuses sends this
        // update too.
        list_->SendEdit(PrivacyUpdate(privacyItemId, kPrivacyVisible), nullptr);
    }
}

void SHOnlineContactListHandler::Dispatch(const FLAP& frame) {
    // First match wins, in this order.
    if (HandlePresence(frame) || HandleMessages(frame)) {
        return;
    }
    // Claimed without any action, so the later handlers are not tried on it.
    if (PeekSNACAs<SNAC_07_03_SRV_ACCOUNTxINFOxREPLY>(frame)) {
        return;
    }
    if (HandleAuthorization(frame) || HandleListChanges(frame)) {
        return;
    }
    // Last in the chain, so its result is not needed: a frame it does not claim is dropped.
    HandleMetaReply(frame);
}

bool SHOnlineContactListHandler::HandlePresence(const FLAP& frame) {
    if (const auto* online = PeekSNACAs<SNAC_03_0B_SRV_USER_ONLINE>(frame)) {
        // A rejected name still ends in true, which keeps the frame from being tried as another
        // type.
        if (AcceptWireName(online->uin(), "03/0B")) {
            list_->UserOnline(online->uin(), *online->tlvs());
        }
        return true;
    }
    if (const auto* offline = PeekSNACAs<SNAC_03_0C_SRV_USER_OFFLINE>(frame)) {
        if (AcceptWireName(offline->uin(), "03/0C")) {
            list_->ContactOffline(offline->uin());
        }
        return true;
    }
    return false;
}

bool SHOnlineContactListHandler::HandleMessages(const FLAP& frame) {
    if (const auto* icbm = PeekSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(frame)) {
        // The message may be null, and then there is neither an acknowledgement nor an entry in
        // the list.
        const t_ptr<ICQMessage>& message = icbm->readMessage();
        // A refused sender is not told the message arrived.
        if (message && AcceptWireName(message->senderUin, "04/07")) {
            // Channel 4 gets none.
            if (const auto ack = BuildAcknowledgement(*icbm)) {
                Send(ack);
            }
            list_->IncomingMessage(message);
        }
        return true;
    }
    // An error is matched to its message by request id, so there is no name to check.
    if (const std::optional<IcbmError> refused = FindIcbmError(frame)) {
        list_->MessageRefused(refused->requestId, IcbmErrorText(refused->code));
        return true;
    }
    if (const auto* ack = PeekSNACAs<SNAC_04_0C_SRV_MSG_ACK>(frame)) {
        // Without a cookie there is nothing to match a sent message by, so the list is not told.
        if (const std::optional<uint64_t> cookie = ack->cookie()) {
            list_->MessageAcknowledged(*cookie);
        }
        return true;
    }
    if (const auto* typing = PeekSNACAs<SNAC_04_14_TYPING_NOTIFICATION>(frame)) {
        if (!AcceptWireName(typing->uin(), "04/14")) {
            return true;
        }
        // Held over both the lookup and the change, so the contact found is still the list's when
        // it is altered. Typing by someone not on the list has no effect.
        const auto guard = list_->Lock();
        if (const t_ptr<Buddy> contact = list_->FindContact(typing->uin())) {
            // The contact keeps just a yes or no, so each state other than begun clears it. The
            // event carries the state as received.
            contact->SetTyping(typing->state() == kTypingBegun);
            engine()->Post(
                make_t<EventTypingNotificationReceived>(contact->Uin(), typing->state()));
            list_->PostUpdated();
        }
        return true;
    }
    return false;
}

bool SHOnlineContactListHandler::HandleAuthorization(const FLAP& frame) {
    if (const auto* request = PeekSNACAs<SNAC_13_19_SRV_SSI_AUTH_REQUEST>(frame)) {
        const s_ptr<std::u16string> uin = request->uin();
        // The empty test must come first, because the name check dereferences the pointer.
        if (IsEmptyText(uin) || !AcceptWireName(*uin, "13/19")) {
            return true;
        }
        // A stranger's request shows as a temporary contact, so it can be answered.
        list_->EnsureContact(*uin);
        const auto guard = list_->Lock();
        // Looked up again under the lock, since EnsureContact ran before the lock was taken and
        // the contact could be gone by now.
        if (const t_ptr<Buddy> contact = list_->FindContact(*uin)) {
            contact->SetAuthRequested(true);
            list_->PostUpdated();
        }
        return true;
    }
    if (const auto* reply = PeekSNACAs<SNAC_13_1B_SRV_SSI_AUTH_REPLY>(frame)) {
        const s_ptr<std::u16string> uin = reply->uin();
        // A refusal changes nothing in the list and is only claimed.
        if (reply->granted() && uin && AcceptWireName(*uin, "13/1B")) {
            list_->AuthorizationGranted(*uin);
        }
        return true;
    }
    if (const auto* added = PeekSNACAs<SNAC_13_1C_SRV_SSI_YOU_WERE_ADDED>(frame)) {
        const s_ptr<std::u16string> uin = added->uin();
        if (!IsEmptyText(uin) && AcceptWireName(*uin, "13/1C")) {
            list_->EnsureContact(*uin);
            // The UIN stands in when the lookup finds no contact, so the notice still names the
            // sender.
            std::u16string who = *uin;
            if (const t_ptr<Buddy> contact = list_->FindContact(*uin)) {
                who = contact->DisplayName();
            }
            list_->AddNoticeLine(u"You were added by " + who);
        }
        return true;
    }
    return false;
}

bool SHOnlineContactListHandler::HandleListChanges(const FLAP& frame) {
    if (const auto* answer = PeekSNACAs<SNAC_13_0E_SRV_SSI_MOD_ACK>(frame)) {
        // The request id pairs the answer with its edit, including the privacy updates sent by
        // ChangeStatus.
        list_->EditAnswered(answer->requestId(), answer->results());
        return true;
    }
    // Another session of the account edited the list.
    if (const auto* added = PeekSNACAs<SNAC_13_08_CLI_SSI_ADD>(frame)) {
        list_->ServerItemsChanged(ServerEdit::Add, added->records());
        return true;
    }
    if (const auto* updated = PeekSNACAs<SNAC_13_09_CLI_SSI_UPDATE>(frame)) {
        list_->ServerItemsChanged(ServerEdit::Update, updated->records());
        return true;
    }
    if (const auto* deleted = PeekSNACAs<SNAC_13_0A_CLI_SSI_DELETE>(frame)) {
        list_->ServerItemsChanged(ServerEdit::Delete, deleted->records());
        return true;
    }
    return false;
}

bool SHOnlineContactListHandler::HandleMetaReply(const FLAP& frame) {
    const auto* reply = PeekSNACAs<SNAC_15_03_SRV_META_REPLY>(frame);
    if (!reply) {
        return false;
    }
    switch (reply->replyType()) {
        case kMetaReplyOfflineMessage:
            // The reply type alone does not prove the object's class, so the cast is checked and a
            // mismatch is dropped.
            if (const auto* offline =
                    dynamic_cast<const SNAC_15_03_0041_SRV_OFFLINE_MESSAGE*>(reply)) {
                list_->OfflineMessage(offline->readMessage());
            }
            break;
        case kMetaReplyEndOfOffline:
            // Sent even when no message came; held back while a message is not stored.
            list_->OfflineMessagesDelivered();
            break;
        default:
            break;  // user details belong to the information windows
    }
    return true;
}

// The caller owns the handler, which only borrows the list. The engine is narrowed to IEventPoster
// because the handler does nothing with it but post.
std::unique_ptr<SequenceHandler> MakeOnlineContactListHandler(IChainHost* engine,
                                                              ContactList* list) {
    return std::make_unique<SHOnlineContactListHandler>(engine, list);
}

}  // namespace vastren
