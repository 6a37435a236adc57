/*
 * Carries a contact's outgoing text to the connection and its outcome back, and puts incoming
 * messages into the model, the history and the event stream. SendMessage posts the frame and files
 * it in pending_ under its cookie or its frame serial, depending on the acknowledgement setting,
 * together with a timer token. A confirmation, a time-out or, for a cookie, the server's refusal
 * then removes the entry; the first to come decides the outcome, since the others no longer find
 * it. ReceiveMessage announces a message after handing it to the history. The delete of the
 * server's offline messages waits until the history writer holds no text.
 */
#include "contacts/message_delivery.h"

#include <algorithm>

#include "contacts/contact_list.h"
#include "engine/events.h"
#include "foundation/text.h"
#include "platform/timer_thread.h"
#include "protocol/family04.h"
#include "protocol/family15.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

// A fresh cookie that no pending message uses; a repeat would leave the older message
// without its confirmation.
uint64_t FreshCookie(const std::map<uint64_t, std::u16string>& pending) {
    uint64_t cookie = MakeMessageCookie();
    for (int tries = 0; tries < 8 && pending.count(cookie) != 0; ++tries) {
        cookie = MakeMessageCookie();
    }
    return cookie;
}

}  // namespace

MessageDelivery::MessageDelivery(ContactList& list, t_ptr<BuddyList> contacts,
                                 HistoryWriter& history)
    : list_(list), contacts_(std::move(contacts)), history_(history) {}

// The contact keeps its text until an outcome arrives: ConfirmSent reads it from there, and a
// failure leaves it in place.
void MessageDelivery::SendMessage(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return;
    }
    const auto guard = list_.Lock();
    const std::u16string uin = contact->UinText();
    const s_ptr<std::u16string> text = contact->OutgoingText();
    // A character the code page cannot hold would arrive as "?": such a text goes as
    // UTF-16, which servers also store for an offline contact.
    const bool unicode = (contact->UnicodeCapable() && contact->Status() != -1) ||
                         (!IsEmptyText(text) && !FitsAnsiCodePage(*text));
    const bool byAck = list_.SendingAckSetting();
    const uint64_t cookie = FreshCookie(pending_.uinByCookie);
    const t_ptr<SNAC_04_06_CLI_SEND_ICBM_CH1> snac =
        IsEmptyText(text)
            ? nullptr
            : SNAC_04_06_CLI_SEND_ICBM_CH1::Create(
                  cookie, uin, *text, unicode, SNAC_04_06_CLI_SEND_ICBM_CH1::RequestIdFor(cookie));
    if (!snac) {
        // Too long for one message (or nothing to send): nothing goes out corrupt or
        // cut; the text stays for the user.
        ReportNotSent(uin);
        return;
    }
    const auto frame = make_t<FLAP_GENERAL>(snac);
    list_.Post(make_t<EventOutputFLAPBOS>(frame));

    // Made before the lock goes, so no confirmation can overtake them.
    const uint64_t token = ++lastTimerToken_;
    // Timers are not cancelled when an outcome arrives; the token tells a late one that its entry
    // is gone or belongs to a newer send. If token 3 fires after the same key was filed again with
    // token 7, the two differ and nothing happens.
    if (byAck) {
        pending_.uinByCookie[cookie] = uin;
        pending_.timerByCookie[cookie] = token;
        list_.Timers().Schedule(kAckTimeoutMs,
                                [this, cookie, token] { CookieTimedOut(cookie, token); });
    } else {
        const auto serial = static_cast<int32_t>(frame->serial());
        pending_.uinBySerial[serial] = uin;
        pending_.timerBySerial[serial] = token;
        list_.Timers().Schedule(kWrittenTimeoutMs,
                                [this, serial, token] { SerialTimedOut(serial, token); });
    }
}

