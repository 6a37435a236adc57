// The groups of the server-stored list in the order they were added. Callers hold the
// contact list's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "contacts/group.h"
#include "foundation/refcount.h"

namespace vastren {

class GroupList : public BasePtr {
public:
    int32_t Count() const { return static_cast<int32_t>(groups_.size()); }
    t_ptr<Group> At(int32_t index) const;
    // The first group with this id, or null.
    t_ptr<Group> FindById(int16_t id) const;
    void Append(const t_ptr<Group>& group);
    // By identity; an absent group changes nothing.
    void Remove(const t_ptr<Group>& group);
    void Clear() { groups_.clear(); }

private:
    std::vector<t_ptr<Group>> groups_;
};

}  // namespace vastren
