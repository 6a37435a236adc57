// Base of every protocol handler in the engine's chain.
#pragma once

#include <string>

#include "engine/engine.h"
#include "engine/events.h"

namespace vastren {

class SequenceHandler {
public:
    SequenceHandler() = default;
    SequenceHandler(const SequenceHandler&) = delete;
    SequenceHandler& operator=(const SequenceHandler&) = delete;
    virtual ~SequenceHandler() = default;

    // Called on the worker thread for every chain event while in the chain. Must not
    // throw.
    virtual void Handle(t_ptr<Event> event) = 0;
    // Diagnostic only.
    virtual std::string Name() const { return {}; }
};

// A handler that reaches the engine through one of its faces (engine.h), the narrowest
// that serves it, so that a test drives it with a fake of that face alone.
template <typename Face>
class EngineHandler : public SequenceHandler {
public:
    explicit EngineHandler(Face* engine) : engine_(engine) {}

protected:
    Face* engine() const { return engine_; }

private:
    Face* const engine_;
};

}  // namespace vastren
