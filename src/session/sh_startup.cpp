#include "session/sh_startup.h"

#include "config/debug_log.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "engine/events.h"
#include "platform/memory.h"
#include "protocol/family01.h"
#include "protocol/family02.h"
#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family09.h"
#include "protocol/flap.h"
#include "session/startup_requests.h"
#include "session/wire_names.h"

namespace vastren {

namespace {

uint16_t StatusForServer(int32_t desired) {
    return desired == kStatusOffline ? uint16_t{0x0100} : static_cast<uint16_t>(desired);
}

}  // namespace

void SHStartup::Handle(t_ptr<Event> event) {
    switch (event->type()) {
        case EventProtocolNegotiationComplete::kType:
            Begin();
            break;
        case EventInputFLAPBOS::kType:
            if (started_) {
                break;
            }
            if (const auto& frame = event->As<EventInputFLAP>().frame();
                frame && frame->channel() == kChannelSnac) {
                Collect(*frame);
            }
            break;
        case EventLoginConnectionFailed::kType:
        case EventBOSConnectionFailed::kType:
        case EventDisconnectedBOS::kType:
            // A lost BOS connection ends it also on our own close: a handler left behind
            // would run the bursts again at the next login, next to that login's own
            // start-up handler.
            Leave();
            break;
        case EventDisconnectedLogin::kType:
            // Our own close of the login connection may be reported only after the BOS
            // connection has got this far; it ends nothing while that connection lives.
            if (!event->As<EventDisconnected>().wasClosedLocally() || engine()->NoConnections()) {
                Leave();
            }
            break;
        default:
            break;
    }
}

void SHStartup::Begin() {
    selfInfoReceived_ = false;
    serverListComplete_ = false;
    started_ = false;
    pendingServerList_.clear();
    pendingItems_ = 0;
    pendingBytes_ = 0;
    Send(make_t<SNAC_01_0E_CLI_REQ_SELFINFO>());
    Send(make_t<SNAC_13_02_CLI_SSI_RIGHTS_REQUEST>());
    Send(make_t<SNAC_13_05_CLI_SSI_CHECKOUT>());
    Send(make_t<SNAC_02_02_CLI_LOCATION_RIGHTS_REQ>());
    Send(make_t<SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ>());
    Send(make_t<SNAC_04_04_CLI_ICBM_PARAM_REQ>());
    Send(make_t<SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ>());
}

void SHStartup::Collect(const FLAP& frame) {
    if (FindSNAC(frame, SNAC_01_0F_SRV_ONLINExINFO::kIndex)) {
        selfInfoReceived_ = true;
    }
    if (const auto* part = PeekSNACAs<SNAC_13_06_SRV_SSI_REPLY>(frame)) {
        if (const t_ptr<SSIRecordBatch>& records = part->records()) {
            pendingItems_ += records->size();
            for (const t_ptr<SSIRecord>& record : *records) {
                if (record->itemType != kSsiTypeContact || AcceptWireName(record->name, "13/06")) {
                    pendingServerList_.push_back(record);
                }
            }
        }
        pendingBytes_ += static_cast<size_t>(part->body()->length());
        if (pendingItems_ > limits_.items) {
            FailStartUp("the server list passed " + std::to_string(limits_.items) + " items");
            return;
        }
        if (pendingBytes_ > limits_.bytes) {
            FailStartUp("the server list passed " + std::to_string(limits_.bytes) + " bytes");
            return;
        }
        if ((part->flags() & kSnacFlagMoreReplies) == 0) {
            CompleteList();
        }
    }
    if (selfInfoReceived_ && serverListComplete_ && !started_) {
        SendFinalBurst();
        Leave();
    }
}

void SHStartup::CompleteList() {
    serverListComplete_ = true;
    if (const t_ptr<ContactList> list = ContactListOf(*engine())) {
        list->ApplyServerList(pendingServerList_);
    }
    pendingServerList_.clear();
    // The records, their frames and the cache text are gone now; what they took is free
    // but resident among the contacts that stay.
    ReturnFreeMemory();
}

void SHStartup::FailStartUp(const std::string& reason) {
    WriteDebugLog("start-up failed: " + reason + "; connection closed");
    pendingServerList_.clear();
    engine()->CloseBOS();
    engine()->CloseLogin();
    engine()->Post(make_t<EventBOSConnectionFailed>());
    Leave();
}

void SHStartup::SendFinalBurst() {
    const t_ptr<ContactList> list = ContactListOf(*engine());
    const std::u16string ownUin = list && list->OwnUin() ? *list->OwnUin() : std::u16string();
    const int32_t desired = engine()->GetDesiredStatus();
    Send(make_t<SNAC_13_07_CLI_SSI_ACTIVATE>());
    Send(make_t<SNAC_02_04_CLI_SET_LOCATION_INFO>());
    Send(make_t<SNAC_04_02_CLI_SET_ICBM_PARAMS>(1, 0x0B));
    Send(make_t<SNAC_04_02_CLI_SET_ICBM_PARAMS>(2, 3));
    Send(make_t<SNAC_04_02_CLI_SET_ICBM_PARAMS>(4, 3));
    Send(make_t<SNAC_01_1E_CLI_SET_STATUS>(StatusForServer(desired)));
    Send(make_t<SNAC_01_11_CLI_SET_IDLE_TIME>());
    Send(make_t<SNAC_01_02_CLI_READY>());
    // Servers answer family 0x15 only to a session that has said it is ready; asked
    // earlier, the offline messages would stay on the server.
    Send(MakeOfflineMessagesRequest(ownUin));
    Send(MakeOwnDetailsRequest(ownUin));
    engine()->Post(make_t<EventOnline>());
    engine()->Post(make_t<EventUserChangedDesiredStatus>(desired));
    started_ = true;
}

void SHStartup::Send(t_ptr<SNAC> snac) {
    engine()->Post(make_t<EventOutputFLAPBOS>(make_t<FLAP_GENERAL>(std::move(snac))));
}

void SHStartup::Leave() {
    engine()->RemoveHandler(this);
}

}  // namespace vastren
