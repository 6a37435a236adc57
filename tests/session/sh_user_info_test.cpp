// The user information handler: the request it sends, the replies it takes by request
// id, and the errors it always passes on.
#include "session/sh_user_info.h"

#include "online_fixture.h"
#include "platform/random.h"

namespace vastren::testing::messaging {
namespace {

using testserver::MetaReplyBody;
using testserver::ReadMetaRequest;
using testserver::UserInfo;

// Feeds the handler directly and reads the results from the fake engine. Tests that send a request
// first clear engine.posted before counting replies, because the request itself is recorded there.
class UserInfoTest : public ::testing::Test {
protected:
    void SetUp() override { engine.SetOnline(true); }

    // Wraps a record in a 15/03 reply of type 0x07DA for owner 1000. The request id is the part
    // that varies, since the handler accepts or drops a reply by it.
    void Reply(uint32_t requestId, const Bytes& data) {
        handler.Handle(
            Input(ServerFrame(0x15, 0x03, MetaReplyBody(1000, 0x07DA, 2, data), requestId)));
    }

    // Sample details with distinct values per field, so a value read from the wrong position shows
    // up. Fields left unset are sent as empty texts or zeros.
    static UserInfo Details() {
        UserInfo info;
        info.nick = "ann";
        info.first = "Ann";
        info.street = "Main St";
        info.cellular = "555";
        info.authRequired = false;
        info.age = 30;
        info.gender = 1;
        info.homepage = "example.org";
        info.birthYear = 1990;
        info.birthMonth = 4;
        info.birthDay = 9;
        info.notes = "hello";
        return info;
    }

    FakeEngine engine;
    SHUserInfo handler{&engine};
};

// The handler draws two numbers and uses the first as the upper half: draws of 2 and 5 would give
// 2 x 65536 + 5 = 131077. Seeding again with the same value replays the draws made here, which
// makes the id predictable.
TEST_F(UserInfoTest, RequestCarriesAFreshIdFromTwoRandNumbers) {
    EXPECT_EQ(handler.Name(), "SHUserInfo");
    SRand(7);
    const uint32_t first = static_cast<uint32_t>(Rand());
    const uint32_t second = static_cast<uint32_t>(Rand());
    SRand(7);
    ASSERT_TRUE(handler.RequestInformation(u"1000", u"2000"));
    EXPECT_EQ(handler.requestId(), second + first * 65536U);
    const std::vector<SentSnac> sent = SentSnacs(engine);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_TRUE(sent[0].is(0x15, 0x02));
    EXPECT_EQ(sent[0].requestId, handler.requestId());
    // Decodes the sent body to check that the first argument became the asking account and the
    // second the account asked about; swapped arguments would pass the checks above.
    const auto request = ReadMetaRequest(sent[0].body);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->owner, 1000U);
    EXPECT_EQ(request->type, 0x07D0);
    EXPECT_EQ(request->subtype, 0x04B2);
    EXPECT_EQ(request->target, 2000U);
}

// Both refusals come before an id is drawn, so requestId stays 0 and no reply to a request that
// was never sent can be expected.
TEST_F(UserInfoTest, NothingIsSentOfflineOrForAnEmptyUin) {
    EXPECT_FALSE(handler.RequestInformation(u"1000", u""));
    engine.SetOnline(false);
    EXPECT_FALSE(handler.RequestInformation(u"1000", u"2000"));
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_EQ(handler.requestId(), 0U);
}

// Four replies give three events: 35 for basic, 36 for more and 37 for notes. The work reply is
// skipped without ending the sequence, so the records behind it still arrive.
TEST_F(UserInfoTest, RepliesBecomeEventsWithTheirFields) {
    ASSERT_TRUE(handler.RequestInformation(u"1000", u"2000"));
    const uint32_t id = handler.requestId();
    engine.posted.clear();
    Reply(id, testserver::BasicInfoData(Details()));
    Reply(id, testserver::WorkInfoData(Details()));
    Reply(id, testserver::MoreInfoData(Details()));
    Reply(id, testserver::NotesInfoData(Details()));
    ASSERT_EQ(engine.postedTypes(), (std::vector<int32_t>{35, 36, 37}));

    ASSERT_TRUE(engine.posted[0]->Is<EventBasicInfoReceived>());
    const auto& basic = engine.posted[0]->As<EventBasicInfoReceived>();
    EXPECT_TRUE(basic.ok());
    EXPECT_EQ(*basic.info().nick, u"ann");
    EXPECT_EQ(*basic.info().firstName, u"Ann");
    EXPECT_EQ(*basic.info().streetAddress, u"Main St");
    EXPECT_EQ(*basic.info().cellularPhone, u"555");
    // The wire flag is inverted: authRequired false is written as 1, and the event passes that
    // number on.
    EXPECT_EQ(basic.info().authorization, 1);

    ASSERT_TRUE(engine.posted[1]->Is<EventMoreInfoReceived>());
    const auto& more = engine.posted[1]->As<EventMoreInfoReceived>();
    EXPECT_EQ(more.info().age, 30);
    ASSERT_TRUE(more.info().gender);
    // The gender arrives as a number and is turned into text by the handler; 1 becomes "Female".
    EXPECT_EQ(*more.info().gender, u"Female");
    EXPECT_EQ(*more.info().homepage, u"example.org");
    EXPECT_EQ(more.info().birthYear, 1990);
    EXPECT_EQ(more.info().birthMonth, 4);
    EXPECT_EQ(more.info().birthDay, 9);

    ASSERT_TRUE(engine.posted[2]->Is<EventNotesInfoReceived>());
    const auto& notes = engine.posted[2]->As<EventNotesInfoReceived>();
    EXPECT_EQ(*notes.notes(), u"hello");
}

// Only the latest id counts. A reply with id 0 is accepted while no request has been made, and
// dropped as soon as one has, like the reply to the first of two requests.
TEST_F(UserInfoTest, RepliesToAnEarlierRequestAreDropped) {
    // Before any request the id is 0, as in start-up's own-details request.
    Reply(0, testserver::NotesInfoData(Details()));
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{37}));

    ASSERT_TRUE(handler.RequestInformation(u"1000", u"2000"));
    const uint32_t firstId = handler.requestId();
    ASSERT_TRUE(handler.RequestInformation(u"1000", u"3000"));
    // If both requests shared an id, the drop checked below would prove nothing.
    ASSERT_NE(handler.requestId(), firstId);
    engine.posted.clear();
    Reply(firstId, testserver::BasicInfoData(Details()));
    Reply(0, testserver::BasicInfoData(Details()));
    EXPECT_TRUE(engine.posted.empty());
    Reply(handler.requestId(), testserver::BasicInfoData(Details()));
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{35}));
}