void MessageDelivery::MessageFrameWritten(int32_t serial) {
    const auto guard = list_.Lock();
    if (list_.SendingAckSetting()) {
        return;
    }
    const auto pending = pending_.uinBySerial.find(serial);
    // A serial without an entry is ignored; its time-out may have come first.
    if (pending == pending_.uinBySerial.end()) {
        return;
    }
    const std::u16string uin = pending->second;
    pending_.uinBySerial.erase(pending);
    pending_.timerBySerial.erase(serial);
    ConfirmSent(uin);
}

void MessageDelivery::MessageAcknowledged(uint64_t cookie) {
    const auto guard = list_.Lock();
    if (!list_.SendingAckSetting()) {
        return;
    }
    const auto pending = pending_.uinByCookie.find(cookie);
    if (pending == pending_.uinByCookie.end()) {
        return;
    }
    const std::u16string uin = pending->second;
    pending_.uinByCookie.erase(pending);
    pending_.timerByCookie.erase(cookie);
    ConfirmSent(uin);
}

// The refusal is matched by request id alone, so the id is derived again from each pending cookie
// and compared. Sends filed by serial are not searched; they end by the written frame or the
// time-out.
void MessageDelivery::MessageRefused(uint32_t requestId, const std::u16string& reason) {
    const auto guard = list_.Lock();
    const auto pending = std::find_if(
        pending_.uinByCookie.begin(), pending_.uinByCookie.end(), [requestId](const auto& entry) {
            return SNAC_04_06_CLI_SEND_ICBM_CH1::RequestIdFor(entry.first) == requestId;
        });
    if (pending == pending_.uinByCookie.end()) {
        return;
    }
    const std::u16string uin = pending->second;
    // The timer entry goes first, since its key is read through the iterator that the next line
    // invalidates.
    pending_.timerByCookie.erase(pending->first);
    pending_.uinByCookie.erase(pending);
    ReportNotSent(uin, reason);
}

// Called with the list's lock held. If the contact has left the list since the send, nothing is
// stored and no event is posted.
void MessageDelivery::ConfirmSent(const std::u16string& uin) {
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return;
    }
    const s_ptr<std::u16string> text =
        contact->OutgoingText() ? contact->OutgoingText() : make_s<std::u16string>();
    const bool stored =
        history_.Append(contact->UinText(), UnstoredMessage{GetLocalTime(), false, *text});
    contact->SetOutgoingText(nullptr);
    contact->SetSending(false);
    // The event carries the contact's append count, or 0 when the history did not take the text.
    list_.Post(
        make_t<EventMessageSent>(contact->Uin(), text, stored ? contact->HistoryAppends() : 0));
}

void MessageDelivery::CookieTimedOut(uint64_t cookie, uint64_t token) {
    const auto guard = list_.Lock();
    const auto timer = pending_.timerByCookie.find(cookie);
    if (timer == pending_.timerByCookie.end() || timer->second != token) {
        return;
    }
    pending_.timerByCookie.erase(timer);
    const auto pending = pending_.uinByCookie.find(cookie);
    if (pending != pending_.uinByCookie.end()) {
        const std::u16string uin = pending->second;
        pending_.uinByCookie.erase(pending);
        ReportNotSent(uin);
    }
}

void MessageDelivery::SerialTimedOut(int32_t serial, uint64_t token) {
    const auto guard = list_.Lock();
    const auto timer = pending_.timerBySerial.find(serial);
    if (timer == pending_.timerBySerial.end() || timer->second != token) {
        return;
    }
    pending_.timerBySerial.erase(timer);
    const auto pending = pending_.uinBySerial.find(serial);
    if (pending != pending_.uinBySerial.end()) {
        const std::u16string uin = pending->second;
        pending_.uinBySerial.erase(pending);
        ReportNotSent(uin);
    }
}

