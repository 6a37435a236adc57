/*
 * Drives a connector through hand-fed events and checks what it does to a fake engine: events
 * posted, connections closed, bearer requests and waits scheduled. Posted events pile up in
 * engine.posted and are not delivered, so a test that needs the follow-up passes that event to
 * Handle itself. Time has two independent halves: clock.advance moves the clock without running a
 * job, and RunJobs runs the stored jobs without looking at their delays. Tests of overdue answers
 * therefore advance the clock first, then run the jobs, then hand the posted watches back.
 */
#include "session/sh_connector.h"

#include <gtest/gtest.h>

#include "session/sh_login.h"
#include "session_fixture.h"

namespace vastren::testing {
namespace {

// Keeps the scheduled jobs for the test to run.
class ManualRetryTimer : public IRetryTimer {
public:
    // The delay is recorded for the test to compare and is not enforced; run may be called at any
    // clock time.
    struct Job {
        uint32_t delayMs;
        std::function<void()> run;
    };
    // The connector takes ownership of the timer, so the jobs go to a vector outside it that the
    // fixture can still read. That vector has to outlive the timer.
    explicit ManualRetryTimer(std::vector<Job>* jobs) : jobs_(jobs) {}
    void Schedule(uint32_t delayMs, std::function<void()> job) override {
        jobs_->push_back({delayMs, std::move(job)});
    }

private:
    std::vector<Job>* jobs_;
};

class SHConnectorTest : public ::testing::Test {
protected:
    // The connector is built before the account is saved and the contact list exists, because the
    // body runs after the member initialisers. Tests send events only once both are in place.
    SHConnectorTest() : connector(&engine, {}, std::make_unique<ManualRetryTimer>(&jobs), &clock) {
        home.SetAccount(u"123", u"pw");
        ContactListOptions options;
        options.directory = home.directory();
        engine.contactList = ContactList::Create(&engine, make_s<std::u16string>(u"123"), options);
        // Drops anything posted while the list was being created, so that tests can compare the
        // whole of engine.posted.
        engine.posted.clear();
    }

    void Handle(t_ptr<Event> event) { connector.Handle(std::move(event)); }
    void Want(int32_t status) { engine.desiredStatus = status; }
    void BearerUp() { engine.SetBearerState(kBearerConnected); }
    std::vector<uint32_t> Delays() const {
        std::vector<uint32_t> delays;
        for (const auto& job : jobs) {
            delays.push_back(job.delayMs);
        }
        return delays;
    }
    // Runs the jobs scheduled so far, as the timer would when they fall due.
    void RunJobs() {
        // A job may schedule another one, which would grow the vector during the loop. Moving the
        // due jobs out first leaves new ones in jobs for the next call, where Delays shows them.
        auto due = std::move(jobs);
        jobs.clear();
        for (auto& job : due) {
            job.run();
        }
    }

    // Hands the posted answer watches back to the connector, as the engine would.
    void HandlePostedWatches() {
        // The watches are copied out and erased before the first is handled, because handling may
        // post events and so change engine.posted during the walk. Erasing them also keeps a later
        // call from delivering the same watch twice.
        std::vector<t_ptr<Event>> watches;
        for (const auto& e : engine.posted) {
            if (e->type() == EventAnswerOverdue::kType) {
                watches.push_back(e);
            }
        }
        std::erase_if(engine.posted,
                      [](const auto& e) { return e->type() == EventAnswerOverdue::kType; });
        for (auto& e : watches) {
            Handle(e);
        }
    }

