// Where the engine's account list meets the contact model: the factory the start-up
// gives the engine, and the way back from the engine's list to the model.
#pragma once

#include <memory>

#include "contacts/contact_list.h"
#include "contacts/notifier.h"
#include "engine/account_list.h"
#include "engine/engine.h"

namespace vastren {

// Makes a ContactList for the UIN of a fresh Config, in the program directory, with the
// given handler (none when empty) and announcer of new messages (none when null).
AccountListFactory ContactListFactory(ContactListHandlerFactory makeHandler = {},
                                      std::shared_ptr<INotifier> notifier = {});

// The engine's current list as the model; empty while none is attached.
t_ptr<ContactList> ContactListOf(IContactListSource& engine);

}  // namespace vastren
