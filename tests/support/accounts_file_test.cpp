// The accounts file of the standalone server, and the demo accounts it starts with.
#include <gtest/gtest.h>

#include "accounts_file.h"

namespace vastren::testserver {
namespace {

// Runs nearly every command once. The blank line and the comment check that skipped lines do not
// end an account or the parse.
TEST(TestServerAccountsFile, ReadsAccountsListsAndOfflineMessages) {
    const char* text =
        "# demo\n"
        "account 100 pw\n"
        "nick The Owner\n"
        "group 1 Good friends\n"
        "contact 200 1 11 Al Pal\n"
        "awaiting 300 1 12\n"
        "privacy 40 4\n"
        "parts 2 1\n"
        "offline 200 see you later\n"
        "\n"
        "account 999 e echo\n"
        "account 998 t typing online\n"
        "status occupied\n"
        "asks let me in\n";
    std::string error;
    const std::optional<AccountsFile> file = ParseAccounts(text, error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->accounts.size(), 3u);

    // Builds the same list through the calls the parser uses, so the two can be compared item by
    // item without spelling out how an item is stored. The awaiting contact has no nick, hence the
    // empty argument.
    Account expected("100", "pw");
    expected.info.nick = "The Owner";
    expected.group(1, "Good friends")
        .contact("200", 1, 11, "Al Pal")
        .contact("300", 1, 12, {}, true);
    expected.privacy(40, 4);
    const Account& owner = file->accounts[0];
    EXPECT_EQ(owner.info.nick, expected.info.nick);
    EXPECT_EQ(owner.list, expected.list);
    EXPECT_EQ(owner.listParts, (std::vector<size_t>{2, 1}));
    EXPECT_FALSE(owner.echo);
    EXPECT_TRUE(file->accounts[1].echo);
    EXPECT_TRUE(file->accounts[1].present());
    const Account& scripted = file->accounts[2];
    // The flags "typing online" must not switch on echo, while echo alone, on the account before,
    // is enough to be present.
    EXPECT_TRUE(scripted.typesBack && scripted.present() && !scripted.echo);
    EXPECT_EQ(scripted.status, 0x0011);
    EXPECT_EQ(scripted.asksAuthorization, "let me in");

    ASSERT_EQ(file->offline.size(), 1u);
    EXPECT_EQ(file->offline[0].first, "100");
    EXPECT_EQ(file->offline[0].second.sender, "200");
    EXPECT_EQ(file->offline[0].second.text, "see you later");
}

// The error is the full expected text: the line number, then the line as written.
struct BadLine {
    const char* text;
    const char* error;
};

class TestServerAccountsFileErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(TestServerAccountsFileErrors, NameTheLine) {
    std::string error;
    EXPECT_FALSE(ParseAccounts(GetParam().text, error));
    EXPECT_EQ(error, GetParam().error);
}

// Each case fails in a different check. 70000 is beyond 16 bits, while 300 is a valid number that
// does not fit the one byte of a mode. "group 1 Orphans" is well formed but has no account above
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestServerAccountsFileErrors,
    ::testing::Values(BadLine{"group 1 Orphans", "line 1: group 1 Orphans"},
                      BadLine{"account abc pw", "line 1: account abc pw"},
                      BadLine{"account 1 pw loud", "line 1: account 1 pw loud"},
                      BadLine{"account 1 pw\ncontact 2 1", "line 2: contact 2 1"},
                      BadLine{"account 1 pw\ncontact 2 70000 1", "line 2: contact 2 70000 1"},
                      BadLine{"account 1 pw\nparts 0", "line 2: parts 0"},
                      BadLine{"account 1 pw\nprivacy 1 300", "line 2: privacy 1 300"},
                      BadLine{"account 1 pw\nstatus sleepy", "line 2: status sleepy"},
                      BadLine{"account 1 pw\nasks", "line 2: asks"},
                      BadLine{"account 1 pw\nfly away", "line 2: fly away"}));

// Keeps the built-in text in step with what the demo promises.
TEST(TestServerDemoAccounts, ListTheContactsEachDemoPartNeeds) {
    const AccountsFile demo = DemoAccounts();
    ASSERT_FALSE(demo.accounts.empty());
    const Account& owner = demo.accounts.front();
    EXPECT_EQ(owner.uin, "100100");
    int echoes = 0;
    int askers = 0;
    for (const Account& account : demo.accounts) {
        // Tells the owner apart by address, so the loop has to go by reference; a copy would never
        // match.
        if (&account != &owner) {
            EXPECT_TRUE(owner.lists(account.uin)) << account.uin;
        }
        echoes += account.echo && account.typesBack ? 1 : 0;
        askers += account.asksAuthorization.empty() ? 0 : 1;
    }
    // 100999 is the one that echoes and types back, 100500 the one that asks, and 100600 the
    // sender of the one waiting message.
    EXPECT_EQ(echoes, 1);
    EXPECT_EQ(askers, 1);
    EXPECT_EQ(demo.offline.size(), 1u);
}

}  // namespace
}  // namespace vastren::testserver