    // The order matters: the connector holds pointers to engine, clock and jobs, so it is declared
    // last, which makes it built after them and destroyed before them.
    SessionHome home;
    SessionFakeEngine engine;
    ManualClock clock;
    std::vector<ManualRetryTimer::Job> jobs;
    SHConnector connector;
};

// The first event relies on the fake engine starting out with offline as the desired status.
TEST_F(SHConnectorTest, ChoosingTheStatusAlreadyWantedPostsNothing) {
    Handle(make_t<EventUserChangedDesiredStatus>(kStatusOffline));
    Want(kStatusAway);
    Handle(make_t<EventUserChangedDesiredStatus>(kStatusAway));
    EXPECT_TRUE(engine.posted.empty());
}

TEST_F(SHConnectorTest, ChoosingAStatusConnectsAndChoosingOfflineDisconnects) {
    Handle(make_t<EventUserChangedDesiredStatus>(kStatusAway));
    EXPECT_EQ(engine.desiredStatus, kStatusAway);
    Handle(make_t<EventUserChangedDesiredStatus>(kStatusOffline));
    EXPECT_EQ(engine.desiredStatus, kStatusOffline);
    EXPECT_EQ(engine.postedTypes(),
              (std::vector<int32_t>{EventNeedConnect::kType, EventDisconnect::kType}));
    // Choosing offline merely posts EventDisconnect; handling that event is what releases the
    // bearer.
    Handle(make_t<EventDisconnect>());
    EXPECT_EQ(engine.releaseCalls, 1);
}

TEST_F(SHConnectorTest, OfflineEndsTheSessionEvenWithoutAHeldBearerRequest) {
    Want(kStatusOnline);
    engine.loginOpen = engine.bosOpen = true;
    Handle(make_t<EventUserChangedDesiredStatus>(kStatusOffline));
    engine.posted.clear();
    // The fake bearer reports nothing on release, like a bearer that holds no request.
    Handle(make_t<EventDisconnect>());
    EXPECT_EQ(engine.releaseCalls, 1);
    EXPECT_EQ(engine.closeBOSCalls, 1);
    EXPECT_EQ(engine.closeLoginCalls, 1);
    // Two connections are closed, yet offline is reported once.
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{EventOffline::kType}));
}

// The first four fields after the name set up the engine, with connection standing for an open BOS
// connection; the last three are the expected EstablishCalls count, posted events and scheduled
// delays.
struct NeedConnectCase {
    const char* name;
    bool online;
    bool bearerUp;
    bool connection;
    bool wanted;
    int establish;
    std::vector<int32_t> posted;
    std::vector<uint32_t> wakeUps;
};

class SHConnectorNeedConnectTest : public SHConnectorTest,
                                   public ::testing::WithParamInterface<NeedConnectCase> {};

TEST_P(SHConnectorNeedConnectTest, ActsOnTheEngineState) {
    const NeedConnectCase& c = GetParam();
    engine.SetOnline(c.online);
    if (c.bearerUp) {
        BearerUp();
    }
    engine.bosOpen = c.connection;
    Want(c.wanted ? kStatusOnline : kStatusOffline);

    Handle(make_t<EventNeedConnect>());
    EXPECT_EQ(engine.establishCalls, c.establish);
    EXPECT_EQ(engine.postedTypes(), c.posted);
    EXPECT_EQ(Delays(), c.wakeUps);
    // Even in the free case the login is not started directly. The connector posts EventBeginLogin
    // and leaves the start to the handling of that event.
    EXPECT_EQ(engine.startLoginCalls, 0);
}

// The rows show which condition wins. Being online stops everything, even with a connection open.
// A missing bearer is requested if a status is wanted. A connection still open leads to another
// look after 1000 ms, wanted or not. With nothing in the way, the wanted status decides whether a
// login begins.
INSTANTIATE_TEST_SUITE_P(
    States, SHConnectorNeedConnectTest,
    ::testing::Values(
        NeedConnectCase{"Online", true, true, true, true, 0, {}, {}},
        NeedConnectCase{"NoBearerWanted", false, false, false, true, 1, {}, {}},
        NeedConnectCase{"NoBearerNotWanted", false, false, false, false, 0, {}, {}},
        NeedConnectCase{"ConnectionLeft", false, true, true, true, 0, {}, {1000}},
        NeedConnectCase{"ConnectionLeftNotWanted", false, true, true, false, 0, {}, {1000}},
        NeedConnectCase{"Free", false, true, false, true, 0, {EventBeginLogin::kType}, {}},
        NeedConnectCase{"FreeNotWanted", false, true, false, false, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each EventNeedConnect schedules its own wake-up and the older job cannot be taken back from the
// timer, so it still runs but must post nothing. Two jobs thus give one event.
TEST_F(SHConnectorTest, TheWakeUpPostsNeedConnectOnlyWhileItIsTheLatest) {
    BearerUp();
    engine.bosOpen = true;
    Handle(make_t<EventNeedConnect>());
    Handle(make_t<EventNeedConnect>());
    ASSERT_EQ(jobs.size(), 2u);
    RunJobs();
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{EventNeedConnect::kType}));
}

TEST_F(SHConnectorTest, BearerUpStartsTheLoginOnlyWhenConnectedAndWanted) {
    Want(kStatusOnline);
    // The event by itself is not enough, since the connector also looks at the bearer's last
    // status. 64 with online wanted and 16 with offline wanted both post nothing; 16 with online
    // wanted begins the login.
    engine.bearerLastStatus = 64;
    Handle(make_t<EventNetworkConnected>());
    engine.bearerLastStatus = 16;
    Want(kStatusOffline);
    Handle(make_t<EventNetworkConnected>());
    EXPECT_TRUE(engine.posted.empty());
    Want(kStatusOnline);
    Handle(make_t<EventNetworkConnected>());
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{EventBeginLogin::kType}));
}

