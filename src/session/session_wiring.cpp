/*
 * Fills the engine options with factories, so the contact list and the connector are built when
 * the engine calls them, not here. The parts of the session are moved or copied into those
 * factories, because the session itself ends with this call.
 */
#include "session/session_wiring.h"

#include "contacts/contact_list_factory.h"
#include "session/login_server.h"
#include "session/sh_online_contact_list_handler.h"

namespace vastren {

void AddSessionHandlers(ClientCoreOptions& options, SessionOptions session) {
    // The online handler serves the list while online unless a test brings its own.
    OnlineHandlerFactory online = session.onlineHandler
                                      ? std::move(session.onlineHandler)
                                      : OnlineHandlerFactory(MakeOnlineContactListHandler);
    options.contactList = ContactListFactory(InternalContactListHandlerFactory(std::move(online)),
                                             std::move(session.notifier));
    // Stores the function, not its result, so the settings are read when the engine asks.
    if (!options.loginServer) {
        options.loginServer = ConfiguredLoginServer;
    }
    const IClock* clock = session.clock ? session.clock : &SystemClock::instance();
    const RetryPacing pacing = session.pacing;
    // The clock is captured as a bare pointer, so one given by the caller must outlive the
    // connector.
    options.chainHandlers = [clock, pacing,
                             makeTimer = std::move(session.makeRetryTimer)](IEngine& engine) {
        std::vector<std::unique_ptr<SequenceHandler>> handlers;
        handlers.push_back(std::make_unique<SHConnector>(
            &engine, pacing, makeTimer ? makeTimer() : MakeRetryTimer(*clock), clock));
        return handlers;
    };
}

}  // namespace vastren
