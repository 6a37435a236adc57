#include "contacts/buddy_list.h"

#include <algorithm>
#include <functional>

#include "contacts/compare.h"

namespace vastren {
namespace {

constexpr size_t kInitialCapacity = 16;

template <typename Compare>
int32_t BinarySearch(const std::vector<t_ptr<Buddy>>& array, Compare&& compare) {
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(array.size()) - 1;
    // Lists often arrive already in order; then each contact goes after the last one and
    // one comparison finds its place.
    if (high >= 0 && compare(*array.back()) < 0) {
        return ~(high + 1);
    }
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int result = compare(*array[static_cast<size_t>(middle)]);
        if (result < 0) {
            low = middle + 1;
        } else if (result > 0) {
            high = middle - 1;
        } else {
            return middle;
        }
    }
    return ~low;
}

}  // namespace

BuddyList::BuddyList() {
    order_.reserve(kInitialCapacity);
    byUin_.reserve(kInitialCapacity);
}

void BuddyList::InsertAt(std::vector<t_ptr<Buddy>>& array, int32_t index,
                         const t_ptr<Buddy>& contact) {
    if (array.size() == array.capacity()) {
        array.reserve(array.capacity() * 2);
    }
    array.insert(array.begin() + index, contact);
}

int32_t BuddyList::SearchOrder(const Buddy& contact) const {
    return BinarySearch(order_,
                        [&](const Buddy& entry) { return CompareDisplayOrder(entry, contact); });
}

int32_t BuddyList::SearchUin(const std::u16string& uin) const {
    return SearchUin(uin, UinKey(uin));
}

int32_t BuddyList::SearchUin(const std::u16string& uin, const UinKey& key) const {
    return BinarySearch(byUin_, [&](const Buddy& entry) {
        return CompareUins(entry.UinText(), entry.UinOrderKey(), uin, key);
    });
}

t_ptr<Buddy> BuddyList::FindByUin(const std::u16string& uin) const {
    const int32_t index = SearchUin(uin);
    return index >= 0 ? byUin_[static_cast<size_t>(index)] : nullptr;
}

t_ptr<Buddy> BuddyList::At(int32_t index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return order_[static_cast<size_t>(index)];
}

int32_t BuddyList::Add(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return -1;
    }
    int32_t index = SearchOrder(*contact);
    if (index < 0) {
        index = ~index;
        InsertAt(order_, index, contact);
    }
    if (const int32_t uinIndex = SearchUin(contact->UinText(), contact->UinOrderKey());
        uinIndex < 0) {
        InsertAt(byUin_, ~uinIndex, contact);
    }
    return index;
}

void BuddyList::AddMissing(const t_ptr<Buddy>& contact, int32_t uinSearch) {
    // The same steps as Add: the display order first, then the UIN order.
    InsertIntoOrder(contact);
    InsertAt(byUin_, ~uinSearch, contact);
}

void BuddyList::Remove(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return;
    }
    const int32_t uinIndex = SearchUin(contact->UinText(), contact->UinOrderKey());
    if (uinIndex < 0) {
        return;
    }
    byUin_.erase(byUin_.begin() + uinIndex);
    RemoveFromOrder(*contact);
}

t_ptr<BuddyList> BuddyList::Copy() const {
    auto copy = make_t<BuddyList>();
    for (const t_ptr<Buddy>& contact : order_) {
        copy->Add(contact);
    }
    return copy;
}

void BuddyList::Clear() {
    order_.clear();
    byUin_.clear();
}

bool BuddyList::RemoveFromOrder(const Buddy& contact) {
    const int32_t index = SearchOrder(contact);
    if (index < 0) {
        return false;
    }
    order_.erase(order_.begin() + index);
    return true;
}

void BuddyList::InsertIntoOrder(const t_ptr<Buddy>& contact) {
    if (const int32_t index = SearchOrder(*contact); index < 0) {
        InsertAt(order_, ~index, contact);
    }
}

bool BuddyList::HasMember(const Buddy& contact) const {
    const int32_t index = SearchUin(contact.UinText(), contact.UinOrderKey());
    return index >= 0 && byUin_[static_cast<size_t>(index)].get() == &contact;
}

std::vector<const Buddy*> BuddyList::MemberAddresses() const {
    std::vector<const Buddy*> addresses;
    addresses.reserve(byUin_.size());
    for (const t_ptr<Buddy>& contact : byUin_) {
        addresses.push_back(contact.get());
    }
    std::sort(addresses.begin(), addresses.end(), std::less<>());
    return addresses;
}

}  // namespace vastren
