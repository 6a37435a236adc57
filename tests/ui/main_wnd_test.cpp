// The main window: start-up with and without an account, status texts, the status line,
// menu preparation, the group submenu, the dialogs it runs, Quit, and the history repair.
#include <filesystem>
#include <fstream>

#include "common/accept_edits.h"
#include "config/password_protection.h"
#include "contacts/contact_list_factory.h"
#include "history/history.h"
#include "protocol/family04.h"
#include "resources/dialogs.h"
#include "resources/menus.h"
#include "ui/about_wnd.h"
#include "ui/account_dialog.h"
#include "ui/qt/controls.h"
#include "ui/qt/menus.h"
#include "ui/qt/notify.h"
#include "ui/startup.h"
#include "ui_fixture.h"

namespace vastren::testing {
namespace {

namespace cmd = resources::cmd;

// Menu commands are sent straight to the window, so a test can run one without opening the menu,
// even one that the menu would show grayed.
class MainWndTest : public UiFixture {
protected:
    void Command(UINT command) {
        // If the command runs a dialog or a box, SendMessage returns only when that has closed.
        // Whatever answers it has to be set with WhileModal before this call.
        SendMessage(Main().GetHandle(), WM_COMMAND, MAKELONG(static_cast<WORD>(command), 0), 0);
        Pump();
    }
    void PrepareMenu() {
        // The window sets the items when it gets this message, so item states are out of date
        // until it has been sent again after a change.
        SendMessage(Main().GetHandle(), WM_INITMENUPOPUP, MenuToParam(Main().UserPopup()), 0);
    }
    bool Grayed(UINT item, UINT by = MF_BYCOMMAND) {
        // A missing item gives kNoMenuItem and no usable flags, so ask Present first for an item
        // that may be absent.
        return (GetMenuState(Main().UserPopup(), item, by) & MF_GRAYED) != 0;
    }
    bool Present(UINT command) {
        return GetMenuState(Main().UserPopup(), command, MF_BYCOMMAND) != kNoMenuItem;
    }
    void Select(int downs) {
        // Starting from no selection, downs = 1 selects the first row and downs = 2 the second; a
        // notice row counts too.
        Press(PhoneKey::Down, downs);
        Screen();
    }
    // Answers the next message box with its left key and tells its caption.
    std::u16string AnswerBox(int key, std::function<void()> run) {
        // Stays empty if no box came up, so comparing it also proves that there was one.
        std::u16string caption;
        // The answer is set before run() because run() blocks inside the box. Title, text and
        // labels are copied before the key is pressed, as the box is gone afterwards. The key is
        // an index into the labels: with OK and Cancel, 0 is OK and 1 is Cancel.
        WhileModal([&] {
            EXPECT_TRUE(phone().MessageBoxShown());
            caption = phone().chrome().title;
            boxText_ = phone().MessageBoxText();
            boxLabels_ = phone().chrome().labels;
            phone().PressSoftKey(key);
        });
        run();
        return caption;
    }
    // What the last answered box said and offered.
    std::u16string boxText_;
    std::array<std::u16string, 2> boxLabels_;
};

TEST_F(MainWndTest, StartWithoutAccountAsksForOneAndCancelEnds) {
    // An empty UIN in an existing file counts as no account; the next test covers a file that does
    // not exist.
    WriteConfig([](Config& c) { c.setUIN(make_s<std::u16string>(u"")); });
    ASSERT_TRUE(AccountMissing());
    std::u16string title;
    WhileModal([&] {
        title = phone().chrome().title;
        phone().PressSoftKey(1);
    });
    // Cancelling the dialog yields no windows at all, and the search by class name below confirms
    // that none was left behind.
    EXPECT_FALSE(StartApplication(SW_SHOW, OfflineEngine()).has_value());
    EXPECT_EQ(title, u"Account");
    EXPECT_FALSE(FindWindow(std::u16string_view(MainWnd::kClassName), std::nullopt));
}

TEST_F(MainWndTest, StartWithoutAccountSavesTheOneGivenAndOpensTheMainWindow) {
    std::filesystem::remove(Config::filePath());
    WhileModal([&] {
        const HWND dialog = phone().TopWindow();
        // An empty UIN keeps the dialog open.
        phone().PressSoftKey(0);
        Pump();
        // The same handle on top shows that the first dialog stayed, not that it closed and a new
        // one opened.
        EXPECT_EQ(phone().TopWindow(), dialog);
        SetDlgItemText(dialog, resources::ctl::kUin, u"424242");
        SetDlgItemText(dialog, resources::ctl::kPassword, u"pw");
        phone().PressSoftKey(0);
    });
    std::optional<StartedWindows> started = StartApplication(SW_SHOW, OfflineEngine());
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(started->main);
    // Hands the window to the fixture in place of the one OpenMain would have made.
    main_ = started->main;
    EXPECT_EQ(*ReadConfig()->getUIN(), u"424242");
    EXPECT_EQ(*ReadConfig()->getPassword(), u"pw");
    Pump();
    EXPECT_EQ(phone().TopWindow(), main_->GetHandle());
    EXPECT_EQ(phone().chrome().title, u"Vastren");
    EXPECT_EQ(phone().chrome().labels[0], u"Quit");
    EXPECT_EQ(phone().chrome().labels[1], u"Menu");
    EXPECT_EQ(main_->StatusText(), u"Disconnected");
    // The dispatcher is a separate window that the fixture's main_ does not cover, so the test
    // destroys it itself.
    DestroyWindow(started->dispatcher->GetHandle());
}

// A stored password whose key is lost is asked for, not replaced by an empty one.
TEST_F(MainWndTest, StartWithAnUnreadablePasswordSaysSoAndAsksForIt) {
    WriteConfig([](Config& c) {
        c.setUIN(make_s<std::u16string>(u"424242"));
        c.setPassword(make_s<std::u16string>(u"old"));
    });
    // The password was stored while the key existed. Removing the key file afterwards leaves an
    // account with a UIN whose password cannot be read, which differs from having no account.
    std::filesystem::remove(KeyFilePath());
    ASSERT_TRUE(PasswordUnreadable());
    std::u16string boxCaption;
    WhileModal([&] {
        EXPECT_TRUE(phone().MessageBoxShown());
        boxCaption = phone().chrome().title;
        phone().PressSoftKey(0);
        // The dialog opens only after the box has closed, so its answer is set from inside the
        // answer to the box.
        WhileModal([&] {
            const HWND dialog = phone().TopWindow();
            phone().PressSoftKey(0);  // an empty password keeps the dialog open
            Pump();
            EXPECT_EQ(phone().TopWindow(), dialog);
            SetDlgItemText(dialog, resources::ctl::kPassword, u"new");
            phone().PressSoftKey(0);
        });
    });
    std::optional<StartedWindows> started = StartApplication(SW_SHOW, OfflineEngine());
    ASSERT_TRUE(started.has_value());
    main_ = started->main;
    EXPECT_EQ(boxCaption, u"Password");
    // Saving the new password also ends the unreadable state, so the next start would not ask
    // again.
    EXPECT_FALSE(ReadConfig()->passwordUnreadable());
    EXPECT_EQ(*ReadConfig()->getPassword(), u"new");
    DestroyWindow(started->dispatcher->GetHandle());
}

TEST_F(MainWndTest, EveryEventOfTheTableSetsItsStatusText) {
    OpenMain();
    // The rows run in order on one window. Status 7 on the server has no name and clears the text,
    // while the last row must leave the text of the row before it, "Disconnected", unchanged.
    const std::pair<t_ptr<Event>, std::u16string> rows[] = {
        {make_t<EventNetworkConnecting>(), u"Connecting to network..."},
        {make_t<EventNetworkConnected>(), u"Connected"},
        {make_t<EventLoggingOn>(), u"Logging on..."},
        {make_t<EventLoginConnectionFailed>(), u"Connection failed"},
        {make_t<EventOnline>(), u"Online"},
        {make_t<EventStatusOnServer>(uint16_t{1}), u"Away"},
        {make_t<EventBOSConnectionFailed>(), u"Connection failed"},
        {make_t<EventOffline>(), u"Offline"},
        {make_t<EventStatusOnServer>(uint16_t{7}), u""},
        {make_t<EventNetworkDisconnected>(), u"Disconnected"},
        {make_t<EventMessageNotSent>(make_s<std::u16string>(u"1")), u"Disconnected"},
    };
    for (const auto& [event, text] : rows) {
        // The handler is called directly, so no engine or connection takes part.
        Main().Handle(event);
        EXPECT_EQ(Main().StatusText(), text) << event->type();
    }
}

TEST_F(MainWndTest, StatusLineShowsTheChosenStatusOnceOnline) {
    OpenMain();
    // Going online shows the name of the status the user asked for, so this gives "Occupied" and
    // not "Online".
    Main().Engine().SetDesiredStatus(kStatusOccupied);
    Main().Handle(make_t<EventOnline>());
    EXPECT_EQ(Main().StatusText(), u"Occupied");
    Main().Engine().SetOnline(true);
    // With the engine marked online, the new status shows at once, without an event from the
    // server.
    Command(cmd::kStatusAway);
    EXPECT_EQ(Main().StatusText(), u"Away");
    // No real connection stands behind this flag, so it is put back before the fixture is taken
    // down.
    Main().Engine().SetOnline(false);
}

TEST_F(MainWndTest, WaitBeforeAReconnectCountsDownThenSaysConnecting) {
    OpenMain();
    Main().Handle(make_t<EventOffline>());
    // The wait is rounded up to whole seconds: 2500 ms starts at 3. Each tick takes one off, and
    // at zero the text becomes "Connecting..." and stays there on further ticks.
    Main().Handle(make_t<EventRetryScheduled>(2500));
    EXPECT_EQ(Main().StatusText(), u"Reconnecting in 3 s");
    const std::u16string expected[] = {u"Reconnecting in 2 s", u"Reconnecting in 1 s",
                                       u"Connecting...", u"Connecting..."};
    for (const std::u16string& text : expected) {
        // The tick is sent by hand, so the test does not wait for real seconds.
        SendMessage(Main().GetHandle(), WM_TIMER, MainWnd::kReconnectTimer, 0);
        EXPECT_EQ(Main().StatusText(), text);
    }
    // Reports of the failed attempt show until the next tick of the wait; the next
    // attempt's own texts end it, and so does choosing Offline.
    Main().Handle(make_t<EventRetryScheduled>(60000));
    Main().Handle(make_t<EventLoginConnectionFailed>());
    Main().Handle(make_t<EventOffline>());
    EXPECT_EQ(Main().StatusText(), u"Offline");
    SendMessage(Main().GetHandle(), WM_TIMER, MainWnd::kReconnectTimer, 0);
    // The failure texts covered the count but did not stop it: 60000 ms is 60 s, less this one
    // tick.
    EXPECT_EQ(Main().StatusText(), u"Reconnecting in 59 s");
    Main().Handle(make_t<EventLoggingOn>());
    EXPECT_EQ(Main().StatusText(), u"Logging on...");
    Main().Handle(make_t<EventRetryScheduled>(60000));
    Command(cmd::kStatusOffline);
    EXPECT_EQ(Main().StatusText(), u"Offline");
    // A late tick after choosing Offline must not bring the count down back.
    SendMessage(Main().GetHandle(), WM_TIMER, MainWnd::kReconnectTimer, 0);
    EXPECT_EQ(Main().StatusText(), u"Offline");
}

TEST_F(MainWndTest, DeleteAsksFirstAndCancelKeepsTheContact) {
    OpenMain();
    AddContact(u"1001", u"Bob", kStatusOnline);
    Select(1);
    // The menu offers Delete only while online, so the test puts the engine in that state first.
    Main().Engine().SetOnline(true);
    AnswerBox(1, [&] { Command(cmd::kDelete); });
    EXPECT_EQ(boxText_, u"Delete Bob?");
    EXPECT_EQ(boxLabels_, (std::array<std::u16string, 2>{u"OK", u"Cancel"}));
    EXPECT_TRUE(Contacts().FindContact(u"1001"));
    AnswerBox(0, [&] { Command(cmd::kDelete); });
    // Confirming the box only sends the request; the contact leaves the list once AcceptEdits has
    // played the server's consent.
    AcceptEdits(Contacts());
    EXPECT_FALSE(Contacts().FindContact(u"1001"));
    Main().Engine().SetOnline(false);
}

TEST_F(MainWndTest, AMessageNamesItsSenderInTheTitleUnlessItsChatIsInFront) {
    OpenMain();
    const t_ptr<Buddy> bob = AddContact(u"1001", u"Bob", kStatusOnline);
    auto message = make_t<ICQMessage>();
    message->senderUin = u"1001";
    message->text = u"hi";
    Main().Handle(make_t<EventIncomingMessage>(message));
    EXPECT_EQ(phone().chrome().title, u"Message from Bob");

    Contacts().OpenChatWindow(bob);
    Pump();
    const std::u16string chatTitle = GetWindowText(GetForegroundWindow());
    // Clears the note of the first message. Otherwise the title could still name Bob from before,
    // and the check below would fail for the wrong reason.
    ShowScreenNote(u"");
    Main().Handle(make_t<EventIncomingMessage>(message));
    // With Bob's chat in front, the title stays that of the chat.
    EXPECT_EQ(phone().chrome().title, chatTitle);
}

TEST(FirstWordsTest, CutsAtASpaceAndMarksTheCut) {
    // Each line break character becomes one space, hence two for "\r\n". Limit 12 gives "many
    // words g", which is cut back to the last space; a word without a space is cut at the limit
    // itself. In the last row the limit would split a surrogate pair, so the cut moves back to 7
    // units. The ellipsis is added on top of the limit.
    const std::tuple<std::u16string, size_t, std::u16string> rows[] = {
        {u"short", 10, u"short"},
        {u"line one\r\nline two", 40, u"line one  line two"},
        {u"many words go past it", 12, u"many words\u2026"},
        {u"unbrokenwordthatislong", 8, u"unbroken\u2026"},
        {u"abcdefg\U0001F600x", 8, u"abcdefg\u2026"},
    };
    for (const auto& [text, limit, expected] : rows) {
        EXPECT_EQ(FirstWords(text, limit), expected);
    }
}

TEST_F(MainWndTest, StatusLineIsCentredAtTheBottom) {
    OpenMain();
    // Four contacts with different statuses and marks fill the list, which also gives the optional
    // screenshot something to show.
    AddContact(u"1001", u"Alice", kStatusOnline)->SetUnread(true);
    AddContact(u"1002", u"Bob", kStatusAway)->SetTyping(true);
    AddContact(u"1003", u"", kStatusDoNotDisturb)->SetAuthRequested(true);
    AddContact(u"1004", u"Dora", kStatusOffline, 0)->SetConversation(true);
    Select(2);
    const ScreenImage screen = Screen();
    // The list takes the upper 170 pixels of the client area; the status line has the 12 below it.
    const Area line(0, kClientTop + 170, 176, 12);
    ASSERT_TRUE(HasInk(screen, line, kBackgroundRgb));
    // The bounds start inverted so that the first inked pixel replaces both. The assertion above
    // guarantees that there is one.
    int left = 176;
    int right = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = 0; x < 176; ++x) {
            if ((screen.pixel(x, y) & 0xFFFFFF) != kBackgroundRgb) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // The middle of the ink may be 3 pixels off the centre at 88: ink from 60 to 115 has its
    // middle at 87 and passes.
    EXPECT_LE(std::abs((left + right) / 2 - 88), 3);
    EXPECT_LT(Distance(InkOf(screen, line), 0), 200);
    // A picture is saved only if the variable is set, and its value is the file path.
    if (const char* shot = std::getenv("VASTREN_SCREENSHOT")) {
        screen.save(shot);
    }
}

TEST_F(MainWndTest, OnlineBringsStatusTextAndTheNoticeOfARefusal) {
    OpenMain();
    Main().Handle(make_t<EventAuthorizerConnectionRejected>());
    // The refusal goes into the contact list as a notice, and the list draws it from there as its
    // first row.
    ASSERT_TRUE(Contacts().Notice());
    EXPECT_EQ(*Contacts().Notice(), u"ICQ connection refused");
    const ScreenImage screen = Screen();
    EXPECT_TRUE(IconAt(screen, resources::icon::kNotice, 1, kClientTop + 1));
}

// One state of the selected contact and the connection, with the items that must be enabled in it.
// Items not named there must be gray, so each case checks both directions.
struct MenuCase {
    const char* name;
    bool select;
    bool online;
    bool debug;  // Repair history is shown only with it
    // False gives the contact item id 0, which turns "Move to group" into "Add to group".
    bool onServer;
    bool awaitingAuth;
    bool askedAuth;
    // The items left enabled, by name.
    std::string_view enabled;

