// The test server takes malformed client input without harm: cut bodies are reported,
// and the session goes on answering.
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/family01.h"
#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family13.h"
#include "protocol/family15.h"
#include "raw_client.h"
#include "test_server.h"

namespace vastren::testserver {
namespace {

// Cuts off the 10-byte SNAC header: family 2, subtype 2, flags 2 and request id 4. sendSnac puts a
// new one in front, so the tests can shorten the body alone. bytes has to outlive all, which only
// points into it.
Bytes EncodedBody(const t_ptr<SNAC>& snac) {
    const t_ptr<charvector> bytes = snac->encode();
    const std::span<const uint8_t> all = BytesOf(*bytes);
    return Bytes(all.begin() + 10, all.end());
}

struct Command {
    uint16_t family;
    uint16_t subtype;
    Bytes body;
};

// Bodies come from the codec and start out well formed, so each cut is the beginning of a real
// command and reaches a different depth of the server's parsing.
std::vector<Command> ValidCommands() {
    auto record = make_t<SSIRecord>();
    record->name = u"5678";
    record->groupId = 1;
    record->itemId = 7;
    const SSIRecordList records{record};
    return {
        {0x04, 0x06,
         EncodedBody(SNAC_04_06_CLI_SEND_ICBM_CH1::Create(1, u"5678", u"some text", false))},
        {0x04, 0x14, EncodedBody(make_t<SNAC_04_14_TYPING_NOTIFICATION>(u"5678", 2))},
        {0x13, 0x08, EncodedBody(make_t<SNAC_13_08_CLI_SSI_ADD>(records))},
        {0x13, 0x0A, EncodedBody(make_t<SNAC_13_0A_CLI_SSI_DELETE>(records))},
        {0x13, 0x18, EncodedBody(make_t<SNAC_13_18_CLI_SSI_SEND_AUTH_REQUEST>(u"5678", u"why"))},
        {0x13, 0x1A, EncodedBody(make_t<SNAC_13_1A_CLI_SSI_AUTH_REPLY>(u"5678", u"ok"))},
        {0x15, 0x02,
         EncodedBody(make_t<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(5, u"1234", u"5678"))},
        {0x01, 0x1E, EncodedBody(make_t<SNAC_01_1E_CLI_SET_STATUS>(1))},
        {0x03, 0x04, EncodedBody(make_t<SNAC_03_04_CLI_BUDDYLIST_ADD>(u"5678"))},
    };
}

class TestServerRobustness : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. signOn returns once its requests are
    // sent, while the server handles them on its own thread, hence the waits that follow.
    void SetUp() override {
        server.addAccount(Account("1234", "a").group(1, "G"));
        server.addAccount(Account("5678", "b"));
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(client.signOn(server.loginPort(), server.bosPort(), "1234", "a"));
        ASSERT_TRUE(server.waitFor([&] { return server.isOnline("1234"); }));
        // The two family 0x15 requests follow the ready; counts taken by a test start after them.
        ASSERT_TRUE(server.waitFor([&] {
            const auto frames = server.received(ConnectionKind::Bos);
            return std::count_if(frames.begin(), frames.end(),
                                 [](const RecordedFrame& f) { return f.is(0x15, 0x02); }) >= 2;
        }));
    }

    // A request the server always answers, to show the session still works.
    void expectStillAnswering() {
        // Bytes on one connection arrive in order, so the server must get past everything sent
        // earlier to reach this request. The id 99 tells its answer from those to the test's
        // commands, which are sent with id 0.
        ASSERT_TRUE(client.sendSnac(0x13, 0x02, 99, {}));
        const t_ptr<SNAC> reply = client.receiveSnac(0x13, 0x03);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->requestId(), 99u);
    }

    // Members are destroyed in reverse order, so the client disconnects before the server goes
    // away.
    TestServer server;
    RawClient client;
};

TEST_F(TestServerRobustness, EveryCutOfEveryCommandBodyIsSurvived) {
    for (const Command& command : ValidCommands()) {
        // Stops short of the full length: an 8-byte body is sent as 8 cuts, of 0 to 7 bytes.
        for (size_t length = 0; length < command.body.size(); ++length) {
            const Bytes cut(command.body.begin(),
                            command.body.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_TRUE(client.sendSnac(command.family, command.subtype, 0, cut));
        }
    }
    // Must come before the look at errors(): its answer shows that the server has worked through
    // the cuts, while sendSnac only shows that they were written.
    expectStillAnswering();
    EXPECT_FALSE(server.errors().empty()) << "cut bodies are reported";
}

TEST_F(TestServerRobustness, HostileLengthsAreSurvived) {
    // Wherever a length is read from these bytes, it comes out as 255 in one byte or 65535 in two,
    // both more than the 64 that are there.
    const Bytes ones(64, 0xFF);
    for (const Command& command : ValidCommands()) {
        ASSERT_TRUE(client.sendSnac(command.family, command.subtype, 0, ones));
    }
    // A SNAC header whose skipped block claims more than the frame holds.
    ASSERT_TRUE(client.sendBytes(EncodeFrame(2, 0x3000, EncodeSnac(0x04, 0x06, 0x8000, 0, ones))));
    expectStillAnswering();
}

TEST_F(TestServerRobustness, AFrameCutByTheClientsCloseIsNoSession) {
    // The baseline holds still because SetUp has waited for the last start-up requests; one
    // recorded later would break the comparison at the end.
    const size_t before = server.received(ConnectionKind::Bos).size();
    Builder head;
    // The 6-byte frame header announces 100 bytes of payload, but just 4 follow, so the server is
    // left waiting for 96 more when the connection ends.
    head.u8(0x2A).u8(2).u16(1).u16(100).u32(0x00040006);
    ASSERT_TRUE(client.sendBytes(head.take()));
    client.close();
    // Going offline shows that the server has noticed the close; comparing the counts earlier
    // could pass before it had read the cut frame.
    ASSERT_TRUE(server.waitFor([&] { return !server.isOnline("1234"); }));
    EXPECT_EQ(server.received(ConnectionKind::Bos).size(), before)
        << "the cut frame is not recorded";
}

}  // namespace
}  // namespace vastren::testserver
