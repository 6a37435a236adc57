// Sending a list's messages and confirming them, by the server's acknowledgement or by
// the frame written, with a time-out for each; and receiving messages into the model,
// its histories and the announcement.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "contacts/buddy_list.h"
#include "contacts/history_writer.h"
#include "foundation/refcount.h"
#include "platform/systemtime.h"

namespace vastren {

class Buddy;
class ContactList;
class ICQMessage;

// How long a sent message waits for its confirmation before it counts as not sent.
constexpr uint32_t kAckTimeoutMs = 15000;     // the server's acknowledgement
constexpr uint32_t kWrittenTimeoutMs = 5000;  // its frame written to the connection

// Sent messages awaiting their confirmation, keyed by cookie or frame serial; the
// timer maps hold a token of the pending time-out. Used under the list's lock.
struct PendingSends {
    std::map<uint64_t, std::u16string> uinByCookie;
    std::map<uint64_t, uint64_t> timerByCookie;
    std::map<int32_t, std::u16string> uinBySerial;
    std::map<int32_t, uint64_t> timerBySerial;
};

// Runs under the lock of the list it serves; ContactList's methods of the same names
// say what each does.
class MessageDelivery {
public:
    MessageDelivery(ContactList& list, t_ptr<BuddyList> contacts, HistoryWriter& history);

    PendingSends& Pending() { return pending_; }
    void SendMessage(const t_ptr<Buddy>& contact);
    void MessageFrameWritten(int32_t serial);
    void MessageAcknowledged(uint64_t cookie);
    void MessageRefused(uint32_t requestId, const std::u16string& reason);
    void ReceiveMessage(const t_ptr<ICQMessage>& message, bool online);
    bool StoreIncoming(const t_ptr<Buddy>& contact, const SYSTEMTIME& time,
                       const std::u16string& text);
    void NotifyNewMessage(const t_ptr<Buddy>& contact);
    void OfflineMessagesDelivered();
    // Every held text went into the history: a delete of the offline messages waiting
    // for that goes out.
    void AllStored();
    // The session ended: the next one asks for its own delete.
    void ForgetOfflineDelete() { offlineDeleteWaiting_ = false; }

private:
    void ConfirmSent(const std::u16string& uin);
    void CookieTimedOut(uint64_t cookie, uint64_t token);
    void SerialTimedOut(int32_t serial, uint64_t token);
    void ReportNotSent(const std::u16string& uin, const std::u16string& reason = {});
    void SendOfflineDelete();

    ContactList& list_;
    const t_ptr<BuddyList> contacts_;
    HistoryWriter& history_;
    PendingSends pending_;
    uint64_t lastTimerToken_ = 0;
    bool offlineDeleteWaiting_ = false;
};

}  // namespace vastren
