// A set of contacts kept in two sorted arrays: the display order and the numeric
// order of UINs. Callers hold the contact list's lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/buddy.h"
#include "foundation/refcount.h"

namespace vastren {

// A sorted array of counted contacts cut into blocks of a bounded size, so that an
// insertion or a removal moves one block's pointers and the starts of the blocks after
// it, not the whole array.
class BlockArray {
public:
    BlockArray();
    ~BlockArray();
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;

    int32_t Size() const { return size_; }
    // index must be in 0..Size()-1.
    Buddy* At(int32_t index) const;
    Buddy* Back() const { return blocks_.back().back(); }
    // Takes a reference to the contact.
    void Insert(int32_t index, Buddy* contact);
    // Drops the reference held at index.
    void Erase(int32_t index);
    // Replaces the contents with contacts already in order (taking a reference to each).
    void Assign(const std::vector<Buddy*>& sorted);
    void Clear();
    // The contents in order, without references.
    std::vector<Buddy*> Items() const;
    size_t Capacity() const;

    // Index of the entry compare() finds equal (0), or the bitwise complement of the
    // insertion point; compare(entry) is negative when the entry goes first.
    template <typename Compare>
    int32_t Search(Compare&& compare) const;

private:
    // The block holding index, by the starts of the blocks.
    size_t BlockOf(int32_t index) const;
    void ShiftStarts(size_t afterBlock, int32_t by);

    std::vector<std::vector<Buddy*>> blocks_;  // never empty: at least one block
    std::vector<int32_t> starts_;              // index of each block's first entry
    int32_t size_ = 0;
};

class BuddyList : public BasePtr {
public:
    BuddyList() = default;

    t_ptr<Buddy> FindByUin(std::u16string_view uin) const;
    // The contact at a display position, or null outside 0..Count()-1.
    t_ptr<Buddy> At(int32_t index) const;
    int32_t Count() const { return order_.Size(); }

    // Inserts the contact in both arrays where missing; returns its display index.
    int32_t Add(const t_ptr<Buddy>& contact);
    // Adds many contacts at once, sorting them once and merging them into both arrays:
    // those whose UIN is in the list already, or earlier in contacts, are left out.
    // Returns those added, in UIN order.
    std::vector<t_ptr<Buddy>> AddAll(const std::vector<t_ptr<Buddy>>& contacts);
    // The same for contacts known to be in strictly increasing UIN order and missing
    // from the list (as a merge with the UIN order found them), without checking again.
    void AddMissingSorted(const std::vector<t_ptr<Buddy>>& contacts);
    // The contact with this UIN; when there is none, adds the one create() makes for
    // it, placed in the UIN order without searching again.
    template <typename Create>
    t_ptr<Buddy> FindOrAdd(const std::u16string& uin, Create&& create);
    // Erases the contact found by UIN from both arrays; unknown UINs change nothing.
    void Remove(const t_ptr<Buddy>& contact);
    t_ptr<BuddyList> Copy() const;
    // Empties both arrays.
    void Clear();
    // Sorts the display order afresh, after the ordering fields of many contacts
    // changed in place.
    void SortOrder();

    // Index in the display order, or the bitwise complement of the insertion point.
    int32_t SearchOrder(const Buddy& contact) const;
    // Index in the UIN order, or the bitwise complement of the insertion point.
    int32_t SearchUin(std::u16string_view uin) const;

    // The display order alone, for a contact whose ordering fields change.
    bool RemoveFromOrder(const Buddy& contact);
    void InsertIntoOrder(const t_ptr<Buddy>& contact);
    // Whether the contact itself is in the UIN array.
    bool HasMember(const Buddy& contact) const;
    // The addresses of the contacts in the UIN array, in std::less order, for testing
    // many contacts for membership without a search by UIN each.
    std::vector<const Buddy*> MemberAddresses() const;
    // The contacts in display order, without references; valid while the list is
    // unchanged.
    std::vector<Buddy*> OrderItems() const { return order_.Items(); }
    // The same in UIN order.
    std::vector<Buddy*> UinItems() const { return byUin_.Items(); }

    // Grows with every change of either array, so that a copy made from the arrays can
    // tell whether it is still current.
    uint64_t Version() const { return version_; }

    int32_t OrderCapacity() const { return static_cast<int32_t>(order_.Capacity()); }
    int32_t UinCapacity() const { return static_cast<int32_t>(byUin_.Capacity()); }

private:
    int32_t SearchUin(std::u16string_view uin, const UinKey& key) const;
    // Merges contacts in UIN order, none of them in held (the UIN order now), into both
    // arrays.
    void MergeIn(const std::vector<Buddy*>& held, std::vector<Buddy*> missing);
    // Adds a contact missing from the UIN order at uinSearch, what SearchUin gave.
    void AddMissing(const t_ptr<Buddy>& contact, int32_t uinSearch);

    BlockArray order_;
    BlockArray byUin_;
    uint64_t version_ = 0;
};

template <typename Compare>
int32_t BlockArray::Search(Compare&& compare) const {
    if (size_ == 0) {
        return ~0;
    }
    // Lists often arrive already in order; then each contact goes after the last one and
    // one comparison finds its place.
    if (compare(*Back()) < 0) {
        return ~size_;
    }
    // The last block whose first entry does not come after the key, then within it.
    size_t low = 0;
    size_t high = blocks_.size();
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (compare(*blocks_[middle].front()) <= 0) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const std::vector<Buddy*>& block = blocks_[low];
    int32_t first = 0;
    int32_t last = static_cast<int32_t>(block.size()) - 1;
    while (first <= last) {
        const int32_t middle = first + (last - first) / 2;
        const int result = compare(*block[static_cast<size_t>(middle)]);
        if (result < 0) {
            first = middle + 1;
        } else if (result > 0) {
            last = middle - 1;
        } else {
            return starts_[low] + middle;
        }
    }
    return ~(starts_[low] + first);
}

template <typename Create>
t_ptr<Buddy> BuddyList::FindOrAdd(const std::u16string& uin, Create&& create) {
    const int32_t uinSearch = SearchUin(uin);
    if (uinSearch >= 0) {
        return t_ptr<Buddy>(byUin_.At(uinSearch));
    }
    t_ptr<Buddy> contact = create();
    if (contact && contact->UinText() == uin) {
        AddMissing(contact, uinSearch);
    } else {
        Add(contact);
    }
    return contact;
}

}  // namespace vastren
