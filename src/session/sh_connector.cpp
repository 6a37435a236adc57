#include "session/sh_connector.h"

#include <algorithm>

#include "config/config.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "engine/events.h"
#include "network/bearer.h"
#include "platform/clock.h"
#include "platform/timer_thread.h"
#include "protocol/family01.h"
#include "protocol/flap.h"
#include "protocol/tlv.h"
#include "session/sh_login.h"

namespace vastren {

namespace {

constexpr char16_t kServerDisconnectNotice[] = u"You have been disconnected by ICQ server";
constexpr char16_t kSignedOnElsewhereNotice[] =
    u"Signed off: this UIN was signed on elsewhere. Choose a status to sign on here again";
constexpr uint16_t kSignOffReasonTlv = 0x0009;
constexpr uint16_t kReasonSignedOnElsewhere = 0x0001;

// The bare sign-off (no payload at all) and reason 0x0001 both say that another login of
// the same UIN took over; trying again would push that one out in turn.
bool SignedOnElsewhere(const FLAP& frame) {
    if (!frame.items() || frame.items()->empty()) {
        return true;
    }
    const t_ptr<TLV> reason = FindTLV(frame, kSignOffReasonTlv);
    if (!reason) {
        return false;
    }
    const std::span<const uint8_t> value = reason->valueBytes();
    return value.size() == 2 && ((value[0] << 8) | value[1]) == kReasonSignedOnElsewhere;
}

class TimerThreadRetryTimer : public IRetryTimer {
public:
    explicit TimerThreadRetryTimer(const IClock& clock) : thread_(clock) {}
    void Schedule(uint32_t delayMs, std::function<void()> job) override {
        thread_.Schedule(delayMs, std::move(job));
    }

private:
    TimerThread thread_;
};

}  // namespace

std::unique_ptr<IRetryTimer> MakeRetryTimer(const IClock& clock) {
    return std::make_unique<TimerThreadRetryTimer>(clock);
}

SHConnector::SHConnector(IEngine* engine, RetryPacing pacing, std::unique_ptr<IRetryTimer> timer,
                         const IClock* clock)
    : EngineHandler(engine),
      pacing_(pacing),
      clock_(clock ? *clock : SystemClock::instance()),
      retryDelayMs_(pacing.firstDelayMs),
      timer_(timer ? std::move(timer) : MakeRetryTimer(SystemClock::instance())) {}

SHConnector::~SHConnector() {
    CancelWakeUp();
    StopAnswerWatch();
    timer_.reset();
}

void SHConnector::Handle(t_ptr<Event> event) {
    switch (event->type()) {
        case EventUserChangedDesiredStatus::kType:
            OnUserChangedStatus(event->As<EventUserChangedDesiredStatus>().status());
            break;
        case EventNeedConnect::kType:
            OnNeedConnect();
            break;
        case EventDisconnect::kType:
            OnDisconnect();
            break;
        case EventNetworkConnected::kType:
            if (engine()->BearerLastStatus() == kBearerStatusConnected &&
                engine()->GetDesiredStatus() != kStatusOffline) {
                engine()->Post(make_t<EventBeginLogin>());
            }
            break;
        case EventNetworkDisconnected::kType:
            Offline();
            engine()->CloseLogin();
            engine()->CloseBOS();
            RetryIfWanted();
            break;
        case EventBeginLogin::kType:
            OnBeginLogin();
            break;
        case EventDisconnectedLogin::kType:
            Offline();
            if (engine()->GetDesiredStatus() != kStatusOffline && !engine()->NoConnections()) {
                // The move to the BOS server is under way: not a failure, only a wait.
                WakeAfter(pacing_.pollMs);
            } else {
                RetryIfWanted();
            }
            break;
        case EventDisconnectedBOS::kType:
            Offline();
            if (!event->As<EventDisconnected>().wasClosedLocally()) {
                RetryIfWanted();
            }
            break;
        case EventLoginConnectionFailed::kType:
        case EventBOSConnectionFailed::kType:
            Offline();
            RetryIfWanted();
            break;
        case EventConnectedLogin::kType:
        case EventConnectedBOS::kType:
        case EventInputFLAPLogin::kType:
            NoteAnswer();
            break;
        case EventInputFLAPBOS::kType:
            NoteAnswer();
            if (const auto& frame = event->As<EventInputFLAP>().frame()) {
                OnBOSFrame(*frame);
            }
            break;
        case EventAnswerOverdue::kType:
            OnAnswerOverdue();
            break;
        case EventOnline::kType:
            CancelWakeUp();
            StopAnswerWatch();
            onlineSince_ = clock_.tickCount();
            pacedThisRound_ = false;
            break;
        case EventAccountChanged::kType:
            OnAccountChanged();
            break;
        default:
            break;
    }
}

void SHConnector::OnUserChangedStatus(int32_t status) {
    if (status == engine()->GetDesiredStatus()) {
        return;
    }
    engine()->SetDesiredStatus(status);
    // The user's choice is acted on at once and starts the pacing afresh.
    CancelWakeUp();
    RestartPacing();
    if (status == kStatusOffline) {
        engine()->Post(make_t<EventDisconnect>());
    } else {
        engine()->Post(make_t<EventNeedConnect>());
    }
}

void SHConnector::OnDisconnect() {
    CancelWakeUp();
    StopAnswerWatch();
    engine()->ReleaseBearer();
    // The bearer's report of the release closes the session; without a held request
    // none comes, and Offline must still end it.
    if (!engine()->NoConnections()) {
        Offline();
        engine()->CloseBOS();
        engine()->CloseLogin();
    }
}

void SHConnector::OnNeedConnect() {
    const CriticalSectionLock lock = engine()->Lock();
    CancelWakeUp();
    pacedThisRound_ = false;  // whatever fails from here on is a new attempt
    const uint32_t state = engine()->GetState();
    if ((state & kStateOnline) != 0) {
        return;
    }
    const bool wanted = engine()->GetDesiredStatus() != kStatusOffline;
    if ((state & kStateBearerMask) != kBearerConnected) {
        if (wanted) {
            engine()->EstablishBearer();
        }
        return;
    }
    if (!engine()->NoConnections()) {
        // Repeats whatever the desired status, until online or both connections are gone.
        WakeAfter(pacing_.pollMs);
    } else if (wanted) {
        engine()->Post(make_t<EventBeginLogin>());
    }
}

void SHConnector::OnBeginLogin() {
    // Two wake-ups may both have found no connection; one login at a time.
    if (!engine()->NoConnections()) {
        return;
    }
    // A connection let go before may not have reported its end yet; that report must
    // reach the chain ahead of the new login handler, or it would end the new login.
    if (engine()->AwaitReleasedConnections()) {
        engine()->Post(make_t<EventBeginLogin>());
        return;
    }
    if (engine()->StartLogin()) {
        engine()->AdoptHandler(std::make_unique<SHLogin>(engine()));
        WatchForAnswers();
    }
}

void SHConnector::OnBOSFrame(const FLAP& frame) {
    if (frame.channel() == kChannelSnac) {
        if (const auto* info = PeekSNACAs<SNAC_01_0F_SRV_ONLINExINFO>(frame)) {
            engine()->Post(make_t<EventStatusOnServer>(info->status()));
        }
    } else if (frame.channel() == kChannelSignOff) {
        OnServerSignOff(SignedOnElsewhere(frame));
    }
}

void SHConnector::OnServerSignOff(bool signedOnElsewhere) {
    CancelWakeUp();
    StopAnswerWatch();
    Offline();
    if (signedOnElsewhere) {
        engine()->SetDesiredStatus(kStatusOffline);
    }
    engine()->CloseBOS();
    engine()->CloseLogin();
    if (const t_ptr<ContactList> list = ContactListOf(*engine())) {
        list->SetNotice(make_s<std::u16string>(signedOnElsewhere ? kSignedOnElsewhereNotice
                                                                 : kServerDisconnectNotice));
    }
    // Our own close reports no loss, so any other sign-off is retried from here.
    RetryIfWanted();
}

void SHConnector::OnAccountChanged() {
    const s_ptr<std::u16string> configured = make_t<Config>()->getUIN();
    const t_ptr<ContactList> list = ContactListOf(*engine());
    const std::u16string current = list && list->OwnUin() ? *list->OwnUin() : std::u16string();
    if ((configured ? *configured : std::u16string()) == current) {
        return;
    }
    engine()->CloseBOS();
    engine()->CloseLogin();
    engine()->RecreateContactList();
    engine()->Post(make_t<EventContactListUpdated>());
    RestartPacing();
    engine()->ReleaseBearer();
}

void SHConnector::Offline() {
    EndOnlineSpell();
    engine()->Post(make_t<EventOffline>());
}

void SHConnector::EndOnlineSpell() {
    if (!onlineSince_) {
        return;
    }
    if (clock_.tickCount() - *onlineSince_ >= pacing_.stableOnlineMs) {
        RestartPacing();
    }
    onlineSince_.reset();
}

void SHConnector::RetryIfWanted() {
    if (engine()->GetDesiredStatus() == kStatusOffline) {
        return;
    }
    // Waiting first keeps a refusing server from turning retries into a busy loop. One
    // failed attempt often ends in two reports (a connection failure and the close of the
    // other connection); they share one step of the pacing.
    if (!pacedThisRound_) {
        pacedThisRound_ = true;
        roundDelayMs_ = retryDelayMs_;
        retryDelayMs_ = std::min(retryDelayMs_ * 2, pacing_.maxDelayMs);
    }
    WakeAfter(roundDelayMs_);
    engine()->Post(make_t<EventRetryScheduled>(roundDelayMs_));
}

void SHConnector::RestartPacing() {
    retryDelayMs_ = pacing_.firstDelayMs;
    pacedThisRound_ = false;
}

void SHConnector::WakeAfter(uint32_t delayMs) {
    PostWhileCurrent(generation_, delayMs, make_t<EventNeedConnect>());
}

void SHConnector::PostWhileCurrent(std::atomic<uint64_t>& generation, uint32_t delayMs,
                                   t_ptr<Event> event) {
    const uint64_t mine = ++generation;
    timer_->Schedule(delayMs, [this, &generation, mine, event = std::move(event)] {
        if (generation.load() == mine) {
            engine()->Post(event);
        }
    });
}

void SHConnector::CancelWakeUp() {
    ++generation_;
}

void SHConnector::WatchForAnswers() {
    watchingAnswers_ = true;
    lastAnswerTick_ = clock_.tickCount();
    ArmAnswerWatch(pacing_.answerTimeoutMs);
}

void SHConnector::NoteAnswer() {
    if (watchingAnswers_) {
        lastAnswerTick_ = clock_.tickCount();
    }
}

void SHConnector::StopAnswerWatch() {
    watchingAnswers_ = false;
    ++watchGeneration_;
}

void SHConnector::ArmAnswerWatch(uint32_t delayMs) {
    PostWhileCurrent(watchGeneration_, delayMs, make_t<EventAnswerOverdue>());
}

void SHConnector::OnAnswerOverdue() {
    if (!watchingAnswers_) {
        return;
    }
    if (engine()->NoConnections()) {
        // That attempt has already ended on its own.
        StopAnswerWatch();
        return;
    }
    const uint32_t silent = clock_.tickCount() - lastAnswerTick_;
    if (silent < pacing_.answerTimeoutMs) {
        ArmAnswerWatch(pacing_.answerTimeoutMs - silent);
        return;
    }
    // A server that took the connection and then says nothing: a failed attempt.
    StopAnswerWatch();
    Offline();
    engine()->CloseBOS();
    engine()->CloseLogin();
    RetryIfWanted();
}

}  // namespace vastren
