// One contact: identity, presence, conversation state and its message history.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "contacts/compare.h"
#include "contacts/list_lock.h"
#include "foundation/critical_section.h"
#include "foundation/refcount.h"

namespace vastren {

class ContactList;
class Group;
class History;

// Where the histories of a list's contacts live, shared by all of them.
struct HistoryFolder : BasePtr {
    HistoryFolder(std::string directory, std::u16string account)
        : directory(std::move(directory)), account(std::move(account)) {}
    const std::string directory;
    const std::u16string account;
};

// Every field of a contact, read together under the list's lock (for drawing).
struct BuddyState {
    uint16_t itemId = 0;
    uint16_t groupId = 0;
    s_ptr<std::u16string> name;
    s_ptr<std::u16string> uin;
    int32_t status = -1;
    bool unicodeCapable = false;
    bool authRequested = false;
    bool unread = false;
    bool conversation = false;
    s_ptr<std::u16string> outgoingText;
    bool sending = false;
    bool awaitingAuthorization = false;
    bool typing = false;
};

class Buddy : public BasePtr {
public:
    // owner may be null for a contact that belongs to no list.
    Buddy(ContactList* owner, uint16_t itemId, s_ptr<std::u16string> uin,
          s_ptr<std::u16string> name);
    ~Buddy() override;

    Buddy(const Buddy&) = delete;
    Buddy& operator=(const Buddy&) = delete;

    // The UIN never changes, so it is read without the lock.
    const std::u16string& UinText() const { return *uin_; }
    s_ptr<std::u16string> Uin() const { return uin_; }
    // Its place in the UIN order, fixed with the UIN.
    const UinKey& UinOrderKey() const { return uinKey_; }

    uint16_t ItemId() const;
    uint16_t GroupId() const;
    s_ptr<std::u16string> Name() const;
    // The name if not empty, otherwise the UIN.
    std::u16string DisplayName() const;
    int32_t Status() const;
    bool IsOnline() const { return Status() != -1; }
    bool UnicodeCapable() const;
    bool AuthRequested() const;
    bool Unread() const;
    bool Conversation() const;
    s_ptr<std::u16string> OutgoingText() const;
    bool Sending() const;
    bool AwaitingAuthorization() const;
    bool Typing() const;
    bool NeedsAttention() const;
    BuddyState State() const;

    // How many messages this contact's history took in this run; each message event
    // carries the count its own append reached.
    uint64_t HistoryAppends() const;

    ContactList* Owner() const;
    // The owner's group with this contact's group id, or null.
    t_ptr<Group> GetGroup() const;
    // Made on first use: most contacts of a long list never have a message.
    t_ptr<History> GetHistory() const;

    // Fields of the display order: the contact leaves the order, changes, and
    // goes back to its place.
    void SetName(s_ptr<std::u16string> name);
    void SetStatus(int32_t status);
    void SetUnread(bool unread);
    void SetConversation(bool conversation);
    void SetTyping(bool typing);
    void SetAuthRequested(bool requested);
    // A non-empty text also marks the contact as in conversation.
    void SetOutgoingText(s_ptr<std::u16string> text);

    // Fields outside the display order, changed in place.
    void SetItemId(uint16_t itemId);
    void SetUnicodeCapable(bool capable);
    void SetAwaitingAuthorization(bool awaiting);
    void SetSending(bool sending);

    // Leaves the old group's members and joins the new group's, when they exist.
    void MoveToGroup(uint16_t groupId);

    // Negative when a comes first in the display order.
    friend int CompareDisplayOrder(const Buddy& a, const Buddy& b);

private:
    friend class ContactList;

    CriticalSectionLock Guard() const;
    template <typename Change>
    void Reorder(Change&& change);
    void DetachOwner();

    t_ptr<ListLock> lock_;
    ContactList* owner_;  // not counted; cleared when the list goes
    const s_ptr<std::u16string> uin_;
    const UinKey uinKey_;
    const t_ptr<HistoryFolder> historyFolder_;  // null: the contact belongs to no list
    mutable std::once_flag historyMade_;
    mutable t_ptr<History> history_;
    uint64_t historyAppends_ = 0;
    uint16_t itemId_;
    uint16_t groupId_ = 0;
    s_ptr<std::u16string> name_;
    std::string nameKey_;  // NameSortKey of name_, empty with it
    int32_t status_ = -1;
    bool unicodeCapable_ = false;
    bool authRequested_ = false;
    bool unread_ = false;
    bool conversation_ = false;
    s_ptr<std::u16string> outgoingText_;
    bool sending_ = false;
    bool awaitingAuthorization_ = false;
    bool typing_ = false;
};

// Absent or of length 0.
inline bool IsEmptyText(const s_ptr<std::u16string>& text) {
    return !text || text->empty();
}

}  // namespace vastren
