// Groups of the server-stored list and their sequence in the order added. Callers
// hold the contact list's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contacts/buddy_list.h"
#include "foundation/refcount.h"

namespace vastren {

class Group : public BasePtr {
public:
    Group(int16_t id, s_ptr<std::u16string> name);

    int16_t Id() const { return id_; }
    s_ptr<std::u16string> Name() const { return name_; }
    void SetName(s_ptr<std::u16string> name) { name_ = std::move(name); }
    t_ptr<BuddyList> Members() const { return members_; }

private:
    const int16_t id_;
    s_ptr<std::u16string> name_;
    const t_ptr<BuddyList> members_;
};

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
