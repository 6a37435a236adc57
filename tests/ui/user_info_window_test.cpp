// The user information window: its boxes filled from the replies that its own handler
// picks, search and add with the authorization rule, group moves, the focus keys, the
// error box and leaving the chain.

#include "ui/user_info_window.h"
#include "accounts.h"
#include "chat_test_support.h"
#include "common/accept_edits.h"
#include "contacts/buddy.h"
#include "contacts/group_list.h"
#include "foundation/text.h"
#include "protocol/family15.h"
#include "session/sh_user_info.h"
#include "ui/qt/controls.h"
#include "ui/qt/menus.h"
#include "winsys/softkeys.h"
#include "wire.h"

namespace vastren::testing {
namespace {

namespace ts = vastren::testserver;

// Each test starts online with Bob (2000) in Friends, id 5, and with Work, id 7, as the second
// group. Reply and BoxText work on window_, so a test must call OpenInfo or OpenSearch before
// either.
class UserInfoTest : public WindowTest {
protected:
    // The order of the groups matters: the group menu numbers its items from 63500 in list order,
    // so Friends is command 63500 and Work 63501 in these tests.
    UserInfoTest() {
        engine_.SetOnline(true);
        list_->Groups()->Append(make_t<Group>(5, Text(u"Friends")));
        list_->Groups()->Append(make_t<Group>(7, Text(u"Work")));
        bob_ = AddContact(u"2000", u"Bob");
        bob_->MoveToGroup(5);
    }

    UserInfoWindow* OpenInfo(const std::u16string& uin) {
        window_ = UserInfoWindow::OpenInfo(&engine_, uin);
        Pump();
        return window_.get();
    }
    UserInfoWindow* OpenSearch() {
        window_ = UserInfoWindow::OpenSearch(&engine_);
        Pump();
        return window_.get();
    }

    // The full information requests sent, by request id and target.
    std::vector<uint32_t> RequestIds() const {
        std::vector<uint32_t> ids;
        // The cast gives null for packets of another class, so other traffic the engine sent is
        // not counted.
        for (const t_ptr<SNAC>& snac : engine_.SentSnacs()) {
            if (t_ptr_cast<SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST>(snac)) {
                ids.push_back(snac->requestId());
            }
        }
        return ids;
    }

    // A server reply passes the window's handler; what it posts reaches the windows.
    void Reply(uint32_t requestId, const ts::Bytes& data) {
        // The packet is built from the inside out: meta reply body, SNAC with the request id, FLAP
        // payload. The id is what lets the handler tell a reply to its current request from a late
        // one.
        const ts::Bytes body = ts::MetaReplyBody(1000, 0x07DA, 0, data);
        const ts::Bytes snac = ts::EncodeSnac(0x15, 0x03, 0, requestId, body);
        auto payload = make_t<charvector>();
        payload->append(reinterpret_cast<const char*>(snac.data()),
                        static_cast<int32_t>(snac.size()));
        // Without this, events of an earlier reply would be sent to the window a second time.
        engine_.posted.clear();
        window_->InfoHandler()->Handle(make_t<EventInputFLAPBOS>(make_t<FLAP>(2, 1, payload)));
        // Loops over a copy, so the loop stays valid even if posted changes while an event is
        // handed on.
        for (const t_ptr<Event>& event : std::vector<t_ptr<Event>>(engine_.posted)) {
            PostToUI(event);
        }
        DispatchUIEvents();
        Pump();
    }

    std::u16string BoxText(int index) const { return window_->Box(index)->Text(); }

    // Some boxes join two of these fields: first and last give "Robert Smith", gender 2 and age 27
    // give "Male 27". Each call returns a new copy that a test may alter.
    static ts::UserInfo Details() {
        ts::UserInfo info;
        info.nick = "Bobby";
        info.first = "Robert";
        info.last = "Smith";
        info.email = "bob@example.org";
        info.city = "Springfield";
        info.state = "IL";
        info.cellular = "555-1";
        info.phone = "555-2";
        info.age = 27;
        info.gender = 2;
        info.birthYear = 1980;
        info.birthMonth = 3;
        info.birthDay = 5;
        info.notes = "likes tea";
        return info;
    }

