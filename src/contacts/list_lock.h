// What a contact list shares with its contacts: the recursive lock, so that a contact
// still held somewhere after its list has gone never locks a destroyed mutex, and the
// folder their histories live in.
#pragma once

#include <string>
#include <utility>

#include "foundation/critical_section.h"
#include "foundation/refcount.h"

namespace vastren {

// Where the histories of a list's contacts live, shared by all of them.
struct HistoryFolder : BasePtr {
    HistoryFolder(std::string directory, std::u16string account)
        : directory(std::move(directory)), account(std::move(account)) {}
    const std::string directory;
    const std::u16string account;
};

class ListLock : public BasePtr {
public:
    explicit ListLock(t_ptr<HistoryFolder> folder = nullptr) : folder_(std::move(folder)) {}

    CriticalSection* Section() { return &section_; }
    // Null for a lock that serves no histories.
    const HistoryFolder* Folder() const { return folder_.get(); }

private:
    CriticalSection section_;
    const t_ptr<HistoryFolder> folder_;
};

}  // namespace vastren
