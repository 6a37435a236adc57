#include "contacts/buddy_list.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "contacts/compare.h"

namespace vastren {
namespace {

constexpr size_t kInitialCapacity = 16;
// A block splits in two when it would grow past this; an insertion moves at most this
// many pointers, and a list of 100,000 contacts has a few hundred block starts.
constexpr size_t kMaxBlock = 512;

bool UinLess(const Buddy* a, const Buddy* b) {
    return CompareUins(a->UinText(), a->UinOrderKey(), b->UinText(), b->UinOrderKey()) < 0;
}

// For neighbours in UIN order.
bool SameUin(const Buddy* a, const Buddy* b) {
    return !UinLess(a, b);
}

bool DisplayLess(const Buddy* a, const Buddy* b) {
    return CompareDisplayOrder(*a, *b) < 0;
}

void ReleaseAll(const std::vector<std::vector<Buddy*>>& blocks) {
    for (const std::vector<Buddy*>& block : blocks) {
        for (Buddy* contact : block) {
            contact->release();
        }
    }
}

}  // namespace

BlockArray::BlockArray() : blocks_(1), starts_(1, 0) {
    blocks_.front().reserve(kInitialCapacity);
}

BlockArray::~BlockArray() {
    ReleaseAll(blocks_);
}

size_t BlockArray::BlockOf(int32_t index) const {
    // The last block starting at or before index.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    return static_cast<size_t>(std::distance(starts_.begin(), after)) - 1;
}

Buddy* BlockArray::At(int32_t index) const {
    const size_t block = BlockOf(index);
    return blocks_[block][static_cast<size_t>(index - starts_[block])];
}

void BlockArray::ShiftStarts(size_t afterBlock, int32_t by) {
    for (size_t b = afterBlock + 1; b < starts_.size(); ++b) {
        starts_[b] += by;
    }
}

void BlockArray::Insert(int32_t index, Buddy* contact) {
    contact->addRef();
    // An insertion at the end of a block goes into that block, not at the front of the
    // next one, so that lists filled in order fill their blocks one after another.
    size_t block = index == size_ ? blocks_.size() - 1 : BlockOf(index);
    if (index > 0 && index == starts_[block] && block > 0) {
        --block;
    }
    std::vector<Buddy*>* target = &blocks_[block];
    if (target->size() >= kMaxBlock) {
        std::vector<Buddy*> upper;
        upper.reserve(kMaxBlock);
        const auto half = target->begin() + static_cast<std::ptrdiff_t>(target->size() / 2);
        upper.assign(half, target->end());
        target->erase(half, target->end());
        const int32_t upperStart = starts_[block] + static_cast<int32_t>(target->size());
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
        starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(block) + 1, upperStart);
        if (index > upperStart) {
            ++block;
        }
        target = &blocks_[block];
    } else if (target->size() == target->capacity()) {
        target->reserve(std::min(std::max(target->capacity() * 2, kInitialCapacity), kMaxBlock));
    }
    target->insert(target->begin() + (index - starts_[block]), contact);
    ShiftStarts(block, 1);
    ++size_;
}

void BlockArray::Erase(int32_t index) {
    const size_t block = BlockOf(index);
    std::vector<Buddy*>& entries = blocks_[block];
    const auto at = entries.begin() + (index - starts_[block]);
    Buddy* const contact = *at;
    entries.erase(at);
    ShiftStarts(block, -1);
    --size_;
    if (entries.empty() && blocks_.size() > 1) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
        starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(block));
    } else if (block + 1 < blocks_.size() &&
               entries.size() + blocks_[block + 1].size() <= kMaxBlock / 2) {
        // Small neighbours join, so that removals do not leave many tiny blocks.
        entries.insert(entries.end(), blocks_[block + 1].begin(), blocks_[block + 1].end());
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1);
        starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(block) + 1);
    }
    contact->release();
}

