// The last handler of the engine's chain: it queues output frames on their connection.
#pragma once

#include "engine/engine.h"
#include "engine/events.h"
#include "engine/sequence_handler.h"

namespace vastren {

class SHLast : public EngineHandler<IConnections> {
public:
    using EngineHandler::EngineHandler;
    void Handle(t_ptr<Event> event) override;
};

}  // namespace vastren
