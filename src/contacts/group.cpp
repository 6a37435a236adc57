/*
 * Builds a group that starts with an empty member list.
 */
#include "contacts/group.h"

#include <utility>

namespace vastren {

Group::Group(int16_t id, s_ptr<std::u16string> name)
    : id_(id), name_(std::move(name)), members_(make_t<BuddyList>()) {}

}  // namespace vastren