TEST_F(SHConnectorTest, BeginLoginAppendsALoginHandlerWhenTheConnectionStarts) {
    engine.startLoginResult = false;
    Handle(make_t<EventBeginLogin>());
    EXPECT_TRUE(engine.handlers.empty());

    engine.startLoginResult = true;
    Handle(make_t<EventBeginLogin>());
    ASSERT_EQ(engine.handlers.size(), 1u);
    EXPECT_NE(dynamic_cast<SHLogin*>(engine.handlers[0]), nullptr);

    // A second trigger while that login runs starts nothing more.
    Handle(make_t<EventBeginLogin>());
    // The two calls are the refused start and the successful one; the third event returned before
    // trying.
    EXPECT_EQ(engine.startLoginCalls, 2);
    EXPECT_EQ(engine.handlers.size(), 1u);
}

TEST_F(SHConnectorTest, NetworkLossClosesBothConnectionsAndRetriesWhenWanted) {
    Want(kStatusOnline);
    engine.loginOpen = engine.bosOpen = true;
    Handle(make_t<EventNetworkDisconnected>());
    // Offline is posted ahead of the retry notice, and once for both connections.
    EXPECT_EQ(engine.postedTypes(),
              (std::vector<int32_t>{EventOffline::kType, EventRetryScheduled::kType}));
    EXPECT_EQ(engine.closeLoginCalls, 1);
    EXPECT_EQ(engine.closeBOSCalls, 1);
    EXPECT_EQ(Delays(), (std::vector<uint32_t>{1000}));
    RunJobs();
    EXPECT_EQ(engine.postedTypes().back(), EventNeedConnect::kType);
}

TEST_F(SHConnectorTest, OwnCloseOfTheBOSConnectionIsNoReasonToReconnect) {
    // The argument tells the two endings apart: 1 is the connector's own close and schedules
    // nothing, 0 is a loss and leads to a retry.
    Want(kStatusOnline);
    Handle(make_t<EventDisconnectedBOS>(1));
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{EventOffline::kType}));
    EXPECT_TRUE(jobs.empty());

    Handle(make_t<EventDisconnectedBOS>(0));
    EXPECT_EQ(Delays(), (std::vector<uint32_t>{1000}));
}

TEST_F(SHConnectorTest, FailuresWhileOfflineIsWantedOnlyReportOffline) {
    Handle(make_t<EventLoginConnectionFailed>());
    Handle(make_t<EventBOSConnectionFailed>());
    Handle(make_t<EventDisconnectedLogin>(0));
    Handle(make_t<EventDisconnectedBOS>(0));
    Handle(make_t<EventNetworkDisconnected>());
    // Each of the five events reports offline separately, and none adds a retry notice.
    EXPECT_EQ(engine.postedTypes(), std::vector<int32_t>(5, EventOffline::kType));
    EXPECT_TRUE(jobs.empty());
}

