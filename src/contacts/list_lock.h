// The contact list's recursive lock, shared with its contacts so that a contact
// still held somewhere after its list has gone never locks a destroyed mutex.
#pragma once

#include "foundation/critical_section.h"
#include "foundation/refcount.h"

namespace vastren {

class ListLock : public BasePtr {
public:
    CriticalSection* Section() { return &section_; }

private:
    CriticalSection section_;
};

}  // namespace vastren
