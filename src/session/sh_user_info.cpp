/*
 * Requests one user's details and converts the answers into events for display. RequestInformation
 * and Handle share only the stored request id: the first replaces it, the second drops information
 * replies that carry a different one. Matching replies go through DetailEvent, which picks the
 * conversion by the reply's class.
 */
#include "session/sh_user_info.h"

#include "engine/events.h"
#include "platform/random.h"
#include "protocol/family15.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

// Copies the text, so the event does not depend on the reply staying alive. An empty field becomes
// a pointer to an empty string, not null.
WideText Wide(const std::u16string& text) {
    return make_s<std::u16string>(text);
}

t_ptr<Event> BasicEvent(const SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO& reply) {
    const BasicInfoReply& in = reply.info();
    BasicUserInfo out;
    out.nick = Wide(in.nick);
    out.firstName = Wide(in.firstName);
    out.lastName = Wide(in.lastName);
    out.email = Wide(in.email);
    out.city = Wide(in.city);
    out.state = Wide(in.state);
    out.phone = Wide(in.phone);
    out.fax = Wide(in.fax);
    out.streetAddress = Wide(in.street);
    out.cellularPhone = Wide(in.cellular);
    out.authorization = in.authorization;
    // The event is made even when ok is false, so a failed lookup is reported too.
    return make_t<EventBasicInfoReceived>(in.ok, std::move(out));
}

t_ptr<Event> MoreEvent(const SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO& reply) {
    const MoreInfoReply& in = reply.info();
    MoreUserInfo out;
    out.age = in.age;
    // Unlike the other texts, a missing gender is passed as null, so receivers must test it before
    // use.
    out.gender = in.genderText.empty() ? nullptr : Wide(in.genderText);
    out.homepage = Wide(in.homepage);
    out.birthYear = in.birthYear;
    out.birthMonth = in.birthMonth;
    out.birthDay = in.birthDay;
    return make_t<EventMoreInfoReceived>(in.ok, std::move(out));
}

t_ptr<Event> NotesEvent(const SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO& reply) {
    const NotesInfoReply& in = reply.info();
    return make_t<EventNotesInfoReceived>(in.ok, Wide(in.notes));
}

// The event of a detail reply the window shows; nothing for the other subtypes.
t_ptr<Event> DetailEvent(const SNAC_15_03_SRV_META_REPLY& reply) {
    if (const auto* basic =
            dynamic_cast<const SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO*>(&reply)) {
        return BasicEvent(*basic);
    }
    if (const auto* more =
            dynamic_cast<const SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO*>(&reply)) {
        return MoreEvent(*more);
    }
    if (const auto* notes =
            dynamic_cast<const SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO*>(&reply)) {
        return NotesEvent(*notes);
    }
    return nullptr;
}

}  // namespace

uint32_t MakeInfoRequestId() {
    // Two statements fix the order of the calls, which a single expression would leave open.
    const auto first = static_cast<uint32_t>(Rand());
    const auto second = static_cast<uint32_t>(Rand());
    // With first 2 and second 5 the id is 5 + 131072 = 131077. The unsigned arithmetic wraps on
    // overflow.
    return second + first * 65536U;
}

SHUserInfo::SHUserInfo(IChainHost* engine) : EngineHandler(engine) {}

bool SHUserInfo::RequestInformation(const std::u16string& ownUin, const std::u16string& targetUin) {
    if ((engine()->GetState() & kStateOnline) == 0 || targetUin.empty()) {
        return false;
    }
    const uint32_t id = MakeInfoRequestId();
    // Stored before the request is posted, so a quick reply on the worker thread already finds it.
    // A later request replaces it, and replies to the earlier one are then ignored.
    requestId_.store(id);
    engine()->Post(make_t<EventOutputFLAPBOS>(make_t<FLAP_GENERAL>(
        make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(id, ownUin, targetUin))));
    return true;
}

void SHUserInfo::Handle(t_ptr<Event> event) {
    if (!event || event->type() != EventInputFLAPBOS::kType) {
        return;
    }
    const t_ptr<FLAP>& frame = event->As<EventInputFLAPBOS>().frame();
    if (!frame || frame->channel() != kChannelSnac) {
        return;
    }
    if (const auto* error = PeekSNACAs<SNAC_15_01_SRV_ICQEXT_ERROR>(*frame)) {
        engine()->Post(make_t<EventICQErrorReceived>(error->family(), error->subtype(),
                                                     Wide(error->errorText())));
        return;
    }
    const auto* reply = PeekSNACAs<SNAC_15_03_SRV_META_REPLY>(*frame);
    // The id is kept after a match, because basic, more and notes details arrive as separate
    // replies to one request.
    if (!reply || reply->replyType() != kMetaReplyInfo || reply->requestId() != requestId_.load()) {
        return;
    }
    // Null means a subtype without an event, and such a reply is dropped even though its id
    // matched.
    if (t_ptr<Event> detail = DetailEvent(*reply)) {
        engine()->Post(std::move(detail));
    }
}

}  // namespace vastren