TEST_F(SHConnectorTest, RetriesAfterFailuresWaitLongerEachTimeUpToAMinute) {
    Want(kStatusOnline);
    for (int i = 0; i < 9; ++i) {
        // Without this event the failures would count as reports of a single attempt and the wait
        // would not grow. The bearer is down here, so handling it adds no job of its own.
        Handle(make_t<EventNeedConnect>());  // the attempt the last wait led to
        Handle(i % 2 ? t_ptr<Event>(make_t<EventLoginConnectionFailed>())
                     : t_ptr<Event>(make_t<EventBOSConnectionFailed>()));
    }
    // The wait doubles from 1000 ms. The seventh would be 64000 and is held at 60000. Both kinds
    // of failure alternate in the loop, which shows that they share one pacing.
    EXPECT_EQ(Delays(),
              (std::vector<uint32_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    // Only the latest wake-up still posts.
    RunJobs();
    const auto types = engine.postedTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), EventNeedConnect::kType), 1);
}

TEST_F(SHConnectorTest, ReportsOfOneFailedAttemptShareOneStep) {
    Want(kStatusOnline);
    BearerUp();
    Handle(make_t<EventNeedConnect>());
    Handle(make_t<EventBOSConnectionFailed>());
    Handle(make_t<EventDisconnectedLogin>(1));
    // The second report schedules again but repeats 1000 ms; the step to 2000 is taken only after
    // the next EventNeedConnect opens a new attempt.
    EXPECT_EQ(Delays(), (std::vector<uint32_t>{1000, 1000}));
    Handle(make_t<EventNeedConnect>());
    Handle(make_t<EventDisconnectedLogin>(0));
    EXPECT_EQ(Delays().back(), 2000u);
}

TEST_F(SHConnectorTest, TheUsersChoiceStartsThePacingAfresh) {
    Want(kStatusOnline);
    Handle(make_t<EventLoginConnectionFailed>());
    Handle(make_t<EventNeedConnect>());
    Handle(make_t<EventLoginConnectionFailed>());
    // Two attempts have failed, with waits of 1000 and 2000, so the next would be 4000.
    EXPECT_EQ(connector.nextRetryDelayMs(), 4000u);
    // Reaching online alone does not: the session must last first.
    Handle(make_t<EventOnline>());
    EXPECT_EQ(connector.nextRetryDelayMs(), 4000u);

    // Leaves a wait pending, so that the user's choice below has something to cancel.
    Handle(make_t<EventLoginConnectionFailed>());
    Handle(make_t<EventUserChangedDesiredStatus>(kStatusAway));
    EXPECT_EQ(connector.nextRetryDelayMs(), 1000u);
    // The choice acts at once and the pending wait is dropped.
    EXPECT_EQ(engine.postedTypes().back(), EventNeedConnect::kType);
    engine.posted.clear();
    RunJobs();
    EXPECT_TRUE(engine.posted.empty());
}

TEST_F(SHConnectorTest, OnlyASessionThatStayedOnlineStartsThePacingAfresh) {
    Want(kStatusOnline);
    // A server that drops each session right after the login meets growing waits.
    for (int i = 0; i < 4; ++i) {
        Handle(make_t<EventNeedConnect>());
        Handle(make_t<EventOnline>());
        // 200 ms online is too short to count as a lasting session, so the waits keep doubling.
        clock.advance(200);
        Handle(make_t<EventDisconnectedBOS>(0));
    }
    EXPECT_EQ(Delays(), (std::vector<uint32_t>{1000, 2000, 4000, 8000}));

    Handle(make_t<EventNeedConnect>());
    Handle(make_t<EventOnline>());
    // 60000 ms online is long enough: the next wait is 1000 instead of 16000. The two values
    // bracket the limit without testing it exactly.
    clock.advance(60000);
    Handle(make_t<EventDisconnectedBOS>(0));
    EXPECT_EQ(Delays().back(), 1000u);
    // Each wait is told to the windows.
    const auto told = engine.PostedOf<EventRetryScheduled>();
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[3]->delayMs(), 8000u);
    EXPECT_EQ(told[4]->delayMs(), 1000u);
}

