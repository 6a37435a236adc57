/*
 * Keeps groups in a vector and looks them up by linear search, with null for no match.
 */
#include "contacts/group_list.h"

#include <algorithm>

namespace vastren {

t_ptr<Group> GroupList::At(int32_t index) const {
    // Count() itself is out of range: with 3 groups, 0 to 2 are valid.
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return groups_[static_cast<size_t>(index)];
}

t_ptr<Group> GroupList::FindById(int16_t id) const {
    const auto found = std::find_if(groups_.begin(), groups_.end(),
                                    [id](const t_ptr<Group>& group) { return group->Id() == id; });
    return found != groups_.end() ? *found : nullptr;
}

void GroupList::Append(const t_ptr<Group>& group) {
    // Null is skipped, so FindById can dereference every entry.
    if (group) {
        groups_.push_back(group);
    }
}

void GroupList::Remove(const t_ptr<Group>& group) {
    const auto found = std::find(groups_.begin(), groups_.end(), group);
    if (found != groups_.end()) {
        groups_.erase(found);
    }
}

}  // namespace vastren
