// A group of the server-stored list: its id, name and members. Callers hold the contact
// list's lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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

}  // namespace vastren