TEST_F(SHConnectorTest, LoginStepWithoutAnAnswerFailsTheAttempt) {
    Want(kStatusOnline);
    BearerUp();
    Handle(make_t<EventBeginLogin>());
    // This job is the answer watch, not a retry; it falls due 30 s after the login began.
    ASSERT_EQ(Delays(), (std::vector<uint32_t>{30000}));
    // An answer late in the step gives the next step its own 30 s.
    clock.advance(20000);
    // A null frame is enough, because the arrival restarts the 30 s whatever the frame holds. No
    // second job is scheduled for it.
    Handle(make_t<EventInputFLAPLogin>(nullptr));
    clock.advance(10000);
    RunJobs();
    HandlePostedWatches();
    EXPECT_EQ(engine.closeLoginCalls, 0);
    // The watch falls due at 30 s, but the answer came at 20 s and is just 10 s old. The connector
    // therefore watches again for the remaining 20 s.
    ASSERT_EQ(Delays(), (std::vector<uint32_t>{20000}));

    // Now at 50 s, a full 30 s after the last answer, the attempt fails: both connections are
    // closed, offline is reported and the first retry wait begins.
    clock.advance(20000);
    RunJobs();
    HandlePostedWatches();
    EXPECT_EQ(engine.closeLoginCalls, 1);
    EXPECT_EQ(engine.closeBOSCalls, 1);
    EXPECT_EQ(engine.PostedOf<EventOffline>().size(), 1u);
    EXPECT_EQ(Delays(), (std::vector<uint32_t>{1000}));
}

TEST_F(SHConnectorTest, AnswerWatchEndsOnlineOrWithTheAttempt) {
    Want(kStatusOnline);
    BearerUp();
    Handle(make_t<EventBeginLogin>());
    Handle(make_t<EventOnline>());
    clock.advance(30000);
    RunJobs();
    // Once online, the job still runs but does not even post the overdue event.
    EXPECT_TRUE(engine.PostedOf<EventAnswerOverdue>().empty());

    // An attempt that already failed by itself is not failed twice.
    engine.loginOpen = false;
    Handle(make_t<EventBeginLogin>());
    // Stands for a login connection that ended by itself before the watch fell due. The watch must
    // then neither close anything nor schedule a retry.
    engine.loginOpen = false;
    clock.advance(30000);
    RunJobs();
    HandlePostedWatches();
    EXPECT_EQ(engine.closeLoginCalls, 0);
    EXPECT_TRUE(jobs.empty());
}

TEST_F(SHConnectorTest, LoginConnectionEndingDuringTheMoveToBOSOnlyPolls) {
    Want(kStatusOnline);
    engine.bosOpen = true;
    Handle(make_t<EventDisconnectedLogin>(1));
    Handle(make_t<EventDisconnectedLogin>(0));
    EXPECT_EQ(engine.postedTypes(), std::vector<int32_t>(2, EventOffline::kType));
    // With the BOS connection open these are plain polls: the delay stays at 1000, the pacing does
    // not advance and no EventRetryScheduled is posted.
    EXPECT_EQ(Delays(), (std::vector<uint32_t>{1000, 1000}));
    EXPECT_EQ(connector.nextRetryDelayMs(), 1000u);

    engine.bosOpen = false;
    Handle(make_t<EventDisconnectedLogin>(0));
    EXPECT_EQ(Delays().back(), 1000u);
    // The same event without a BOS connection is a real failure. It also waits 1000 ms, but uses
    // up that step, so the next wait is 2000.
    EXPECT_EQ(connector.nextRetryDelayMs(), 2000u);
}

TEST_F(SHConnectorTest, SelfInfoReportsTheStatusOnTheServer) {
    Handle(make_t<EventInputFLAPBOS>(SelfInfo("123", 0x0011)));
    const auto reports = engine.PostedOf<EventStatusOnServer>();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->status(), 0x0011);

    // None of the following is self info: another subtype of the same family, a frame on the login
    // channel and a null frame. All must pass without a report.
    engine.posted.clear();
    Handle(make_t<EventInputFLAPBOS>(SnacFrame(0x01, 0x13)));
    Handle(make_t<EventInputFLAPBOS>(Received(kChannelLogin, Hex("00 00 00 01"))));
    Handle(make_t<EventInputFLAPBOS>(nullptr));
    EXPECT_TRUE(engine.posted.empty());
}

struct SignOffCase {
    const char* name;
    Bytes payload;
    bool signedOnElsewhere;
};

class SHConnectorSignOffTest : public SHConnectorTest,
                               public ::testing::WithParamInterface<SignOffCase> {};

