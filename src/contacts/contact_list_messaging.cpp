// Sending, confirming and receiving messages, and their announcement.
#include <algorithm>

#include "config/debug_log.h"
#include "contacts/contact_list.h"
#include "engine/events.h"
#include "foundation/text.h"
#include "history/history.h"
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

// Creates the timer thread on first use. The clock set with SetTimeOutClock wins over the one in
// the options, and the system clock is the last resort. SendMessage calls this with the lock
// already held, so the lock must allow the same thread to take it again.
TimerThread& ContactList::Timers() {
    const auto guard = Lock();
    if (!timers_) {
        const IClock* chosen = timeOutClock_ ? timeOutClock_ : options_.clock;
        const IClock& clock = chosen ? *chosen : SystemClock::instance();
        timers_ = std::make_unique<TimerThread>(clock);
    }
    return *timers_;
}

// Only the pointer is read under the lock. The callbacks scheduled here take that lock themselves,
// so Flush is called after it is released and they can run meanwhile.
void ContactList::FlushTimers() {
    TimerThread* timers = nullptr;
    {
        const auto guard = Lock();
        timers = timers_.get();
    }
    if (timers) {
        timers->Flush();
    }
}

bool ContactList::SetTimeOutClock(const IClock* clock) {
    const auto guard = Lock();
    // The timer thread is given its clock when it is created, so a later change would have no
    // effect and is refused.
    if (timers_) {
        return false;
    }
    timeOutClock_ = clock;
    return true;
}

// Posts the contact's outgoing text and records it as pending until it is confirmed, refused or
// timed out. With the acknowledgement setting the key is the message cookie; without it, the
// serial of the frame.
void ContactList::SendMessage(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return;
    }
    const auto guard = Lock();
    const std::u16string uin = contact->UinText();
    const s_ptr<std::u16string> text = contact->OutgoingText();
    // A character the code page cannot hold would arrive as "?": such a text goes as
    // UTF-16, which servers also store for an offline contact.
    const bool unicode = (contact->UnicodeCapable() && contact->Status() != -1) ||
                         (!IsEmptyText(text) && !FitsAnsiCodePage(*text));
    const bool byAck = SendingAckSetting();
    const uint64_t cookie = FreshCookie(pending_.uinByCookie);
    // The request id is derived from the cookie, which is how MessageRefused finds the message
    // again from an id alone.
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
    Post(make_t<EventOutputFLAPBOS>(frame));

    // Made before the lock goes, so no confirmation can overtake them.
    const uint64_t token = ++lastTimerToken_;
    // The token is unique to this send. If a cookie or serial comes into use again, the timer of
    // the older message finds another token and leaves the newer one alone.
    if (byAck) {
        pending_.uinByCookie[cookie] = uin;
        pending_.timerByCookie[cookie] = token;
        Timers().Schedule(kAckTimeoutMs, [this, cookie, token] { CookieTimedOut(cookie, token); });
    } else {
        const auto serial = static_cast<int32_t>(frame->serial());
        pending_.uinBySerial[serial] = uin;
        pending_.timerBySerial[serial] = token;
        Timers().Schedule(kWrittenTimeoutMs,
                          [this, serial, token] { SerialTimedOut(serial, token); });
    }
}

// Counts as the confirmation only when acknowledgements are not used. The serial of a frame that
// carries no pending message is not found and is ignored.
void ContactList::MessageFrameWritten(int32_t serial) {
    const auto guard = Lock();
    if (SendingAckSetting()) {
        return;
    }
    const auto pending = pending_.uinBySerial.find(serial);
    if (pending == pending_.uinBySerial.end()) {
        return;
    }
    const std::u16string uin = pending->second;
    pending_.uinBySerial.erase(pending);
    // With its token gone, the timer still scheduled finds nothing to do.
    pending_.timerBySerial.erase(serial);
    ConfirmSent(uin);
}

