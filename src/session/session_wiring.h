// Puts the session handlers into an engine: the contact list's own handler (which
// brings in the online handler) and the connector, which starts everything else.
#pragma once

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
};

void AddSessionHandlers(ClientCoreOptions& options, SessionOptions session = {});

}  // namespace vastren
