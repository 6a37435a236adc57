/*
 * Holds the state of one contact and keeps its place in the owner's sorted list correct while that
 * state changes. The mutable fields are read and written under a lock shared with the list;
 * methods call each other while holding it, so the same thread must be able to enter it again.
 * Setters of fields that CompareDisplayOrder looks at go through Reorder, the others assign
 * directly. The history pointer stands apart: it is atomic and made on first request without the
 * lock.
 */
#include "contacts/buddy.h"

#include <algorithm>

#include "contacts/compare.h"
#include "contacts/contact_list.h"
#include "history/history.h"

namespace vastren {
namespace {

SortKey KeyOf(const s_ptr<std::u16string>& name) {
    return IsEmptyText(name) ? SortKey() : SortKey(NameSortKey(*name));
}

// A count of digits past this compares as any other such count: such UINs are then
// compared by their texts.
uint16_t DigitsField(const UinKey& key) {
    // Without the cap the cast would wrap: 70000 digits would become 4464 instead of 65535.
    return static_cast<uint16_t>(std::min<size_t>(key.digits, UINT16_MAX));
}

}  // namespace

Buddy::Buddy(ContactList* owner, uint16_t itemId, const s_ptr<std::u16string>& uin,
             s_ptr<std::u16string> name)
    : Buddy(owner, itemId, uin ? *uin : std::u16string(), std::move(name)) {}

// The derived members read uin_ and name_, not the moved-from parameters. C++ initializes in
// declaration order, so the class must declare those two ahead of what is computed from them.
Buddy::Buddy(ContactList* owner, uint16_t itemId, std::u16string uin, s_ptr<std::u16string> name)
    : lock_(owner ? owner->lock_ : nullptr),
      owner_(owner),
      uin_(std::move(uin)),
      uinValue_(UinKey(uin_).value),
      history_(nullptr),
      name_(std::move(name)),
      nameKey_(KeyOf(name_)),
      uinDigits_(DigitsField(UinKey(uin_))),
      itemId_(itemId) {}

Buddy::~Buddy() {
    // Gives back the count that GetHistory left in the field.
    if (History* const history = history_.load(std::memory_order_acquire)) {
        history->release();
    }
}

s_ptr<std::u16string> Buddy::Uin() const {
    return make_s<std::u16string>(uin_);
}

// lock_ is taken from the owner at construction and DetachOwner leaves it alone, so a detached
// contact still locks the same section.
CriticalSectionLock Buddy::Guard() const {
    return CriticalSectionLock(lock_ ? lock_->Section() : nullptr);
}

uint16_t Buddy::ItemId() const {
    const auto guard = Guard();
    return itemId_;
}

uint16_t Buddy::GroupId() const {
    const auto guard = Guard();
    return groupId_;
}

s_ptr<std::u16string> Buddy::Name() const {
    const auto guard = Guard();
    return name_;
}

std::u16string Buddy::DisplayName() const {
    const auto guard = Guard();
    return IsEmptyText(name_) ? uin_ : *name_;
}

int32_t Buddy::Status() const {
    const auto guard = Guard();
    return status_;
}

bool Buddy::UnicodeCapable() const {
    const auto guard = Guard();
    return unicodeCapable_;
}

bool Buddy::AuthRequested() const {
    const auto guard = Guard();
    return authRequested_;
}

bool Buddy::Unread() const {
    const auto guard = Guard();
    return unread_;
}

bool Buddy::Conversation() const {
    const auto guard = Guard();
    return conversation_;
}

s_ptr<std::u16string> Buddy::OutgoingText() const {
    const auto guard = Guard();
    return outgoingText_;
}

bool Buddy::Sending() const {
    const auto guard = Guard();
    return sending_;
}

bool Buddy::AwaitingAuthorization() const {
    const auto guard = Guard();
    return awaitingAuthorization_;
}

bool Buddy::Typing() const {
    const auto guard = Guard();
    return typing_;
}

bool Buddy::NeedsAttention() const {
    const auto guard = Guard();
    // The same four flags form the attention test in CompareDisplayOrder; change both together.
    return conversation_ || unread_ || typing_ || authRequested_;
}

// Copies the fields under one hold of the lock, so they belong to the same moment, which a series
// of single getters cannot ensure.
BuddyState Buddy::State() const {
    const auto guard = Guard();
    BuddyState state;
    state.itemId = itemId_;
    state.groupId = groupId_;
    state.name = name_;
    state.uin = Uin();
    state.status = status_;
    state.unicodeCapable = unicodeCapable_;
    state.authRequested = authRequested_;
    state.unread = unread_;
    state.conversation = conversation_;
    state.outgoingText = outgoingText_;
    state.sending = sending_;
    state.awaitingAuthorization = awaitingAuthorization_;
    state.typing = typing_;
    return state;
}

ContactList* Buddy::Owner() const {
    const auto guard = Guard();
    return owner_;
}

t_ptr<Group> Buddy::GetGroup() const {
    const auto guard = Guard();
    if (!owner_) {
        return nullptr;
    }
    // The lookup takes a signed id: group 40000 is searched as -25536.
    return owner_->Groups()->FindById(static_cast<int16_t>(groupId_));
}

uint64_t Buddy::HistoryAppends() const {
    const auto guard = Guard();
    return historyAppends_;
}

t_ptr<History> Buddy::GetHistory() const {
    // The folder and the UIN never change, so the history is made without the lock; of
    // two made at once, the first stored stays.
    if (History* const made = history_.load(std::memory_order_acquire)) {
        return t_ptr<History>(made);
    }
    const HistoryFolder* const folder = lock_ ? lock_->Folder() : nullptr;
    t_ptr<History> fresh = folder ? make_t<History>(folder->directory, folder->account, uin_)
                                  : make_t<History>(std::string(), std::u16string(), uin_);
    History* stored = nullptr;
    // The release half publishes the finished History to threads that load the pointer with
    // acquire. When another thread was first, the exchange puts its pointer into stored, and fresh
    // is dropped on return.
    if (history_.compare_exchange_strong(stored, fresh.get(), std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
        stored = fresh.get();
        fresh.detach();  // the field holds this count
    }
    return t_ptr<History>(stored);
}

// Takes the contact out of the order while its fields still match its position, applies the
// change, then inserts it by the new values. Changing first would leave it sorted under values it
// no longer has. A contact without an owner, or not in the order, just gets the change. The guard
// spans the whole sequence.
template <typename Change>
void Buddy::Reorder(Change&& change) {
    const auto guard = Guard();
    const bool wasInOrder = owner_ && owner_->RemoveFromOrder(*this);
    change();
    if (wasInOrder) {
        owner_->InsertIntoOrder(t_ptr<Buddy>(this));
    }
}

void Buddy::SetName(s_ptr<std::u16string> name) {
    const auto guard = Guard();
    // Only an equal, non-empty name is skipped; replacing one empty name by another still goes
    // through Reorder.
    if (!IsEmptyText(name_) && name && *name_ == *name) {
        return;
    }
    // Computed before the contact leaves the order; name and key then change together, so no
    // comparison meets a name with another name's key.
    SortKey key = KeyOf(name);
    Reorder([&] {
        name_ = std::move(name);
        nameKey_ = std::move(key);
    });
}

void Buddy::SetStatus(int32_t status) {
    // Only a move to or from -1 matters to the sort, but a change between two online statuses
    // takes the same route.
    Reorder([&] { status_ = status; });
}

void Buddy::SetUnread(bool unread) {
    Reorder([&] { unread_ = unread; });
}

void Buddy::SetConversation(bool conversation) {
    Reorder([&] { conversation_ = conversation; });
}

void Buddy::SetTyping(bool typing) {
    Reorder([&] { typing_ = typing; });
}

void Buddy::SetAuthRequested(bool requested) {
    Reorder([&] { authRequested_ = requested; });
}

void Buddy::SetOutgoingText(s_ptr<std::u16string> text) {
    const auto guard = Guard();
    const bool startsConversation = !IsEmptyText(text);
    outgoingText_ = std::move(text);
    // Clearing the text does not end the conversation; that takes a SetConversation(false).
    if (startsConversation) {
        SetConversation(true);
    }
}

void Buddy::SetItemId(uint16_t itemId) {
    const auto guard = Guard();
    const bool wasTemporary = itemId_ == 0;
    itemId_ = itemId;
    // The owner counts its contacts without a server item.
    if (owner_ && wasTemporary != (itemId == 0)) {
        owner_->ItemIdChanged(*this, itemId == 0);
    }
}

void Buddy::SetUnicodeCapable(bool capable) {
    const auto guard = Guard();
    unicodeCapable_ = capable;
}

void Buddy::SetAwaitingAuthorization(bool awaiting) {
    const auto guard = Guard();
    awaitingAuthorization_ = awaiting;
}

void Buddy::SetSending(bool sending) {
    const auto guard = Guard();
    sending_ = sending;
}

void Buddy::MoveToGroup(uint16_t groupId) {
    const auto guard = Guard();
    if (groupId == groupId_) {
        return;
    }
    // Holds a reference, so the contact outlives its removal from the old group's members.
    const t_ptr<Buddy> self(this);
    if (const t_ptr<Group> oldGroup = GetGroup()) {
        oldGroup->Members()->Remove(self);
    }
    // GetGroup looks up by groupId_, so the old group must be fetched before this assignment and
    // the new one after it. An id without a group simply has no member list to update.
    groupId_ = groupId;
    if (owner_) {
        owner_->NoteVisibleChange();
    }
    if (const t_ptr<Group> newGroup = GetGroup()) {
        newGroup->Members()->Add(self);
    }
}

void Buddy::DetachOwner() {
    const auto guard = Guard();
    // From here on GetGroup returns null and Reorder changes fields without touching a list.
    owner_ = nullptr;
}

// Negative puts a first. The fields are read without Guard, so the caller must already hold the
// lock. Earlier tests outrank later ones: an offline contact with an unread message comes before
// an online one with nothing pending.
int CompareDisplayOrder(const Buddy& a, const Buddy& b) {
    const auto attention = [](const Buddy& x) {
        return x.conversation_ || x.unread_ || x.typing_ || x.authRequested_;
    };
    if (attention(a) != attention(b)) {
        return attention(a) ? -1 : 1;
    }
    const bool onlineA = a.status_ != -1;
    if (onlineA != (b.status_ != -1)) {
        return onlineA ? -1 : 1;
    }
    const bool emptyA = IsEmptyText(a.name_);
    const bool emptyB = IsEmptyText(b.name_);
    if (emptyA != emptyB) {
        // Within the same section, contacts without a name come before named ones.
        return emptyA ? -1 : 1;
    }
    if (!emptyA) {
        if (const int byName = a.nameKey_.Compare(b.nameKey_); byName != 0) {
            return byName < 0 ? -1 : 1;
        }
    }
    // Settles equal name keys and pairs without names.
    return CompareUins(a.uin_, a.UinOrderKey(), b.uin_, b.UinOrderKey());
}

}  // namespace vastren
