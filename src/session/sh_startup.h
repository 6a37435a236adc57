// Takes the BOS connection from the end of the rate negotiation to the online state:
// asks for the own information and the server-stored list, applies the list, then
// sends settings and status and announces EventOnline.
#pragma once

#include <cstddef>
#include <string>

#include "engine/sequence_handler.h"
#include "protocol/family13.h"

namespace vastren {

class FLAP;
class SNAC;

// What the parts of one server-stored list may hold together: far above any real list
// (and above a list of 100,000 contacts with its groups), low enough that a server
// sending "more to come" for ever cannot exhaust memory.
struct ServerListLimits {
    size_t items = 200'000;
    size_t bytes = size_t{32} << 20;  // of the parts' bodies
};

class SHStartup : public EngineHandler<IEngine> {
public:
    explicit SHStartup(IEngine* engine, ServerListLimits limits = {})
        : EngineHandler(engine), limits_(limits) {}

    void Handle(t_ptr<Event> event) override;

private:
    void Begin();
    void Collect(const FLAP& frame);
    void CompleteList();
    // Ends the attempt as a failed connection, so the connector retries at its pace.
    void FailStartUp(const std::string& reason);
    void SendFinalBurst();
    void Send(t_ptr<SNAC> snac);
    void Leave();

    bool selfInfoReceived_ = false;
    bool serverListComplete_ = false;
    bool started_ = false;
    const ServerListLimits limits_;
    SSIRecordList pendingServerList_;
    size_t pendingItems_ = 0;
    size_t pendingBytes_ = 0;
};

}  // namespace vastren
