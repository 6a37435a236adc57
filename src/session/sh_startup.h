// Takes the BOS connection from the end of the rate negotiation to the online state:
// asks for the own information and the server-stored list, applies the list, then
// sends settings and status and announces EventOnline.
#pragma once

#include "engine/sequence_handler.h"
#include "protocol/family13.h"

namespace vastren {

class FLAP;
class SNAC;
class SHStartup : public SequenceHandler {
public:
    using SequenceHandler::SequenceHandler;

    void Handle(t_ptr<Event> event) override;

private:
    void Begin();
    void Collect(const FLAP& frame);
    void CompleteList();
    void SendFinalBurst();
    void Send(t_ptr<SNAC> snac);
    void Leave();

    bool selfInfoReceived_ = false;
    bool serverListComplete_ = false;
    bool started_ = false;
    SSIRecordList pendingServerList_;
};

}  // namespace vastren
