// Base of every protocol handler in the engine's chain, and SHLast, which queues output
// frames on their connection.
#pragma once

#include <string>

#include "engine/engine.h"
#include "engine/events.h"

namespace vastren {

class SequenceHandler {
public:
    explicit SequenceHandler(IEngine* engine) : engine_(engine) {}
    SequenceHandler(const SequenceHandler&) = delete;
    SequenceHandler& operator=(const SequenceHandler&) = delete;
    virtual ~SequenceHandler() = default;

    // Called on the worker thread for every chain event while in the chain. Must not
    // throw.
    virtual void Handle(t_ptr<Event> event) = 0;
    // Diagnostic only.
    virtual std::string Name() const { return {}; }

protected:
    IEngine* engine() const { return engine_; }

private:
    IEngine* const engine_;
};

class SHLast : public SequenceHandler {
public:
    using SequenceHandler::SequenceHandler;
    void Handle(t_ptr<Event> event) override;
};

}  // namespace vastren