void BlockArray::Assign(const std::vector<Buddy*>& sorted) {
    for (Buddy* contact : sorted) {
        contact->addRef();
    }
    Clear();
    if (sorted.empty()) {
        return;
    }
    // Blocks start half full, so that the next insertions split none of them; each holds
    // only what it has, as a block that takes an insertion grows as any other does.
    constexpr size_t kFill = kMaxBlock / 2;
    blocks_.clear();
    starts_.clear();
    for (size_t at = 0; at < sorted.size(); at += kFill) {
        const size_t end = std::min(at + kFill, sorted.size());
        std::vector<Buddy*> block;
        block.assign(sorted.begin() + static_cast<std::ptrdiff_t>(at),
                     sorted.begin() + static_cast<std::ptrdiff_t>(end));
        blocks_.push_back(std::move(block));
        starts_.push_back(static_cast<int32_t>(at));
    }
    size_ = static_cast<int32_t>(sorted.size());
}

void BlockArray::Clear() {
    std::vector<std::vector<Buddy*>> old;
    old.swap(blocks_);
    blocks_.resize(1);
    blocks_.front().reserve(old.empty() ? kInitialCapacity : old.front().capacity());
    starts_.assign(1, 0);
    size_ = 0;
    // The references go last: a contact freed here may run code that reads the array.
    ReleaseAll(old);
}

std::vector<Buddy*> BlockArray::Items() const {
    std::vector<Buddy*> items;
    items.reserve(static_cast<size_t>(size_));
    for (const std::vector<Buddy*>& block : blocks_) {
        items.insert(items.end(), block.begin(), block.end());
    }
    return items;
}

size_t BlockArray::Capacity() const {
    size_t total = 0;
    for (const std::vector<Buddy*>& block : blocks_) {
        total += block.capacity();
    }
    return total;
}

int32_t BuddyList::SearchOrder(const Buddy& contact) const {
    return order_.Search([&](const Buddy& entry) { return CompareDisplayOrder(entry, contact); });
}

int32_t BuddyList::SearchUin(std::u16string_view uin) const {
    return SearchUin(uin, UinKey(uin));
}

int32_t BuddyList::SearchUin(std::u16string_view uin, const UinKey& key) const {
    return byUin_.Search([&](const Buddy& entry) {
        return CompareUins(entry.UinText(), entry.UinOrderKey(), uin, key);
    });
}

t_ptr<Buddy> BuddyList::FindByUin(std::u16string_view uin) const {
    const int32_t index = SearchUin(uin);
    return index >= 0 ? t_ptr<Buddy>(byUin_.At(index)) : nullptr;
}

t_ptr<Buddy> BuddyList::At(int32_t index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return t_ptr<Buddy>(order_.At(index));
}

int32_t BuddyList::Add(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return -1;
    }
    int32_t index = SearchOrder(*contact);
    if (index < 0) {
        index = ~index;
        order_.Insert(index, contact.get());
        ++version_;
    }
    if (const int32_t uinIndex = SearchUin(contact->UinText(), contact->UinOrderKey());
        uinIndex < 0) {
        byUin_.Insert(~uinIndex, contact.get());
        ++version_;
    }
    return index;
}

std::vector<t_ptr<Buddy>> BuddyList::AddAll(const std::vector<t_ptr<Buddy>>& contacts) {
    std::vector<Buddy*> fresh;
    fresh.reserve(contacts.size());
    for (const t_ptr<Buddy>& contact : contacts) {
        if (contact) {
            fresh.push_back(contact.get());
        }
    }
    // The first of each UIN stays, and only UINs the list does not hold yet. Callers
    // that sorted them already are not made to wait for a second sort.
    const auto strictlyIncreasing = [](const Buddy* a, const Buddy* b) { return !UinLess(a, b); };
    if (std::adjacent_find(fresh.begin(), fresh.end(), strictlyIncreasing) != fresh.end()) {
        std::stable_sort(fresh.begin(), fresh.end(), UinLess);
        fresh.erase(std::unique(fresh.begin(), fresh.end(), SameUin), fresh.end());
    }
    const std::vector<Buddy*> held = byUin_.Items();
    std::vector<Buddy*> missing;
    missing.reserve(fresh.size());
    std::set_difference(fresh.begin(), fresh.end(), held.begin(), held.end(),
                        std::back_inserter(missing), UinLess);
    std::vector<t_ptr<Buddy>> added(missing.begin(), missing.end());
    MergeIn(held, std::move(missing));
    return added;
}

