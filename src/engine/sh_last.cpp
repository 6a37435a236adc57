#include "engine/sequence_handler.h"

#include "protocol/flap.h"

namespace vastren {

void SHLast::Handle(t_ptr<Event> event) {
    switch (event->type()) {
        case EventOutputFLAPLogin::kType:
            engine()->SendLogin(static_cast<const EventOutputFLAP&>(*event).frame());
            break;
        case EventOutputFLAPBOS::kType:
            engine()->SendBOS(static_cast<const EventOutputFLAP&>(*event).frame());
            break;
        default:
            break;
    }
}

}  // namespace vastren
