// Stands in for the server's answers to list edits in tests without a server.
#pragma once

#include "contacts/contact_list.h"

namespace vastren::testing {

// Answers every edit the list sent, and those its answers sent, as accepted. Bounded, so
// a list that keeps editing cannot hang a test.
inline void AcceptEdits(ContactList& list) {
    for (int turn = 0; turn < 32 && list.EditsPending(); ++turn) {
        list.EditAnswered(0, {});  // no such request id: the oldest edit takes it
    }
}

}  // namespace vastren::testing
