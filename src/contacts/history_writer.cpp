/*
 * Writes messages to the contacts' histories and holds in memory, per UIN, what a history refuses.
 * Append tries the history first; refused texts are queued, and RetryUnstored writes them later,
 * from a timer or as soon as another write succeeds. The state is guarded by the contact list's
 * lock, which methods take again while holding it, so it must be recursive. New texts queue behind
 * held ones, which keeps each contact's order of arrival.
 */
#include "contacts/history_writer.h"

#include <algorithm>

#include "config/debug_log.h"
#include "contacts/contact_list.h"
#include "foundation/text.h"
#include "history/history.h"

namespace vastren {

// The list is kept by reference and must outlive the writer. The callback must not be empty, since
// AllStored calls it unchecked.
HistoryWriter::HistoryWriter(ContactList& list, t_ptr<BuddyList> contacts,
                             std::function<void()> allStored)
    : list_(list), contacts_(std::move(contacts)), allStored_(std::move(allStored)) {}

// True only when this text is in the history on return; false when it is held or, over the budget,
// dropped.
bool HistoryWriter::Append(const std::u16string& uin, UnstoredMessage message) {
    const auto guard = list_.Lock();
    const size_t cost = HeldCost(message);
    if (unstoredBytes_ + cost > kUnstoredBudgetBytes) {
        // Only a store that has failed for very long gets here: say how much was lost.
        ++unstoredDropped_;
        WriteDebugLog("history: message budget full, a message of " + WideToUtf8(uin) +
                      " is dropped");
        list_.AddNoticeLine(u"Cannot save messages: " +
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
    // A contact with held texts skips the direct write, so the new text goes behind them and
    // WriteHeld tries the whole queue in order.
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

// Used both for adding and for subtracting, so unstoredBytes_ returns to its former value: 10
// characters count as the struct plus 20 bytes.
size_t HistoryWriter::HeldCost(const UnstoredMessage& message) {
    return sizeof(UnstoredMessage) + message.text.size() * sizeof(char16_t);
}

size_t HistoryWriter::WriteTexts(const std::u16string& uin, const UnstoredMessage* texts,
                                 size_t count) {
    const auto guard = list_.Lock();
    // A contact deleted meanwhile still gets its texts into its history files.
    const t_ptr<Buddy> contact = contacts_->FindByUin(uin);
    const t_ptr<History> history =
        contact ? contact->GetHistory() : make_t<History>(list_.Directory(), *list_.OwnUin(), uin);
    if (!history) {
        return 0;
    }
    size_t written = 0;
    // Stops at the first refusal: if the second of three texts fails, the result is 1 and
    // WriteHeld keeps the last two.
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

bool HistoryWriter::WriteHeld(const std::u16string& uin) {
    const auto guard = list_.Lock();
    const auto found = unstored_.find(uin);
    if (found == unstored_.end()) {
        return true;
    }
    std::vector<UnstoredMessage>& held = found->second;
    // Older texts first, so the history keeps the order of arrival.
    const size_t written = WriteTexts(uin, held.data(), held.size());
    // Must precede the erase, which destroys the texts the costs come from.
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

void HistoryWriter::RetryUnstored() {
    const auto guard = list_.Lock();
    // Copied, because WriteHeld erases entries of the map being walked.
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
        list_.ScheduleOnce(unstoredRetryScheduled_, kUnstoredRetryMs, [this] { RetryUnstored(); });
    }
}

void HistoryWriter::ReportUnstored() {
    const auto guard = list_.Lock();
    // One notice per outage, until AllStored resets the flag.
    if (!unstoredReported_) {
        unstoredReported_ = true;
        WriteDebugLog("history: a message could not be written; it is kept until it can be");
        list_.AddNoticeLine(
            u"Cannot save messages: disk full or not writable. They are kept until "
            u"they can be saved.");
    }
    list_.ScheduleOnce(unstoredRetryScheduled_, kUnstoredRetryMs, [this] { RetryUnstored(); });
}

void HistoryWriter::AllStored() {
    const auto guard = list_.Lock();
    if (unstoredReported_) {
        unstoredReported_ = false;
        list_.AddNoticeLine(u"Messages saved again");
    }
    // Runs with the lock held, and also after a plain direct write with nothing held, so the
    // callback must tolerate repeated calls.
    allStored_();
}

void HistoryWriter::KeepFilesOpen(const t_ptr<History>& history) {
    const auto guard = list_.Lock();
    const auto found = std::find(openHistories_.begin(), openHistories_.end(), history);
    if (found != openHistories_.end()) {
        // The front is the most recently used: A, B, C becomes C, A, B when C is used again.
        std::rotate(openHistories_.begin(), found, found + 1);
        return;
    }
    openHistories_.insert(openHistories_.begin(), history);
    if (openHistories_.size() > kOpenHistories) {
        openHistories_.back()->closeFiles();
        openHistories_.pop_back();
    }
}

std::vector<UnstoredMessage> HistoryWriter::UnstoredMessages(const std::u16string& uin) const {
    const auto guard = list_.Lock();
    const auto found = unstored_.find(uin);
    return found != unstored_.end() ? found->second : std::vector<UnstoredMessage>{};
}

// Counts contacts, not messages: two contacts holding five texts between them give 2.
size_t HistoryWriter::HolderCount() const {
    const auto guard = list_.Lock();
    return unstored_.size();
}

bool HistoryWriter::HoldsNone() const {
    const auto guard = list_.Lock();
    return unstored_.empty();
}

}  // namespace vastren
