// Puts the session into an engine: the factory of the contact list with its own handler
// (which brings in the online handler), the connector, which starts everything else,
// and the configured login server unless one is given.
#pragma once

#include <memory>

#include "contacts/notifier.h"
#include "engine/client_core.h"
#include "session/sh_connector.h"
#include "session/sh_internal_contact_list_handler.h"

namespace vastren {

struct SessionOptions {
    RetryPacing pacing;
    const IClock* clock = nullptr;  // the connector's timers and times; empty: the system clock
    // The handler that serves the list while online; empty: the online contact list handler.
    OnlineHandlerFactory onlineHandler;
    // Replaces the connector's retry timer altogether (tests fire it by hand).
    std::function<std::unique_ptr<IRetryTimer>()> makeRetryTimer;
    // Announces new messages of every list the engine makes; null: none.
    std::shared_ptr<INotifier> notifier;
};

void AddSessionHandlers(ClientCoreOptions& options, SessionOptions session = {});

}  // namespace vastren
