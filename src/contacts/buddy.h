// One contact: identity, presence, conversation state and its message history.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "contacts/compare.h"
#include "contacts/list_lock.h"
#include "foundation/critical_section.h"
#include "foundation/refcount.h"

namespace vastren {

class ContactList;
class Group;
class History;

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
    Buddy(ContactList* owner, uint16_t itemId, const s_ptr<std::u16string>& uin,
          s_ptr<std::u16string> name);
    Buddy(ContactList* owner, uint16_t itemId, std::u16string uin, s_ptr<std::u16string> name);
    ~Buddy() override;

    Buddy(const Buddy&) = delete;
    Buddy& operator=(const Buddy&) = delete;

    // The UIN never changes, so it is read without the lock.
    const std::u16string& UinText() const { return uin_; }
    // A copy of its own: a long list keeps its UINs inside the contacts.
    s_ptr<std::u16string> Uin() const;
    // Its place in the UIN order, fixed with the UIN.
    UinKey UinOrderKey() const { return UinKey(uinDigits_, uinValue_); }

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
    friend class HistoryWriter;  // counts the appends it makes

    CriticalSectionLock Guard() const;
    template <typename Change>
    void Reorder(Change&& change);
    void DetachOwner();

    // A long list holds many contacts, so the fields are laid out to leave no gaps.
    int32_t status_ = -1;
    const t_ptr<ListLock> lock_;  // null: the contact belongs to no list
    ContactList* owner_;          // not counted; cleared when the list goes
    const std::u16string uin_;
    const uint64_t uinValue_;                // of its UinKey
    mutable std::atomic<History*> history_;  // made on first use; holds a count
    uint64_t historyAppends_ = 0;
    s_ptr<std::u16string> name_;
    SortKey nameKey_;  // NameSortKey of name_, empty with it
    s_ptr<std::u16string> outgoingText_;
    const uint16_t uinDigits_;  // of its UinKey, at most UINT16_MAX
    uint16_t itemId_;
    uint16_t groupId_ = 0;
    // One byte for all flags; like every field they change only under the lock.
    bool unicodeCapable_ : 1 = false;
    bool authRequested_ : 1 = false;
    bool unread_ : 1 = false;
    bool conversation_ : 1 = false;
    bool sending_ : 1 = false;
    bool awaitingAuthorization_ : 1 = false;
    bool typing_ : 1 = false;
};

// Absent or of length 0.
inline bool IsEmptyText(const s_ptr<std::u16string>& text) {
    return !text || text->empty();
}

}  // namespace vastren