void BuddyList::AddMissingSorted(const std::vector<t_ptr<Buddy>>& contacts) {
    std::vector<Buddy*> missing;
    missing.reserve(contacts.size());
    for (const t_ptr<Buddy>& contact : contacts) {
        missing.push_back(contact.get());
    }
    MergeIn(byUin_.Items(), std::move(missing));
}

void BuddyList::MergeIn(const std::vector<Buddy*>& held, std::vector<Buddy*> missing) {
    if (missing.empty()) {
        return;
    }
    std::vector<Buddy*> uins;
    uins.reserve(held.size() + missing.size());
    std::merge(held.begin(), held.end(), missing.begin(), missing.end(), std::back_inserter(uins),
               UinLess);

    const std::vector<Buddy*> shown = order_.Items();
    // New contacts of a server list are all offline, and often without a nick: then
    // their UIN order is their display order already.
    if (!std::is_sorted(missing.begin(), missing.end(), DisplayLess)) {
        std::sort(missing.begin(), missing.end(), DisplayLess);
    }
    std::vector<Buddy*> order;
    order.reserve(shown.size() + missing.size());
    std::merge(shown.begin(), shown.end(), missing.begin(), missing.end(),
               std::back_inserter(order), DisplayLess);
    byUin_.Assign(uins);
    order_.Assign(order);
    ++version_;
}

void BuddyList::AddMissing(const t_ptr<Buddy>& contact, int32_t uinSearch) {
    // The same steps as Add: the display order first, then the UIN order.
    InsertIntoOrder(contact);
    byUin_.Insert(~uinSearch, contact.get());
    ++version_;
}

void BuddyList::Remove(const t_ptr<Buddy>& contact) {
    if (!contact) {
        return;
    }
    const int32_t uinIndex = SearchUin(contact->UinText(), contact->UinOrderKey());
    if (uinIndex < 0) {
        return;
    }
    byUin_.Erase(uinIndex);
    ++version_;
    RemoveFromOrder(*contact);
}

t_ptr<BuddyList> BuddyList::Copy() const {
    auto copy = make_t<BuddyList>();
    copy->order_.Assign(order_.Items());
    // As adding them one by one would: the first in display order of each UIN.
    std::vector<Buddy*> uins = copy->order_.Items();
    std::stable_sort(uins.begin(), uins.end(), UinLess);
    uins.erase(std::unique(uins.begin(), uins.end(), SameUin), uins.end());
    copy->byUin_.Assign(uins);
    return copy;
}

void BuddyList::Clear() {
    order_.Clear();
    byUin_.Clear();
    ++version_;
}

void BuddyList::SortOrder() {
    std::vector<Buddy*> order = order_.Items();
    std::sort(order.begin(), order.end(), DisplayLess);
    order_.Assign(order);
    ++version_;
}

bool BuddyList::RemoveFromOrder(const Buddy& contact) {
    const int32_t index = SearchOrder(contact);
    if (index < 0) {
        return false;
    }
    order_.Erase(index);
    ++version_;
    return true;
}

void BuddyList::InsertIntoOrder(const t_ptr<Buddy>& contact) {
    if (const int32_t index = SearchOrder(*contact); index < 0) {
        order_.Insert(~index, contact.get());
        ++version_;
    }
}

bool BuddyList::HasMember(const Buddy& contact) const {
    const int32_t index = SearchUin(contact.UinText(), contact.UinOrderKey());
    return index >= 0 && byUin_.At(index) == &contact;
}

std::vector<const Buddy*> BuddyList::MemberAddresses() const {
    const std::vector<Buddy*> items = byUin_.Items();
    std::vector<const Buddy*> addresses(items.begin(), items.end());
    std::sort(addresses.begin(), addresses.end(), std::less<>());
    return addresses;
}

}  // namespace vastren
