#include "session/session_wiring.h"

namespace vastren {

void AddSessionHandlers(ClientCoreOptions& options, SessionOptions session) {
    options.contactListHandler = InternalContactListHandlerFactory(session.onlineHandler);
    const IClock* clock = session.clock ? session.clock : &SystemClock::instance();
    const RetryPacing pacing = session.pacing;
    options.chainHandlers = [clock, pacing,
                             makeTimer = std::move(session.makeRetryTimer)](IEngine& engine) {
        std::vector<std::unique_ptr<SequenceHandler>> handlers;
        handlers.push_back(std::make_unique<SHConnector>(
            &engine, pacing, makeTimer ? makeTimer() : MakeRetryTimer(*clock)));
        return handlers;
    };
}

}  // namespace vastren
