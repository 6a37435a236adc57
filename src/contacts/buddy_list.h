// A set of contacts kept in two sorted arrays: the display order and the numeric
// order of UINs. Callers hold the contact list's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contacts/buddy.h"
#include "foundation/refcount.h"

namespace vastren {

class BuddyList : public BasePtr {
public:
    BuddyList();

    t_ptr<Buddy> FindByUin(const std::u16string& uin) const;
    // The contact at a display position, or null outside 0..Count()-1.
    t_ptr<Buddy> At(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(order_.size()); }

    // Inserts the contact in both arrays where missing; returns its display index.
    int32_t Add(const t_ptr<Buddy>& contact);
    // The contact with this UIN; when there is none, adds the one create() makes for
    // it, placed in the UIN order without searching again.
    template <typename Create>
    t_ptr<Buddy> FindOrAdd(const std::u16string& uin, Create&& create);
    // Erases the contact found by UIN from both arrays; unknown UINs change nothing.
    void Remove(const t_ptr<Buddy>& contact);
    t_ptr<BuddyList> Copy() const;
    // Empties both arrays; the capacities stay.
    void Clear();

    // Index in the display order, or the bitwise complement of the insertion point.
    int32_t SearchOrder(const Buddy& contact) const;
    // Index in the UIN order, or the bitwise complement of the insertion point.
    int32_t SearchUin(const std::u16string& uin) const;

    // The display order alone, for a contact whose ordering fields change.
    bool RemoveFromOrder(const Buddy& contact);
    void InsertIntoOrder(const t_ptr<Buddy>& contact);
    // Whether the contact itself is in the UIN array.
    bool HasMember(const Buddy& contact) const;
    // The addresses of the contacts in the UIN array, in std::less order, for testing
    // many contacts for membership without a search by UIN each.
    std::vector<const Buddy*> MemberAddresses() const;

    int32_t OrderCapacity() const { return static_cast<int32_t>(order_.capacity()); }
    int32_t UinCapacity() const { return static_cast<int32_t>(byUin_.capacity()); }

private:
    int32_t SearchUin(const std::u16string& uin, const UinKey& key) const;
    // Adds a contact missing from the UIN order at uinSearch, what SearchUin gave.
    void AddMissing(const t_ptr<Buddy>& contact, int32_t uinSearch);
    static void InsertAt(std::vector<t_ptr<Buddy>>& array, int32_t index,
                         const t_ptr<Buddy>& contact);

    std::vector<t_ptr<Buddy>> order_;
    std::vector<t_ptr<Buddy>> byUin_;
};

template <typename Create>
t_ptr<Buddy> BuddyList::FindOrAdd(const std::u16string& uin, Create&& create) {
    const int32_t uinSearch = SearchUin(uin);
    if (uinSearch >= 0) {
        return byUin_[static_cast<size_t>(uinSearch)];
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
