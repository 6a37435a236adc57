// The contact list's own handler: brings the online handler into the chain when the
// session goes online and takes it out when it ends, keeping the engine's online bit in
// step, and makes the list reread its cached settings when the configuration changes.
#pragma once

#include <functional>
#include <memory>

#include "contacts/contact_list.h"

namespace vastren {

// Builds the handler that serves the list while online. An empty factory builds none, and
// only the online bit is kept.
using OnlineHandlerFactory =
    std::function<std::unique_ptr<SequenceHandler>(IChainHost* engine, ContactList* list)>;

class SHInternalContactListHandler : public ContactListHandler {
public:
    SHInternalContactListHandler(IChainHost* engine, ContactList* list,
                                 OnlineHandlerFactory makeOnlineHandler = {});

    void Handle(t_ptr<Event> event) override;
    void LeaveOnline() override;

    bool online() const { return online_; }
    SequenceHandler* onlineHandler() const { return onlineHandler_; }

private:
    void EnterOnline();

    ContactList* const list_;  // owns this handler; not counted
    const OnlineHandlerFactory makeOnlineHandler_;
    SequenceHandler* onlineHandler_ = nullptr;  // owned by the engine once appended
    bool online_ = false;
};

// The factory a contact list is given so that it appends this handler.
ContactListHandlerFactory InternalContactListHandlerFactory(OnlineHandlerFactory makeOnline = {});

}  // namespace vastren