// A result other than 0x0A leaves the record without data. The event is still posted, so whoever
// waits for it learns of the failure; the nick is then empty and the gender pointer null.
TEST_F(UserInfoTest, FailedReplyPostsItsEventWithTheFlagClear) {
    ASSERT_TRUE(handler.RequestInformation(u"1000", u"2000"));
    engine.posted.clear();
    UserInfo failed = Details();
    failed.result = 0x14;
    Reply(handler.requestId(), testserver::BasicInfoData(failed));
    Reply(handler.requestId(), testserver::MoreInfoData(failed));
    ASSERT_EQ(engine.postedTypes(), (std::vector<int32_t>{35, 36}));
    const auto& basic = engine.posted[0]->As<EventBasicInfoReceived>();
    EXPECT_FALSE(basic.ok());
    EXPECT_TRUE(IsEmptyText(basic.info().nick));
    const auto& more = engine.posted[1]->As<EventMoreInfoReceived>();
    EXPECT_FALSE(more.ok());
    EXPECT_FALSE(more.info().gender);
}

// The id 0x1234 belongs to no request, yet the error is posted as event 38 with its family,
// subtype and a readable text. Errors skip the id check that replies go through.
TEST_F(UserInfoTest, ErrorsArePassedOnWhateverTheyAnswer) {
    handler.Handle(Input(ServerFrame(0x15, 0x01, testserver::MetaErrorBody(2), 0x1234)));
    ASSERT_EQ(engine.postedTypes(), (std::vector<int32_t>{38}));
    const auto& error = engine.posted[0]->As<EventICQErrorReceived>();
    EXPECT_EQ(error.family(), 0x15);
    EXPECT_EQ(error.subtype(), 0x01);
    ASSERT_TRUE(error.text());
    EXPECT_FALSE(error.text()->empty());
}

// Covers an unknown reply type, a body too short to parse, an error on the login channel and an
// unrelated event. The third is the same kind of error that is passed on in the test above, so the
// channel alone keeps it out.
TEST_F(UserInfoTest, OtherFramesAreIgnored) {
    handler.Handle(Input(ServerFrame(0x15, 0x03, MetaReplyBody(1000, 0x0042, 2, Bytes{0}))));
    handler.Handle(Input(ServerFrame(0x15, 0x03, Bytes{0x00})));
    handler.Handle(Input(ServerFrame(0x15, 0x01, testserver::MetaErrorBody(2), 0, kChannelLogin)));
    handler.Handle(make_t<EventOnline>());
    EXPECT_TRUE(engine.posted.empty());
}

}  // namespace
}  // namespace vastren::testing::messaging
