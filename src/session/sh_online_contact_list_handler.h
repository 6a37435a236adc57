// Keeps the contact model in step with the server while the session is online: presence,
// messages and their acknowledgements, typing, authorization, offline messages, the
// server's answers to list edits and the list changes of other sessions, and the
// privacy setting that goes with a status change.
#pragma once

#include <memory>

#include "contacts/contact_list.h"
#include "engine/sequence_handler.h"

namespace vastren {

class FLAP;

class SHOnlineContactListHandler : public EngineHandler<IEventPoster> {
public:
    // The list outlives the handler: the list's own handler takes it out first.
    SHOnlineContactListHandler(IEventPoster* engine, ContactList* list);

    void Handle(t_ptr<Event> event) override;

private:
    void ChangeStatus(int32_t status);
    void Dispatch(const FLAP& frame);
    bool HandlePresence(const FLAP& frame);
    bool HandleMessages(const FLAP& frame);
    bool HandleAuthorization(const FLAP& frame);
    // Answers to the user's edits and the edits of other sessions.
    bool HandleListChanges(const FLAP& frame);
    bool HandleMetaReply(const FLAP& frame);
    void Send(t_ptr<SNAC> snac) const;

    ContactList* const list_;
};

// Builds the online handler for the list's own handler.
std::unique_ptr<SequenceHandler> MakeOnlineContactListHandler(IChainHost* engine,
                                                              ContactList* list);

}  // namespace vastren