// The counterpart of MessageFrameWritten for the acknowledgement setting; an unknown or repeated
// cookie is ignored.
void ContactList::MessageAcknowledged(uint64_t cookie) {
    const auto guard = Lock();
    if (!SendingAckSetting()) {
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

// A refusal names the message by request id, not by cookie, so the id is recomputed from the
// pending cookies until one matches.
void ContactList::MessageRefused(uint32_t requestId, const std::u16string& reason) {
    const auto guard = Lock();
    const auto pending = std::find_if(
        pending_.uinByCookie.begin(), pending_.uinByCookie.end(), [requestId](const auto& entry) {
            return SNAC_04_06_CLI_SEND_ICBM_CH1::RequestIdFor(entry.first) == requestId;
        });
    if (pending == pending_.uinByCookie.end()) {
        return;
    }
    const std::u16string uin = pending->second;
    // Goes first: it reads the key through the iterator that the next erase invalidates.
    pending_.timerByCookie.erase(pending->first);
    pending_.uinByCookie.erase(pending);
    ReportNotSent(uin, reason);
}

// Needs the lock held by the caller. Puts the outgoing text into the history as a sent message,
// then clears it and the sending mark. For a contact deleted meanwhile there is neither a history
// entry nor an event.
void ContactList::ConfirmSent(const std::u16string& uin) {
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (!contact) {
        return;
    }
    // A contact without outgoing text still gives a valid string, since the text is dereferenced
    // below.
    const s_ptr<std::u16string> text =
        contact->OutgoingText() ? contact->OutgoingText() : make_s<std::u16string>();
    const bool stored =
        AppendToHistory(contact->UinText(), UnstoredMessage{GetLocalTime(), false, *text});
    contact->SetOutgoingText(nullptr);
    contact->SetSending(false);
    // The append number goes with the event only when the text reached the history; 0 means it is
    // held or was dropped.
    Post(make_t<EventMessageSent>(contact->Uin(), text, stored ? contact->HistoryAppends() : 0));
}

// Reports the message as not sent unless it was settled before. A message sent with token 7 and
// then confirmed has no timer entry left; if its cookie is in use again with token 9, the tokens
// differ and nothing happens.
void ContactList::CookieTimedOut(uint64_t cookie, uint64_t token) {
    const auto guard = Lock();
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

void ContactList::SerialTimedOut(int32_t serial, uint64_t token) {
    const auto guard = Lock();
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

// The outgoing text is left in place, so the user can send it again. Only a given reason also
// produces a notice, and an unlisted contact is named there by its UIN.
void ContactList::ReportNotSent(const std::u16string& uin, const std::u16string& reason) {
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    if (contact) {
        contact->SetSending(false);
    }
    if (!reason.empty()) {
        const std::u16string name = contact ? contact->DisplayName() : uin;
        SetNotice(make_s<std::u16string>(u"Message to " + name + u" not sent: " + reason));
    }
    Post(make_t<EventMessageNotSent>(make_s<std::u16string>(uin), reason));
}

void ContactList::IncomingMessage(const t_ptr<ICQMessage>& message) {
    ReceiveMessage(message, true);
}

void ContactList::OfflineMessage(const t_ptr<ICQMessage>& message) {
    ReceiveMessage(message, false);
}

void ContactList::ReceiveMessage(const t_ptr<ICQMessage>& message, bool online) {
    if (!message || message->senderUin.empty()) {
        return;
    }
    if (message->checkRecipient && message->recipientUin != *ownUin_) {
        return;
    }
    // Only a message received live says something about the sender's presence now; an offline one
    // may be old.
    if (online && message->hasStatus) {
        ContactOnline(message->senderUin, message->senderStatus, std::nullopt);
    }
    t_ptr<Buddy> contact;
    // Stays 0 when the text did not go into the history at once.
    uint64_t storedAs = 0;
    {
        const auto guard = Lock();
        contact = FindOrCreateContact(message->senderUin);
        if (!contact) {
            // Too many strangers to list: the text still goes into the sender's history.
            AppendToHistory(message->senderUin,
                            UnstoredMessage{message->time, true, message->text});
            return;
        }
        if (StoreIncoming(contact, message->time, message->text)) {
            storedAs = contact->HistoryAppends();
        }
    }
    NotifyNewMessage(contact);
    Post(make_t<EventIncomingMessage>(message, storedAs));
    PostUpdated();
}

bool ContactList::StoreIncoming(const t_ptr<Buddy>& contact, const SYSTEMTIME& time,
                                const std::u16string& text) {
    if (!contact) {
        return false;
    }
    const auto guard = Lock();
    // Setting a mark takes the contact out of the display order and puts it back; in a
    // burst from one sender both marks are already set.
    if (!contact->Unread()) {
        contact->SetUnread(true);
    }
    if (!contact->Conversation()) {
        contact->SetConversation(true);
    }
    return AppendToHistory(contact->UinText(), UnstoredMessage{time, true, text});
}

// Returns true only when this text is in the history on return. Otherwise it is held in memory for
// a later try or, over the budget, dropped. Callers need the difference to give a valid append
// number.
bool ContactList::AppendToHistory(const std::u16string& uin, UnstoredMessage message) {
    const auto guard = Lock();
    const size_t cost = HeldCost(message);
    if (unstoredBytes_ + cost > kUnstoredBudgetBytes) {
        // Only a store that has failed for very long gets here: say how much was lost.
        ++unstoredDropped_;
        WriteDebugLog("history: message budget full, a message of " + WideToUtf8(uin) +
                      " is dropped");
        AddNoticeLine(u"Cannot save messages: " +
                      *IntToWide(static_cast<int32_t>(unstoredDropped_)) + u" lost");
        return false;
    }
    // With nothing held for the contact the text goes straight in, held only if refused.
    const bool nothingHeld = unstored_.find(uin) == unstored_.end();
    if (nothingHeld && WriteTexts(uin, &message, 1) == 1) {
        if (unstored_.empty()) {
            AllStored();
        } else {
            // The history takes texts again: what other contacts hold goes in now too.
            RetryUnstored();
        }
        return true;
    }
    // Joins behind what is already held, so it cannot overtake older texts of the same contact.
    // WriteHeld is tried only if something was held before, as otherwise the direct write has just
    // failed.
    unstored_[uin].push_back(std::move(message));
    unstoredBytes_ += cost;
    const bool stored = !nothingHeld && WriteHeld(uin);
    if (stored) {
        RetryUnstored();
    } else {
        ReportUnstored();
    }
    return stored;
}

// The share of the budget a message takes: 10 characters cost the size of the struct plus 20
// bytes. Adding and removing must use the same formula, or unstoredBytes_ would drift.
size_t ContactList::HeldCost(const UnstoredMessage& message) {
    return sizeof(UnstoredMessage) + message.text.size() * sizeof(char16_t);
}

// Returns how many texts from the front were written. It stops at the first refusal, so of three
// texts with the second refused it returns 1 and the third is not written out of order.
size_t ContactList::WriteTexts(const std::u16string& uin, const UnstoredMessage* texts,
                               size_t count) {
    const auto guard = Lock();
    // A contact deleted meanwhile still gets its texts into its history files.
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    const t_ptr<History> history =
        contact ? contact->GetHistory() : make_t<History>(Directory(), *ownUin_, uin);
    if (!history) {
        return 0;
    }
    size_t written = 0;
    while (written < count &&
           history->append(texts[written].time, texts[written].incoming, texts[written].text)) {
        ++written;
        if (contact) {
            ++contact->historyAppends_;
        }
    }
    KeepFilesOpen(history);
    return written;
}

bool ContactList::WriteHeld(const std::u16string& uin) {
    const auto guard = Lock();
    const auto found = unstored_.find(uin);
    if (found == unstored_.end()) {
        return true;
    }
    std::vector<UnstoredMessage>& held = found->second;
    // Older texts first, so the history keeps the order of arrival.
    const size_t written = WriteTexts(uin, held.data(), held.size());
    // Costs come off before the erase, which destroys the texts they are computed from. With three
    // held and two written, two costs are subtracted and one text stays.
    for (size_t i = 0; i < written; ++i) {
        unstoredBytes_ -= HeldCost(held[i]);
    }
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(written));
    if (!held.empty()) {
        return false;
    }
    unstored_.erase(found);
    if (unstored_.empty()) {
        AllStored();
    }
    return true;
}

void ContactList::RetryUnstored() {
    const auto guard = Lock();
    // The UINs are copied first, because WriteHeld erases map entries and would invalidate an
    // iterator over them.
    std::vector<std::u16string> holders;
    for (const auto& entry : unstored_) {
        holders.push_back(entry.first);
    }
    for (const std::u16string& uin : holders) {
        if (!WriteHeld(uin)) {
            break;  // still failing: the next try comes with the timer
        }
    }
    if (!unstored_.empty()) {
        ScheduleOnce(unstoredRetryScheduled_, kUnstoredRetryMs, [this] { RetryUnstored(); });
    }
}

void ContactList::ReportUnstored() {
    const auto guard = Lock();
    // The flag limits this notice to one per outage; AllStored resets it.
    if (!unstoredReported_) {
        unstoredReported_ = true;
        WriteDebugLog("history: a message could not be written; it is kept until it can be");
        AddNoticeLine(
            u"Cannot save messages: disk full or not writable. They are kept until "
            u"they can be saved.");
    }
    ScheduleOnce(unstoredRetryScheduled_, kUnstoredRetryMs, [this] { RetryUnstored(); });
}

// Also runs after an ordinary direct write with nothing held, so both parts act only if their flag
// is set.
void ContactList::AllStored() {
    const auto guard = Lock();
    if (unstoredReported_) {
        unstoredReported_ = false;
        AddNoticeLine(u"Messages saved again");
    }
    if (offlineDeleteWaiting_) {
        offlineDeleteWaiting_ = false;
        SendOfflineDelete();
    }
}

void ContactList::OfflineMessagesDelivered() {
    const auto guard = Lock();
    // The server drops what it delivered: only once every message is in the history.
    if (unstored_.empty()) {
        SendSnac(make_t<SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ>(*ownUin_));
    } else {
        // AllStored picks this up once the last held message is written.
        offlineDeleteWaiting_ = true;
    }
}

void ContactList::SendOfflineDelete() {
    if (EngineOnline()) {
        SendSnac(make_t<SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ>(*ownUin_));
    }
}

// The most recently used history is at the front: with A, B, C in the list, a use of C gives C, A,
// B. When a new one exceeds the limit, the files of the last are closed.
void ContactList::KeepFilesOpen(const t_ptr<History>& history) {
    const auto guard = Lock();
    const auto found = std::find(openHistories_.begin(), openHistories_.end(), history);
    if (found != openHistories_.end()) {
        std::rotate(openHistories_.begin(), found, found + 1);
        return;
    }
    openHistories_.insert(openHistories_.begin(), history);
    if (openHistories_.size() > kOpenHistories) {
        openHistories_.back()->closeFiles();
        openHistories_.pop_back();
    }
}

std::vector<UnstoredMessage> ContactList::UnstoredMessages(const std::u16string& uin) const {
    const auto guard = Lock();
    const auto found = unstored_.find(uin);
    return found != unstored_.end() ? found->second : std::vector<UnstoredMessage>{};
}

void ContactList::NotifyNewMessage(const t_ptr<Buddy>& /*contact*/) {
    // The settings become bit flags, so one call can ask for both; with neither set the notifier
    // is not called.
    const uint32_t kind =
        (SoundSetting() ? kNotifySound : 0U) | (VibrationSetting() ? kNotifyVibrate : 0U);
    if (kind != 0 && options_.notifier) {
        options_.notifier->NotifyNewMessage(kind);
    }
}

}  // namespace vastren
