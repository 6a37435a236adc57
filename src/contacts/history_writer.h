// The texts of a list's contacts into their histories. A text the history refuses (a
// full or read-only disk) is held, within a budget, and tried again first on the next
// append and on a timer, so nothing is lost and the order of arrival stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "contacts/buddy_list.h"
#include "foundation/refcount.h"
#include "platform/systemtime.h"

namespace vastren {

class ContactList;
class History;

// The histories of this many contacts keep their files open between appends, so that a
// burst of messages opens nothing again while the open files stay few.
constexpr size_t kOpenHistories = 8;
// Messages whose history append failed are kept for another try, all contacts together
// up to this much memory, and tried again at this pace while any is held.
constexpr size_t kUnstoredBudgetBytes = size_t{64} << 20;
constexpr uint32_t kUnstoredRetryMs = 10000;

// A message the history could not take yet.
struct UnstoredMessage {
    SYSTEMTIME time;
    bool incoming = true;
    std::u16string text;
};

// Runs under the lock of the list it serves.
class HistoryWriter {
public:
    // allStored runs whenever the last held text went in.
    HistoryWriter(ContactList& list, t_ptr<BuddyList> contacts, std::function<void()> allStored);

    // Appends after any texts still held for the contact; keeps what fails. False when
    // it could not be written now.
    bool Append(const std::u16string& uin, UnstoredMessage message);
    // Tries again what every contact holds, up to the first history still refusing.
    void RetryUnstored();
    std::vector<UnstoredMessage> UnstoredMessages(const std::u16string& uin) const;
    // How many contacts have texts held.
    size_t HolderCount() const;
    bool HoldsNone() const;

private:
    static size_t HeldCost(const UnstoredMessage& message);
    // Appends count texts to the contact's history, oldest first, up to the first it
    // refuses; how many went in.
    size_t WriteTexts(const std::u16string& uin, const UnstoredMessage* texts, size_t count);
    // Writes what the contact holds; true when nothing is left held for it.
    bool WriteHeld(const std::u16string& uin);
    void ReportUnstored();
    void AllStored();
    // Puts the history first among those keeping their files open, closing the files
    // of the one that falls off the end.
    void KeepFilesOpen(const t_ptr<History>& history);

    ContactList& list_;
    const t_ptr<BuddyList> contacts_;
    const std::function<void()> allStored_;
    std::map<std::u16string, std::vector<UnstoredMessage>> unstored_;
    std::vector<t_ptr<History>> openHistories_;  // most recent first
    size_t unstoredBytes_ = 0;
    size_t unstoredDropped_ = 0;
    bool unstoredReported_ = false;
    bool unstoredRetryScheduled_ = false;
};

}  // namespace vastren