    t_ptr<Buddy> bob_;
    t_ptr<UserInfoWindow> window_;
};

TEST_F(UserInfoTest, InfoModeFillsItsLinesFromTheReplies) {
    UserInfoWindow* window = OpenInfo(u"2000");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->SearchMode());
    EXPECT_EQ(GetWindowText(window->GetHandle()), u"2000 info");
    EXPECT_EQ(BoxText(UserInfoWindow::kUinBox), u"2000");
    EXPECT_EQ(BoxText(UserInfoWindow::kNickBox), u"Bob");
    EXPECT_EQ(window->FocusIndex(), UserInfoWindow::kNickBox);
    EXPECT_EQ(GetFocus(), window->Box(UserInfoWindow::kNickBox)->GetHandle());
    EXPECT_EQ(phone().chrome().labels[0], u"Save");
    // Opening the window is enough to send one request, and its id must be the one the handler
    // waits for.
    ASSERT_EQ(RequestIds().size(), 1u);
    EXPECT_EQ(RequestIds()[0], window->InfoHandler()->requestId());
    EXPECT_EQ(engine_.chain, std::vector<SequenceHandler*>{window->InfoHandler()});

    const uint32_t id = window->InfoHandler()->requestId();
    const ts::UserInfo info = Details();
    Reply(id, ts::BasicInfoData(info));
    Reply(id, ts::MoreInfoData(info));
    Reply(id, ts::NotesInfoData(info));
    // Indexed by box number, so there must be an entry for each box up to kBoxCount. The day is
    // padded with a blank and the month with a zero: day 5, month 3, 1980 becomes " 5.03.1980".
    const std::vector<std::u16string> expected{
        u"2000",        u"Bobby",   u"Robert Smith", u"bob@example.org", u"Springfield IL",
        u"555-1 555-2", u"Male 27", u" 5.03.1980",   u"likes tea"};
    for (int i = 0; i < UserInfoWindow::kBoxCount; ++i) {
        EXPECT_EQ(BoxText(i), expected[i]) << "box " << i;
    }
    // Read-only lines keep what the server said.
    SetFocus(window->Box(2)->GetHandle());
    Type(u"x");
    EXPECT_EQ(BoxText(2), u"Robert Smith");
}

TEST_F(UserInfoTest, RequestWithoutAnswerEndsWithNoAnswerAfterTenSeconds) {
    OpenInfo(u"2000");
    // Stops one millisecond short of the limit, then steps onto it: 9999 + 1 = 10000. The message
    // appears in box 2, which otherwise shows the name.
    Advance(9999);
    EXPECT_EQ(BoxText(2), u"");
    Advance(1);
    EXPECT_EQ(BoxText(2), u"No answer from the server");
}

TEST_F(UserInfoTest, AnsweredRequestOrOneWhoseConnectionDropsEndsAsItShould) {
    UserInfoWindow* window = OpenInfo(u"2000");
    Reply(window->InfoHandler()->requestId(), ts::BasicInfoData(Details()));
    // Twice the ten second limit, so a timeout that the reply failed to cancel would have replaced
    // the name by now.
    Advance(20000);
    EXPECT_EQ(BoxText(2), u"Robert Smith") << "an answered request is left alone";

    // The first request is already answered, so a new one is needed to have something pending. No
    // time is advanced afterwards: the message must come from the disconnect, not from the
    // timeout.
    window->RequestInformation();
    PostToUI(make_t<EventDisconnectedBOS>(0));
    DispatchUIEvents();
    Pump();
    EXPECT_EQ(BoxText(2), u"No answer from the server");
}

// What the server does not know stays empty instead of showing zeros or lone spaces.
TEST_F(UserInfoTest, UnknownFieldsShowEmpty) {
    struct Row {
        const char* name;
        uint16_t age;
        uint8_t gender;
        uint16_t year;
        uint8_t month;
        uint8_t day;
        std::u16string genderAndAge;
        std::u16string birth;
    };
    // Zero stands for unknown in the numeric fields. A box that joins two values must drop the
    // missing one and its blank: gender 1 with age 0 gives "Female", not "Female 0".
    const Row rows[] = {
        {"nothing", 0, 0, 0, 0, 0, u"", u""},
        {"gender only", 0, 1, 0, 0, 0, u"Female", u""},
        {"age only", 31, 0, 0, 0, 0, u"31", u""},
        {"all", 27, 2, 1980, 3, 5, u"Male 27", u" 5.03.1980"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserInfoWindow* window = OpenInfo(u"2000");
        const uint32_t id = window->InfoHandler()->requestId();
        ts::UserInfo info;
        info.age = row.age;
        info.gender = row.gender;
        info.birthYear = row.year;
        info.birthMonth = row.month;
        info.birthDay = row.day;
        // Both replies are sent even when nearly empty, so the empty boxes below result from
        // unknown values and not from an answer still missing.
        Reply(id, ts::BasicInfoData(info));
        Reply(id, ts::MoreInfoData(info));
        EXPECT_EQ(BoxText(2), u"");
        EXPECT_EQ(BoxText(4), u"");
        EXPECT_EQ(BoxText(5), u"");
        EXPECT_EQ(BoxText(6), row.genderAndAge);
        EXPECT_EQ(BoxText(7), row.birth);
        DestroyWindow(window->GetHandle());
        Pump();
    }
}

TEST_F(UserInfoTest, RepliesOfAnOlderRequestAreIgnored) {
    UserInfoWindow* window = OpenInfo(u"2000");
    // Read before the command, because 41020 starts a new request and the handler then holds the
    // new id.
    const uint32_t first = window->InfoHandler()->requestId();
    Command(window->GetHandle(), 41020);
    ASSERT_EQ(RequestIds().size(), 2u);
    const uint32_t second = window->InfoHandler()->requestId();
    ASSERT_NE(first, second);
    ts::UserInfo late = Details();
    late.nick = "Late";
    Reply(first, ts::BasicInfoData(late));
    EXPECT_EQ(BoxText(UserInfoWindow::kNickBox), u"Bob");
    Reply(second, ts::BasicInfoData(Details()));
    EXPECT_EQ(BoxText(UserInfoWindow::kNickBox), u"Bobby");
    // A failed reply leaves the fields as they are.
    ts::UserInfo failed = Details();
    failed.result = 0x32;
    Reply(second, ts::BasicInfoData(failed));
    EXPECT_EQ(BoxText(UserInfoWindow::kNickBox), u"Bobby");
}

// replied and authRequired set what the server does; awaiting is the authorization state the added
// contact must then have.
struct AddRow {
    const char* name;
    bool replied;
    bool authRequired;
    bool awaiting;
};

class SearchAddTest : public UserInfoTest, public ::testing::WithParamInterface<AddRow> {};

TEST_P(SearchAddTest, FindsAUserByUinAndAddsItToTheGroup) {
    UserInfoWindow* window = OpenSearch();
    ASSERT_TRUE(window->SearchMode());
    // Kept apart from the window pointer, because the add closes the window and the check for that
    // needs the handle.
    const HWND handle = window->GetHandle();
    EXPECT_EQ(GetWindowText(handle), u"user info");
    EXPECT_EQ(window->FocusIndex(), UserInfoWindow::kUinBox);
    EXPECT_EQ(phone().chrome().labels[0], u"Close");
    const HMENU popup = GetSubMenu(window->GetMenu(), 1);
    EXPECT_EQ(GetMenuString(popup, 41020, MF_BYCOMMAND), u"Search");
    EXPECT_EQ(GetMenuString(popup, 1, MF_BYPOSITION), u"Add to group");
    const HMENU groups = window->GroupMenu();
    ASSERT_EQ(GetMenuItemCount(groups), 2);
    EXPECT_EQ(GetMenuString(groups, 63500, MF_BYCOMMAND), u"Friends");
    // The command id gives only the place in the menu; the group id is in the item data. The
    // second item is 63501 and carries 7.
    EXPECT_EQ(GetMenuItemData(groups, 63501, MF_BYCOMMAND), 7u);

    // Nothing happens without a UIN.
    Command(handle, 41020);
    Command(handle, 63501);
    EXPECT_TRUE(RequestIds().empty());
    EXPECT_TRUE(IsWindow(handle));

    window->Box(UserInfoWindow::kUinBox)->SetText(u"3000");
    Command(handle, 41020);
    ASSERT_EQ(RequestIds().size(), 1u);
    // Without a reply it is unknown whether the user demands authorization, so the contact must
    // count as awaiting it, and its UIN serves as its name.
    if (GetParam().replied) {
        ts::UserInfo info = Details();
        info.authRequired = GetParam().authRequired;
        Reply(window->InfoHandler()->requestId(), ts::BasicInfoData(info));
    }
    Command(handle, 63501);
    // The new contact is looked up only once AcceptEdits has run on the list; the tests that move
    // a contact keep the same order.
    AcceptEdits(*list_);
    const t_ptr<Buddy> added = list_->FindContact(u"3000");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->GroupId(), 7);
    EXPECT_EQ(added->AwaitingAuthorization(), GetParam().awaiting);
    EXPECT_EQ(added->DisplayName(), GetParam().replied ? u"Bobby" : u"3000");
    EXPECT_FALSE(IsWindow(handle));
    // Offline contacts are hidden here, so the new one is not listed yet.
    EXPECT_EQ(phone().chrome().title, u"Added; offline ones are hidden");
    // Closing must also take the window's handler out of the chain, where opening had put it.
    EXPECT_TRUE(engine_.chain.empty());
}

// The row's name becomes the end of the test's name, where googletest accepts only letters, digits
// and underscores, so it must not contain blanks.
INSTANTIATE_TEST_SUITE_P(Authorization, SearchAddTest,
                         ::testing::Values(AddRow{"FreeUser", true, false, false},
                                           AddRow{"AuthorizationRequired", true, true, true},
                                           AddRow{"NoReply", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first search fills the boxes with Bobby. The second must clear them by itself, since in the
// "no reply" round no answer comes that could do it.
TEST_F(UserInfoTest, ASearchThatFindsNobodyLeavesNothingOfTheUserBefore) {
    for (const bool failedReply : {true, false}) {
        SCOPED_TRACE(failedReply ? "failed reply" : "no reply");
        UserInfoWindow* window = OpenSearch();
        const HWND handle = window->GetHandle();
        window->Box(UserInfoWindow::kUinBox)->SetText(u"3000");
        Command(handle, 41020);
        Reply(window->InfoHandler()->requestId(), ts::BasicInfoData(Details()));
        Reply(window->InfoHandler()->requestId(), ts::NotesInfoData(Details()));
        ASSERT_EQ(BoxText(UserInfoWindow::kNickBox), u"Bobby");

        // Each round needs its own number: the list lives through both rounds, and a contact it
        // already holds would not be added again.
        const std::u16string uin = failedReply ? u"4000" : u"4001";
        window->Box(UserInfoWindow::kUinBox)->SetText(uin);
        Command(handle, 41020);
        if (failedReply) {
            ts::UserInfo none;
            none.result = 0x32;
            Reply(window->InfoHandler()->requestId(), ts::BasicInfoData(none));
        }
        for (int i = UserInfoWindow::kNickBox; i < UserInfoWindow::kBoxCount; ++i) {
            EXPECT_EQ(BoxText(i), u"") << "box " << i;
        }
        Command(handle, 63501);
        AcceptEdits(*list_);
        const t_ptr<Buddy> added = list_->FindContact(uin);
        ASSERT_TRUE(added);
        // A leftover nick would give user 4000 or 4001 the name of user 3000.
        EXPECT_EQ(added->DisplayName(), uin);
        EXPECT_TRUE(added->AwaitingAuthorization());
    }
}

TEST_F(UserInfoTest, AddingAKnownContactDoesNothing) {
    UserInfoWindow* window = OpenSearch();
    window->Box(UserInfoWindow::kUinBox)->SetText(u"2000");
    // No search comes first, so the contact must be recognised from the UIN box alone. The command
    // names group 7, yet Bob stays in group 5 and the window stays open.
    Command(window->GetHandle(), 63501);
    EXPECT_TRUE(IsWindow(window->GetHandle()));
    EXPECT_EQ(bob_->GroupId(), 5);
    EXPECT_EQ(phone().chrome().title, u"Bob is already in the list");
}

TEST_F(UserInfoTest, InfoModeMovesTheContactAndSaveRenamesIt) {
    auto main = OpenMainWindow();
    UserInfoWindow* window = OpenInfo(u"2000");
    const HWND handle = window->GetHandle();
    EXPECT_EQ(GetMenuString(GetSubMenu(window->GetMenu(), 1), 1, MF_BYPOSITION), u"Move to group");
    // In info mode this command moves the contact and leaves the window open; in search mode the
    // same command adds one and closes it.
    Command(handle, 63501);
    AcceptEdits(*list_);
    EXPECT_EQ(bob_->GroupId(), 7);
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(phone().chrome().title, u"Moved to Work");

    window->Box(UserInfoWindow::kNickBox)->SetText(u"Robert");
    Command(handle, IDM_SAVE);
    EXPECT_EQ(bob_->DisplayName(), u"Robert");
    // Kept in the cache, so the next start has it too.
    ContactListOptions options;
    options.directory = directory_;
    options.readSettings = [] { return ContactListSettings{}; };
    // This second list has no engine and reads the same directory, so it can know the new name
    // only if saving wrote it to the cache.
    const auto reread = make_t<ContactList>(nullptr, Text(kOwnUin), options);
    reread->LoadCache();
    ASSERT_TRUE(reread->FindContact(u"2000"));
    EXPECT_EQ(reread->FindContact(u"2000")->DisplayName(), u"Robert");
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_TRUE(engine_.chain.empty());
    EXPECT_EQ(GetForegroundWindow(), main->GetHandle());
    // Gone from the dispatcher too.
    Deliver(make_t<EventNotesInfoReceived>(true, Text(u"late")));
}

TEST_F(UserInfoTest, SaveWithoutTypingKeepsTheLocalNickWhenTheServerHasNone) {
    UserInfoWindow* window = OpenInfo(u"2000");
    // The reply is good and only its nick is empty: the name line is filled, the nick box keeps
    // Bob, and saving must not store an empty name.
    ts::UserInfo nameless = Details();
    nameless.nick.clear();
    Reply(window->InfoHandler()->requestId(), ts::BasicInfoData(nameless));
    EXPECT_EQ(BoxText(UserInfoWindow::kNickBox), u"Bob");
    EXPECT_EQ(BoxText(UserInfoWindow::kFirstLine), u"Robert Smith");
    Command(window->GetHandle(), IDM_SAVE);
    EXPECT_EQ(bob_->DisplayName(), u"Bob");
}

TEST_F(UserInfoTest, OfflineGraysSearchAndGroupsAndSendsNothing) {
    engine_.SetOnline(false);
    UserInfoWindow* window = OpenInfo(u"2000");
    const HMENU popup = GetSubMenu(window->GetMenu(), 1);
    EXPECT_TRUE(GetMenuState(popup, 41020, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED);
    // Goes straight to the window, past the grayed item, so the window itself has to refuse the
    // search while offline.
    Command(window->GetHandle(), 41020);
    EXPECT_TRUE(RequestIds().empty());

    // The menu follows the connection from then on.
    engine_.SetOnline(true);
    // The engine's state is changed before the event is delivered, so the two agree. popup is
    // still the handle fetched earlier, so the menu must be updated in place.
    Deliver(make_t<EventOnline>());
    EXPECT_FALSE(GetMenuState(popup, 41020, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED);
    engine_.SetOnline(false);
    Deliver(make_t<EventOffline>());
    EXPECT_TRUE(GetMenuState(popup, 41020, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(UserInfoTest, TheGroupMenuListsEveryGroup) {
    constexpr int kGroups = 40;
    for (int i = 0; i < kGroups; ++i) {
        list_->Groups()->Append(make_t<Group>(static_cast<int16_t>(100 + i),
                                              Text(u"G" + std::u16string(*IntToWide(i)))));
    }
    UserInfoWindow* window = OpenInfo(u"2000");
    const HMENU groups = window->GroupMenu();
    // The fixture's two groups come first, which makes 42 items with commands 63500 to 63541. The
    // last is G39 with group id 100 + 39 = 139.
    ASSERT_EQ(GetMenuItemCount(groups), kGroups + 2);
    const UINT last = 63500 + kGroups + 1;
    EXPECT_EQ(GetMenuString(groups, last, MF_BYCOMMAND), u"G39");
    // 63541 fits the 16 bits of a WORD, but it is above 32767 and would turn negative in a signed
    // 16-bit value.
    Command(window->GetHandle(), static_cast<WORD>(last));
    AcceptEdits(*list_);
    EXPECT_EQ(bob_->GroupId(), 139);
}

TEST_F(UserInfoTest, UpAndDownMoveTheFocusAndTheNotesLeaveOnlyFromTheirFirstLine) {
    UserInfoWindow* window = OpenInfo(u"2000");
    Key(PhoneKey::Up);
    EXPECT_EQ(window->FocusIndex(), 0);
    Key(PhoneKey::Up);
    EXPECT_EQ(window->FocusIndex(), 0);
    // Ten presses are more than the eight steps from the first box to the last, so the focus must
    // stop there and not wrap round.
    for (int i = 0; i < 10; ++i) {
        Key(PhoneKey::Down);
    }
    EXPECT_EQ(window->FocusIndex(), UserInfoWindow::kNotesBox);
    EXPECT_EQ(GetFocus(), window->Box(UserInfoWindow::kNotesBox)->GetHandle());
    Type(u"one");
    Key(PhoneKey::Return);
    Type(u"two");
    // On the second line: the caret goes up, the focus stays.
    Key(PhoneKey::Up);
    EXPECT_EQ(window->FocusIndex(), UserInfoWindow::kNotesBox);
    // The caret is on the first line by now, so the same key leaves the box.
    Key(PhoneKey::Up);
    EXPECT_EQ(window->FocusIndex(), UserInfoWindow::kNotesBox - 1);
}

TEST_F(UserInfoTest, ExtensionErrorsShowTheIcqErrorBox) {
    UserInfoWindow* window = OpenInfo(u"2000");
    PhoneChrome seen;
    bool shown = false;
    // Queued before Deliver, which is held up while the modal box is open. The callback copies the
    // screen state first and then closes the box with F1, so the checks below work on the copy.
    phone().RunSoon([&] {
        shown = phone().MessageBoxShown();
        seen = phone().chrome();
        Key(PhoneKey::F1);
    });
    // 21 is 0x15, the family of the packets that Reply builds; the 4 further down is a foreign
    // one.
    Deliver(make_t<EventICQErrorReceived>(21, 1, Text(u"No such user")));
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen.title, u"ICQ error");
    EXPECT_FALSE(phone().MessageBoxShown());
    // Errors of other families are not this window's.
    Deliver(make_t<EventICQErrorReceived>(4, 1, Text(u"other")));
    EXPECT_FALSE(phone().MessageBoxShown());
    EXPECT_TRUE(IsWindow(window->GetHandle()));
}

// Makes a picture for people to look at and compares nothing, so it runs only when a target
// directory is given.
TEST_F(UserInfoTest, Screenshot) {
    const char* dir = std::getenv("VASTREN_SCREENSHOT_DIR");
    if (!dir) {
        GTEST_SKIP() << "set VASTREN_SCREENSHOT_DIR to keep a picture of the window";
    }
    UserInfoWindow* window = OpenInfo(u"2000");
    const uint32_t id = window->InfoHandler()->requestId();
    Reply(id, ts::BasicInfoData(Details()));
    Reply(id, ts::MoreInfoData(Details()));
    Reply(id, ts::NotesInfoData(Details()));
    Grab().save(std::string(dir) + "/user_info.png");
}

}  // namespace
}  // namespace vastren::testing