// Signed on elsewhere ends every attempt, or the two copies would sign each other off
// without end; any other sign-off is a loss like any other and retried after a wait.
TEST_P(SHConnectorSignOffTest, EndsTheAttemptsOnlyWhenSignedOnElsewhere) {
    const bool elsewhere = GetParam().signedOnElsewhere;
    Want(kStatusOnline);
    engine.loginOpen = engine.bosOpen = true;
    Handle(make_t<EventLoginConnectionFailed>());  // a retry is pending
    engine.posted.clear();
    // Forgets the job and events of the pending retry, so that the counts below come from the
    // sign-off alone.
    jobs.clear();

    Handle(make_t<EventInputFLAPBOS>(Received(kChannelSignOff, GetParam().payload)));
    EXPECT_EQ(engine.desiredStatus, elsewhere ? kStatusOffline : kStatusOnline);
    EXPECT_EQ(engine.closeBOSCalls, 1);
    EXPECT_EQ(engine.closeLoginCalls, 1);
    // The order is part of the check: offline first, then the list update for the new notice, then
    // the retry if there is one.
    std::vector<int32_t> posted{EventOffline::kType, EventContactListUpdated::kType};
    if (!elsewhere) {
        posted.push_back(EventRetryScheduled::kType);
    }
    EXPECT_EQ(engine.postedTypes(), posted);
    ASSERT_TRUE(engine.contactList->Notice());
    EXPECT_EQ(*engine.contactList->Notice(),
              elsewhere ? u"Signed off: this UIN was signed on elsewhere. Choose a status to sign "
                          u"on here again"
                        : u"You have been disconnected by ICQ server");
    EXPECT_EQ(Delays().size(), elsewhere ? 0u : 1u);
    EXPECT_TRUE(engine.PostedOf<EventNeedConnect>().empty()) << "never at once";

    engine.posted.clear();
    // The connections are marked gone before the wake-up runs, and the late report of the BOS
    // close follows it. After a sign-on elsewhere that report finds offline wanted and schedules
    // nothing. Otherwise the wake-up has posted its one EventNeedConnect, and the wait added by
    // the late report is not run.
    engine.loginOpen = engine.bosOpen = false;
    RunJobs();
    Handle(make_t<EventDisconnectedBOS>(0));
    if (elsewhere) {
        EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{EventOffline::kType}));
        EXPECT_TRUE(jobs.empty());
    } else {
        EXPECT_EQ(engine.PostedOf<EventNeedConnect>().size(), 1u);
    }
}

// A completely empty payload counts as signed on elsewhere, just like TLV 0x0009 with the value 1.
// A different value, a value cut to one byte, or a payload with some other TLV alone is treated as
// an ordinary loss.
INSTANTIATE_TEST_SUITE_P(
    Frames, SHConnectorSignOffTest,
    ::testing::Values(SignOffCase{"SignedOnElsewhere", Tlv(0x0009, Be16(1)), true},
                      SignOffCase{"BareFrame", Bytes{}, true},
                      SignOffCase{"OtherReason", Tlv(0x0009, Be16(5)), false},
                      SignOffCase{"CutReason", Tlv(0x0009, Hex("00")), false},
                      SignOffCase{"NoReason", Tlv(0x000B, Ascii("http://x")), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The event carries no UIN. The saved account still says 123, the UIN the list was created for, so
// there is nothing to replace.
TEST_F(SHConnectorTest, AccountChangeWithTheSameUinChangesNothing) {
    Handle(make_t<EventAccountChanged>());
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_EQ(engine.recreateCalls, 0);
    EXPECT_EQ(engine.releaseCalls, 0);
}

TEST_F(SHConnectorTest, AccountChangeToAnotherUinStartsAFreshList) {
    // The new account has to be saved before the event, since the event itself does not say what
    // changed.
    home.SetAccount(u"456", u"pw");
    Want(kStatusAway);
    Handle(make_t<EventAccountChanged>());
    EXPECT_EQ(engine.closeBOSCalls, 1);
    EXPECT_EQ(engine.closeLoginCalls, 1);
    EXPECT_EQ(engine.recreateCalls, 1);
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{EventContactListUpdated::kType}));
    EXPECT_EQ(engine.releaseCalls, 1);
    // The old session is closed and the bearer released, but the user's wanted status survives the
    // switch.
    EXPECT_EQ(engine.desiredStatus, kStatusAway);
}

}  // namespace
}  // namespace vastren::testing
