/*
 * Keeps three things in step under the engine's lock: the engine's online bit, the online_ flag
 * and the online handler's place in the chain. Going online sets them and a lost session undoes
 * them, after which the list marks its contacts offline and drops its pending edits.
 */
#include "session/sh_internal_contact_list_handler.h"

#include "engine/events.h"

namespace vastren {

SHInternalContactListHandler::SHInternalContactListHandler(IChainHost* engine, ContactList* list,
                                                           OnlineHandlerFactory makeOnlineHandler)
    : ContactListHandler(engine), list_(list), makeOnlineHandler_(std::move(makeOnlineHandler)) {}

void SHInternalContactListHandler::Handle(t_ptr<Event> event) {
    switch (event->type()) {
        case EventOnline::kType:
            EnterOnline();
            break;
        case EventDisconnectedBOS::kType:
        case EventOffline::kType:
            LeaveOnline();
            break;
        case EventConfigChanged::kType:
            if (list_) {
                list_->InvalidateSettings();
            }
            engine()->Post(make_t<EventContactListUpdated>());
            break;
        default:
            break;
    }
}

void SHInternalContactListHandler::EnterOnline() {
    const CriticalSectionLock lock = engine()->Lock();
    // Set ahead of the repeat check, so a repeated EventOnline still renews the engine's bit.
    engine()->SetOnline(true);
    if (online_) {
        return;  // a repeated EventOnline must not add a second online handler
    }
    online_ = true;
    if (makeOnlineHandler_) {
        std::unique_ptr<SequenceHandler> handler = makeOnlineHandler_(engine(), list_);
        // Taken before the move empties the unique_ptr; LeaveOnline needs it to name the handler
        // to remove.
        onlineHandler_ = handler.get();
        if (handler) {
            engine()->AdoptHandler(std::move(handler));
        }
    }
}

void SHInternalContactListHandler::LeaveOnline() {
    {
        const CriticalSectionLock lock = engine()->Lock();
        // One loss can bring both EventDisconnectedBOS and EventOffline; the second stops here and
        // leaves the list alone.
        if (!online_) {
            return;
        }
        if (onlineHandler_) {
            engine()->RemoveHandler(onlineHandler_);
            onlineHandler_ = nullptr;
        }
        online_ = false;
        engine()->SetOnline(false);
    }
    // The list takes its own lock, which comes before the engine's.
    if (list_) {
        list_->AllOffline();
        list_->ForgetPendingEdits();
    }
}

ContactListHandlerFactory InternalContactListHandlerFactory(OnlineHandlerFactory makeOnline) {
    return [makeOnline = std::move(makeOnline)](IChainHost* engine, ContactList* list) {
        // Copies makeOnline instead of moving it, so the factory can be called again.
        return std::make_unique<SHInternalContactListHandler>(engine, list, makeOnline);
    };
}

}  // namespace vastren
