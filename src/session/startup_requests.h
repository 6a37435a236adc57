// The two family 0x15 requests of the start-up, built apart: the family's user-info
// types share names with the event payloads, so the two headers stay in separate units.
#pragma once

#include <string>

#include "foundation/refcount.h"

namespace vastren {

class SNAC;

t_ptr<SNAC> MakeOfflineMessagesRequest(const std::u16string& ownUin);
// Full details of the own account, asked for by the account itself.
t_ptr<SNAC> MakeOwnDetailsRequest(const std::u16string& ownUin);

}  // namespace vastren