    // gtest finds this by its name and prints the case name in place of the raw bytes.
    friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }
};

class MenuPreparationTest : public MainWndTest, public ::testing::WithParamInterface<MenuCase> {
protected:
    bool Enabled(std::string_view item) {
        const std::string_view all = GetParam().enabled;
        // A hit counts only as a whole word between spaces or ends, so part of a longer name does
        // not match. The search goes on one character further after a rejected hit. An empty list
        // enables nothing.
        for (size_t at = all.find(item); at != std::string_view::npos;
             at = all.find(item, at + 1)) {
            const bool startsWord = at == 0 || all[at - 1] == ' ';
            const bool endsWord = at + item.size() == all.size() || all[at + item.size()] == ' ';
            if (startsWord && endsWord) {
                return true;
            }
        }
        return false;
    }
};

TEST_P(MenuPreparationTest, GraysAndEnablesTheUserPopup) {
    const MenuCase& c = GetParam();
    WriteConfig([&](Config& config) { config.debugSwitch = c.debug; });
    OpenMain();
    const t_ptr<Buddy> contact = AddContact(u"1001", u"Bob", kStatusOnline);
    if (!c.onServer) {
        contact->SetItemId(0);
    }
    contact->SetAwaitingAuthorization(c.awaitingAuth);
    contact->SetAuthRequested(c.askedAuth);
    if (c.select) {
        Select(1);
    }
    // The connection state and the selection must be settled before PrepareMenu, which fixes the
    // item states from them.
    Main().Engine().SetOnline(c.online);
    PrepareMenu();
    EXPECT_EQ(!Grayed(cmd::kChat), Enabled("chat"));
    EXPECT_EQ(!Grayed(cmd::kInfo), Enabled("info"));
    // The move entry is a submenu without a command id, so it is looked up by position.
    EXPECT_EQ(!Grayed(MainWnd::kMoveToGroupPosition, MF_BYPOSITION), Enabled("move"));
    EXPECT_EQ(!Grayed(cmd::kRequestAuth), Enabled("request"));
    EXPECT_EQ(!Grayed(cmd::kAuthorize), Enabled("authorize"));
    EXPECT_EQ(!Grayed(cmd::kDelete), Enabled("delete"));
    EXPECT_EQ(!Grayed(cmd::kFindUser), Enabled("find"));
    // Without debug the item must be absent, not just gray, so its state is read only when it is
    // there. With debug it is enabled only for a selected contact while offline: the case "Online"
    // does not name it.
    EXPECT_EQ(Present(cmd::kRepairHistory), c.debug);
    if (c.debug) {
        EXPECT_EQ(!Grayed(cmd::kRepairHistory), Enabled("repair"));
    }
    if (c.select) {
        EXPECT_EQ(GetMenuString(Main().UserPopup(), MainWnd::kMoveToGroupPosition, MF_BYPOSITION),
                  c.onServer ? u"Move to group" : u"Add to group");
    }
    // The engine was marked online by hand for some cases and goes back to offline for the
    // teardown.
    Main().Engine().SetOnline(false);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MenuPreparationTest, ::testing::Values(
    //        name              select online debug  server await  asked  enabled
    MenuCase{"NoneOffline",     false, false, true,  true,  false, false, ""},
    MenuCase{"NoneOnline",      false, true,  false, true,  false, false, "find"},
    MenuCase{"Offline",         true,  false, true,  true,  false, false, "chat info repair"},
    MenuCase{"OfflineNoDebug",  true,  false, false, true,  false, false, "chat info"},
    MenuCase{"Online",          true,  true,  true,  true,  false, false, "chat info move delete find"},
    MenuCase{"OnlineAuth",      true,  true,  false, false, true,  true,
             "chat info move request authorize delete find"}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(MainWndTest, GroupSubmenuListsTheGroupsAndMovesTheContact) {
    OpenMain();
    AddGroup(3, u"Friends");
    AddGroup(7, u"Work");
    const t_ptr<Buddy> contact = AddContact(u"1001", u"Bob", kStatusOnline, 3);
    // The groups were added after the window was made; this event makes it fill the submenu from
    // them.
    Main().Handle(make_t<EventAccountChanged>());
    const HMENU groups = Main().GroupPopup();
    ASSERT_EQ(GetMenuItemCount(groups), 2);
    EXPECT_EQ(GetMenuItemID(groups, 0), 63500u);
    EXPECT_EQ(GetMenuString(groups, 1, MF_BYPOSITION), u"Work");
    // Command ids follow the position in the menu, starting at 63500, and the item data holds the
    // group id. So 63501 is the second entry and stands for group 7.
    EXPECT_EQ(GetMenuItemData(groups, 63501, MF_BYCOMMAND), 7u);

    Main().Engine().SetOnline(true);
    Command(63501);  // nothing selected: nothing moves
    // Accepting edits here brings to light a move that was sent by mistake, which would otherwise
    // stay pending and unseen.
    AcceptEdits(*ContactListOf(Main().Engine()));
    EXPECT_EQ(contact->GroupId(), 3);
    Select(1);
    Command(63501);
    EXPECT_EQ(contact->GroupId(), 3);  // until the server accepted it
    AcceptEdits(*ContactListOf(Main().Engine()));
    EXPECT_EQ(contact->GroupId(), 7);
    // The note in the title comes with the server's consent and names the new group.
    EXPECT_EQ(phone().chrome().title, u"Moved to Work");
}

// Every group the submenu lists can be chosen, not only the first 21.
TEST_F(MainWndTest, AGroupFarDownTheMoveSubmenuTakesTheContact) {
    OpenMain();
    for (int id = 1; id <= 30; ++id) {
        // The ids 1 to 30 give the characters from 'A' to '^', so the names all differ, though the
        // last few are not letters.
        AddGroup(id, u"Group " + std::u16string(1, static_cast<char16_t>(u'A' + id - 1)));
    }
    const t_ptr<Buddy> contact = AddContact(u"1001", u"Bob", kStatusOnline, 1);
    Main().Engine().SetOnline(true);
    Select(1);
    PrepareMenu();
    const HMENU groups = Main().GroupPopup();
    ASSERT_EQ(GetMenuItemCount(groups), 30);
    const UINT last = GetMenuItemID(groups, 29);
    // The target is read from the item, so the test does not depend on the order in which the
    // submenu sorts its groups.
    const auto target = static_cast<int>(GetMenuItemData(groups, last, MF_BYCOMMAND));
    Command(last);
    AcceptEdits(*ContactListOf(Main().Engine()));
    EXPECT_EQ(contact->GroupId(), target);
    // Bob starts in group 1, so without this check a command that does nothing could pass.
    EXPECT_NE(target, 1);
}

TEST_F(MainWndTest, MoveSubmenuIsBuiltWhenTheUserMenuOpens) {
    OpenMain();
    Main().Engine().SetOnline(true);
    AddContact(u"1001", u"Bob", kStatusOnline, 0);
    Select(1);
    // No group yet (a new account): the move makes the default one.
    PrepareMenu();
    ASSERT_EQ(GetMenuItemCount(Main().GroupPopup()), 1);
    EXPECT_EQ(GetMenuString(Main().GroupPopup(), 0, MF_BYPOSITION), u"General");
    // Data 0 marks the entry as the default group that does not exist yet.
    EXPECT_EQ(GetMenuItemData(Main().GroupPopup(), 63500, MF_BYCOMMAND), 0u);

    // The server list came after the window was made.
    AddGroup(3, u"Friends");
    PrepareMenu();
    // The count is still 1 because the real group takes the place of "General" and is not added
    // below it.
    ASSERT_EQ(GetMenuItemCount(Main().GroupPopup()), 1);
    EXPECT_EQ(GetMenuString(Main().GroupPopup(), 0, MF_BYPOSITION), u"Friends");
    EXPECT_FALSE(Grayed(MainWnd::kMoveToGroupPosition, MF_BYPOSITION));
}

TEST_F(MainWndTest, GroupsMenuCreatesRenamesAndDeletesGroups) {
    OpenMain();
    Main().Engine().SetOnline(true);
    const t_ptr<ContactList> list = ContactListOf(Main().Engine());
    // Makes the answer to a name dialog: it enters the text and presses the left key. The inner
    // lambda copies the pointer, as it runs later, when the dialog is up; the literals it points
    // to live on.
    const auto name = [this](const char16_t* text) {
        return [this, text] {
            SetDlgItemText(phone().TopWindow(), resources::ctl::kGroupName, text);
            phone().PressSoftKey(0);
        };
    };
    // The answer has to be in place first, since the command below does not return until the
    // dialog closes.
    WhileModal(name(u"Pals"));
    Command(cmd::kNewGroup);
    // The group joins the list once the server has accepted it, so the count is checked only after
    // this.
    AcceptEdits(*list);
    ASSERT_EQ(list->Groups()->Count(), 1);
    const t_ptr<Group> pals = list->Groups()->At(0);
    EXPECT_EQ(*pals->Name(), u"Pals");

    const HMENU groups = Main().GroupsPopup();
    // The rename and delete submenus are filled when their parent opens, so each change of groups
    // or contacts below is followed by this message.
    SendMessage(Main().GetHandle(), WM_INITMENUPOPUP, MenuToParam(groups), 0);
    const HMENU rename = GetSubMenu(groups, MainWnd::kRenameGroupPosition);
    ASSERT_EQ(GetMenuItemCount(rename), 1);
    EXPECT_EQ(GetMenuItemID(rename, 0), UINT{cmd::kFirstRenameGroup});
    WhileModal(name(u"Mates"));
    Command(cmd::kFirstRenameGroup);
    AcceptEdits(*list);
    // The rename changes the existing group object, so the pointer taken before it shows the new
    // name.
    EXPECT_EQ(*pals->Name(), u"Mates");

    // Only an empty group can go.
    const t_ptr<Buddy> bob = AddContact(u"1001", u"Bob", kStatusOnline, pals->Id());
    SendMessage(Main().GetHandle(), WM_INITMENUPOPUP, MenuToParam(groups), 0);
    const HMENU remove = GetSubMenu(groups, MainWnd::kDeleteGroupPosition);
    EXPECT_TRUE(GetMenuState(remove, cmd::kFirstDeleteGroup, MF_BYCOMMAND) & MF_GRAYED);
    // Takes Bob out of the group without a menu command, which leaves it empty. The Delete entry
    // changes only once the menu is prepared again.
    bob->MoveToGroup(0);
    SendMessage(Main().GetHandle(), WM_INITMENUPOPUP, MenuToParam(groups), 0);
    EXPECT_FALSE(GetMenuState(remove, cmd::kFirstDeleteGroup, MF_BYCOMMAND) & MF_GRAYED);
    // Deleting a group asks first; key 0 confirms, and the group goes when the server accepts.
    EXPECT_EQ(AnswerBox(0, [&] { Command(cmd::kFirstDeleteGroup); }), u"Delete group");
    AcceptEdits(*list);
    EXPECT_EQ(list->Groups()->Count(), 0);
}

TEST_F(MainWndTest, SettingsDialogSavesTheSwitchesAndTheListShowsOfflineContacts) {
    OpenMain();
    AddContact(u"1001", u"Bob", kStatusOffline);
    // Offline contacts are hidden at first, so the row that shows at the end can only come from
    // the switch.
    ASSERT_FALSE(HasInk(Screen(), RowRect(0), kBackgroundRgb));
    // These three start opposite to what the dialog sets below, so a switch that is not saved, or
    // saved to the wrong field, is noticed.
    WriteConfig([](Config& c) {
        c.sound = true;
        c.vibro = false;
        c.showNames = true;
    });
    WhileModal([&] {
        const HWND dialog = phone().TopWindow();
        EXPECT_EQ(phone().chrome().title, u"UI Settings");
        EXPECT_EQ(IsDlgButtonChecked(dialog, resources::ctl::kSound), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, resources::ctl::kVibration), BST_UNCHECKED);
        CheckDlgButton(dialog, resources::ctl::kShowOffline, BST_CHECKED);
        CheckDlgButton(dialog, resources::ctl::kSound, BST_UNCHECKED);
        CheckDlgButton(dialog, resources::ctl::kVibration, BST_CHECKED);
        CheckDlgButton(dialog, resources::ctl::kShowDateTime, BST_CHECKED);
        CheckDlgButton(dialog, resources::ctl::kShowNames, BST_UNCHECKED);
        CheckDlgButton(dialog, resources::ctl::kSendingAck, BST_CHECKED);
        phone().PressSoftKey(0);
    });
    Command(cmd::kInterface);
    const t_ptr<Config> saved = ReadConfig();
    EXPECT_TRUE(saved->showOffline);
    EXPECT_FALSE(saved->sound);
    EXPECT_TRUE(saved->vibro);
    EXPECT_TRUE(saved->showDT);
    EXPECT_FALSE(saved->showNames);
    EXPECT_TRUE(saved->sendingAck);
    // The open window takes the new setting by itself, so the test only pumps until the row has
    // been drawn.
    EXPECT_TRUE(
        PumpUntil([&] { return IconAt(Grab(), resources::icon::kOffline, 1, kClientTop + 1); }));
    EXPECT_LT(Distance(InkOf(Grab(), Area(18, kClientTop + 1, 60, 16)), RgbOf(RGB(220, 0, 0))), 90);
}

TEST_F(MainWndTest, SettingsCancelChangesNothing) {
    OpenMain();
    WhileModal([&] {
        CheckDlgButton(phone().TopWindow(), resources::ctl::kShowOffline, BST_CHECKED);
        phone().PressSoftKey(1);
    });
    Command(cmd::kInterface);
    EXPECT_FALSE(ReadConfig()->showOffline);
}

TEST_F(MainWndTest, AccountDialogReportsOnlyARealChange) {
    WriteConfig([](Config& c) { c.setPassword(make_s<std::u16string>(u"old")); });
    OpenMain();
    struct Row {
        std::u16string password;
        intptr_t result;
    };
    // The order counts: "old" equals the stored password and gives 0, then "new" differs and gives
    // 1. In both passes the dialog opens with "old", because the first one leaves it as it was.
    for (const Row& row : {Row{u"old", 0}, Row{u"new", 1}}) {
        // Neither of the two expected results, so a dialog that returned nothing would be noticed.
        intptr_t result = -1;
        WhileModal([&] {
            const HWND dialog = phone().TopWindow();
            EXPECT_EQ(GetDlgItemText(dialog, resources::ctl::kUin), kOwnUin);
            EXPECT_EQ(GetDlgItemText(dialog, resources::ctl::kPassword), u"old");
            SetDlgItemText(dialog, resources::ctl::kPassword, row.password);
            phone().PressSoftKey(0);
        });
        AccountDialog dialog;
        result = dialog.DoModal();
        EXPECT_EQ(result, row.result);
    }
    EXPECT_EQ(*ReadConfig()->getPassword(), u"new");
}

TEST_F(MainWndTest, QuitAndCancelLeavesEverythingAsItWas) {
    OpenMain();
    AddContact(u"1001", u"Bob", kStatusOnline);
    Select(1);
    // Key 1 is Cancel. The window, the selection and the registration with the engine must all
    // survive it, so Quit may not take anything down before it has the answer.
    const std::u16string caption = AnswerBox(1, [&] { Command(cmd::kQuit); });
    EXPECT_EQ(caption, u"Vastren");
    EXPECT_TRUE(IsWindow(Main().GetHandle()));
    EXPECT_FALSE(system().QuitCode().has_value());
    EXPECT_EQ(*Main().List()->Selection(), u"1001");
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
    // The window must still be listed as a handler, or it would stay open but hear no more events.
    EXPECT_FALSE(Main().Engine().Handlers().empty());

    AnswerBox(0, [&] { Command(cmd::kQuit); });
    EXPECT_FALSE(IsWindow(Main().GetHandle()));
    // The window is gone at once, and the quit code is read after the remaining messages have been
    // handled.
    Pump();
    EXPECT_EQ(system().QuitCode(), 0);
}

TEST_F(MainWndTest, NoticeRowOpensTheWarningWindowAndHideRemovesIt) {
    OpenMain();
    AddContact(u"1001", u"Bob", kStatusOnline);
    Press(PhoneKey::Return);  // no selection: nothing opens
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());

    Contacts().SetNotice(make_s<std::u16string>(u"First part\r\nSecond part"));
    // The notice is the first row, above Bob, so one Down reaches it.
    Select(1);
    Press(PhoneKey::Return);
    ASSERT_NE(phone().TopWindow(), Main().GetHandle());
    EXPECT_EQ(phone().chrome().title, u"Vastren");
    EXPECT_EQ(phone().chrome().labels[1], u"Hide");
    const ScreenImage warning = Grab();
    EXPECT_LT(Distance(InkOf(warning, Area(0, kClientTop, 176, 40)), RgbOf(RGB(200, 0, 0))), 90);

    phone().PressSoftKey(0);  // OK keeps the notice
    Pump();
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
    EXPECT_TRUE(Contacts().Notice());

    // Closing with OK left the notice row selected, so Return opens the same window again.
    Press(PhoneKey::Return);
    phone().PressSoftKey(1);  // Hide
    Pump();
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
    EXPECT_FALSE(Contacts().Notice());
    // With the notice gone, Bob's row moves up to the top.
    EXPECT_TRUE(IconAt(Screen(), resources::icon::kOnline, 1, kClientTop + 1));
}

TEST_F(MainWndTest, AContactWithUinOneIsNotTakenForTheNoticeRow) {
    OpenMain();
    AddContact(u"1", u"One", kStatusOnline);
    Contacts().SetNotice(make_s<std::u16string>(u"Something happened"));
    // The notice comes first and the contact second. The UIN "1" must open a chat here, so the
    // notice row cannot be recognised by that text.
    Select(2);
    Press(PhoneKey::Return);
    EXPECT_EQ(system().GetClassName(phone().TopWindow()), u"ChatWindow");
    DestroyWindow(phone().TopWindow());
    // Lets the main window come to the front again before the next command is sent.
    Pump();
    Command(cmd::kInfo);
    EXPECT_EQ(phone().chrome().title, u"1 info");
    DestroyWindow(phone().TopWindow());
    Pump();
    Press(PhoneKey::Up);
    Screen();
    Command(cmd::kInfo);  // the notice row is no contact
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
}

TEST_F(MainWndTest, AboutWindowShowsNameVersionAndAddress) {
    OpenMain();
    Command(cmd::kAbout);
    EXPECT_EQ(phone().chrome().title, u"About...");
    EXPECT_EQ(AboutWnd::VersionText(), u"version 0.3.8");
    const ScreenImage about = Grab();
    // Offsets of the text lines below the title; each must have ink in the same blue.
    for (const int y : {10, 40, 60, 80}) {
        EXPECT_LT(Distance(InkOf(about, Area(10, kClientTop + y, 120, 16)), RgbOf(RGB(0, 80, 180))),
                  90)
            << y;
    }
    // The address fits its line whole.
    const MemoryDC dc = CreateCompatibleDC(nullptr);
    // The measure holds only for the font the address is drawn with, so the height here has to
    // follow that of the window.
    SelectObject(dc.get(), CreateFont(17, FW_NORMAL));
    SIZE address;
    GetTextExtentPoint32(dc.get(), AboutWnd::kWebAddress, address);
    // The text starts at x 10, so its width plus 10 must stay within the 176 pixels of the screen.
    EXPECT_LE(10 + address.cx, 176);
    phone().PressSoftKey(1);
    Pump();
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
}

TEST_F(MainWndTest, ChatInfoAndFindOpenTheirWindows) {
    OpenMain();
    AddContact(u"1001", u"Bob", kStatusOnline);
    Command(cmd::kInfo);  // nothing selected
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
    Select(1);

    // Both keys must open the chat of the selected contact. The window is closed after each pass,
    // so the second key is tested from the same state.
    for (const PhoneKey key : {PhoneKey::Return, PhoneKey::Right}) {
        Press(key);
        ASSERT_NE(phone().TopWindow(), Main().GetHandle()) << static_cast<int>(key);
        EXPECT_EQ(system().GetClassName(phone().TopWindow()), u"ChatWindow");
        DestroyWindow(phone().TopWindow());
        Pump();
    }

    Command(cmd::kInfo);
    EXPECT_EQ(phone().chrome().title, u"1001 info");
    DestroyWindow(phone().TopWindow());
    Pump();

    // The menu grays this item while offline, but the command sent directly still opens the
    // window. Its title names no contact, although Bob is selected.
    Command(cmd::kFindUser);
    EXPECT_EQ(phone().chrome().title, u"user info");
    DestroyWindow(phone().TopWindow());
    Pump();
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
}

class HistoryRepairTest : public MainWndTest {
protected:
    // Writes the contact's files: no index when index is empty.
    static void WriteFiles(const t_ptr<History>& history, size_t indexBytes, bool message) {
        // Existing folders are no error, so this can be called again for the same contact. It adds
        // or overwrites files but does not remove any.
        std::filesystem::create_directories(*history->folderPath());
        if (indexBytes > 0) {
            // The stream is a temporary, so it is closed and its content written at the end of
            // this statement, before a test runs the repair.
            std::ofstream(*history->indexFilePath(), std::ios::binary)
                << std::string(indexBytes, '\0');
        }
        if (message) {
            std::ofstream(*history->messageFilePath(), std::ios::binary) << "x";
        }
    }
};

TEST_F(HistoryRepairTest, ReportsOkRepairedOrFailedInItsBox) {
    WriteConfig([](Config& c) { c.debugSwitch = true; });
    OpenMain();
    const t_ptr<Buddy> contact = AddContact(u"1001", u"Bob", kStatusOnline);
    Select(1);
    const t_ptr<History> history = contact->GetHistory();
    ASSERT_TRUE(history);

    // With no files at all there is nothing to repair, and the box carries the contact's UIN as
    // its caption.
    EXPECT_EQ(AnswerBox(0, [&] { Command(cmd::kRepairHistory); }), u"1001");
    // An index of 17 zero bytes beside a message file does not describe it and is repaired.
    WriteFiles(history, 17, true);
    EXPECT_EQ(AnswerBox(0, [&] { Command(cmd::kRepairHistory); }), u"Repaired");
    // Without the message file there is nothing to rebuild the index from, so the repair must
    // report failure.
    std::filesystem::remove(*history->messageFilePath());
    EXPECT_EQ(AnswerBox(0, [&] { Command(cmd::kRepairHistory); }), u"Can't repair history");

    // Online, the command does nothing.
    Main().Engine().SetOnline(true);
    // No answer is set up here because no box may appear.
    Command(cmd::kRepairHistory);
    EXPECT_FALSE(phone().MessageBoxShown());
    Main().Engine().SetOnline(false);
}

}  // namespace
}  // namespace vastren::testing
