/*
 * Builds the account list that the engine asks for and casts the engine's list back to the contact
 * model. The returned factory keeps the handler maker and the notifier, so it can be called again
 * for a new list.
 */
#include "contacts/contact_list_factory.h"

#include <utility>

#include "config/config.h"
#include "config/program_directory.h"

namespace vastren {

AccountListFactory ContactListFactory(ContactListHandlerFactory makeHandler,
                                      std::shared_ptr<INotifier> notifier) {
    return [makeHandler = std::move(makeHandler), notifier = std::move(notifier)](
               IChainHost& engine, const IClock& clock) -> t_ptr<IAccountList> {
        ContactListOptions list;
        list.directory = ProgramDirectory();
        list.makeHandler = makeHandler;
        // Only the address is kept, so the clock must outlive the list.
        list.clock = &clock;
        list.notifier = notifier;
        return ContactList::Create(&engine, make_t<Config>()->getUIN(), std::move(list));
    };
}

t_ptr<ContactList> ContactListOf(IContactListSource& engine) {
    // Checked: the engine may hold a list of another kind, or none.
    return t_ptr_cast<ContactList>(engine.GetContactList());
}

}  // namespace vastren