// Called with the list's lock held. The outgoing text is left alone so that the user can send it
// again, and the event goes out even when the contact is no longer listed. A time-out passes no
// reason, so the notice line stays as it was.
void MessageDelivery::ReportNotSent(const std::u16string& uin, const std::u16string& reason) {
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (contact) {
        contact->SetSending(false);
    }
    if (!reason.empty()) {
        const std::u16string name = contact ? contact->DisplayName() : uin;
        list_.SetNotice(make_s<std::u16string>(u"Message to " + name + u" not sent: " + reason));
    }
    list_.Post(make_t<EventMessageNotSent>(make_s<std::u16string>(uin), reason));
}

void MessageDelivery::ReceiveMessage(const t_ptr<ICQMessage>& message, bool online) {
    if (!message || message->senderUin.empty()) {
        return;
    }
    if (message->checkRecipient && message->recipientUin != *list_.OwnUin()) {
        return;
    }
    if (online && message->hasStatus) {
        list_.ContactOnline(message->senderUin, message->senderStatus, std::nullopt);
    }
    // Both outlive the locked block, so that the notifier and the posts below run after this guard
    // has gone.
    t_ptr<Buddy> contact;
    uint64_t storedAs = 0;
    {
        const auto guard = list_.Lock();
        contact = list_.FindOrCreateContact(message->senderUin);
        if (!contact) {
            // Too many strangers to list: the text still goes into the sender's history.
            history_.Append(message->senderUin,
                            UnstoredMessage{message->time, true, message->text});
            return;
        }
        // If the history does not take the text, storedAs stays 0 and the message is still
        // announced.
        if (StoreIncoming(contact, message->time, message->text)) {
            storedAs = contact->HistoryAppends();
        }
    }
    NotifyNewMessage(contact);
    list_.Post(make_t<EventIncomingMessage>(message, storedAs));
    list_.PostUpdated();
}

// Takes the lock itself although ReceiveMessage already holds it; the lock is recursive. The
// result is that of the history append, and the marks are set whatever it is.
bool MessageDelivery::StoreIncoming(const t_ptr<Buddy>& contact, const SYSTEMTIME& time,
                                    const std::u16string& text) {
    if (!contact) {
        return false;
    }
    const auto guard = list_.Lock();
    // Setting a mark takes the contact out of the display order and puts it back; in a
    // burst from one sender both marks are already set.
    if (!contact->Unread()) {
        contact->SetUnread(true);
    }
    if (!contact->Conversation()) {
        contact->SetConversation(true);
    }
    return history_.Append(contact->UinText(), UnstoredMessage{time, true, text});
}

// The flag is cleared before sending, so a further call does not repeat the request until
// OfflineMessagesDelivered sets it again.
void MessageDelivery::AllStored() {
    const auto guard = list_.Lock();
    if (offlineDeleteWaiting_) {
        offlineDeleteWaiting_ = false;
        SendOfflineDelete();
    }
}

void MessageDelivery::OfflineMessagesDelivered() {
    const auto guard = list_.Lock();
    // The server drops what it delivered: only once every message is in the history.
    if (history_.HoldsNone()) {
        list_.SendSnac(make_t<SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ>(*list_.OwnUin()));
    } else {
        offlineDeleteWaiting_ = true;
    }
}

// The session may have ended while texts were waiting for the history, so the engine's state is
// checked first; offline, nothing is sent.
void MessageDelivery::SendOfflineDelete() {
    if (list_.EngineOnline()) {
        list_.SendSnac(make_t<SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ>(*list_.OwnUin()));
    }
}

// The bits are combined: both settings on give 1 | 2 = 3, both off give 0 and the notifier is not
// called.
void MessageDelivery::NotifyNewMessage(const t_ptr<Buddy>& /*contact*/) {
    const uint32_t kind = (list_.SoundSetting() ? kNotifySound : 0U) |
                          (list_.VibrationSetting() ? kNotifyVibrate : 0U);
    if (kind != 0 && list_.options_.notifier) {
        list_.options_.notifier->NotifyNewMessage(kind);
    }
}

}  // namespace vastren
