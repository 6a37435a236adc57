/*
 * Sends each output frame to the connection its event type names, login or BOS; both kinds are
 * read through EventOutputFLAP, and other events are ignored.
 */
#include "engine/sh_last.h"

#include "protocol/flap.h"

namespace vastren {

void SHLast::Handle(t_ptr<Event> event) {
    switch (event->type()) {
        case EventOutputFLAPLogin::kType:
            engine()->SendLogin(event->As<EventOutputFLAP>().frame());
            break;
        case EventOutputFLAPBOS::kType:
            engine()->SendBOS(event->As<EventOutputFLAP>().frame());
            break;
        default:
            break;
    }
}

}  // namespace vastren
