// The contact list view: rows, colours, icons and marks at their pixels, selection by
// key, queued moves, paging and the scroll bar, and the notice row.
#include "ui_fixture.h"

namespace vastren::testing {
namespace {

// The window is opened before each test body, so contacts, settings and notices set in a test
// reach a list that already exists.
class MainListTest : public UiFixture {
protected:
    void SetUp() override { OpenMain(); }

    MainList& List() { return *Main().List(); }
    // A null key becomes an empty string, so comparing with u"" asks for no selection.
    std::u16string Selected() {
        const s_ptr<std::u16string> key = List().Selection();
        return key ? *key : std::u16string();
    }
    // Contacts from..n-1 online, named so that the display order is the UIN order.
    void AddOnline(int n, int from = 0) {
        // Each UIN is "1" and two digits, so i = 24 gives "124". The fixed width makes text order
        // equal number order, and it holds for i below 100. A second call passes the earlier count
        // as from to avoid adding the same UINs twice.
        for (int i = from; i < n; ++i) {
            const std::u16string uin = u"1" +
                                       std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
                                       std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            AddContact(uin, u"", kStatusOnline);
        }
    }
};

struct StatusRow {
    int32_t status;
    int icon;  // 0: none
    COLORREF text;
};

TEST_F(MainListTest, StatusPicksIconAndTextColour) {
    const StatusRow rows[] = {
        {0, 110, RGB(0, 0, 255)},  {1, 111, RGB(0, 0, 255)},   {4, 113, RGB(0, 0, 255)},
        {5, 113, RGB(0, 0, 255)},  {17, 116, RGB(0, 0, 255)},  {19, 115, RGB(0, 0, 255)},
        {32, 112, RGB(0, 0, 255)}, {256, 114, RGB(0, 0, 255)}, {-1, 117, RGB(220, 0, 0)},
        {2, 0, RGB(0, 0, 0)},
    };
    // The status -1 row is drawn in the offline red and needs showOffline to be listed. SetUp has
    // already opened the window, so InvalidateSettings has to follow the write.
    WriteConfig([](Config& c) { c.showOffline = true; });
    Contacts().InvalidateSettings();
    for (const StatusRow& row : rows) {
        const t_ptr<Buddy> contact = AddContact(u"777", u"WWWWWW", row.status);
        const ScreenImage screen = Screen();
        SCOPED_TRACE(row.status);
        // The icon takes x 1 to 16, so the text area starts at 18, clear of it.
        const Area text(18, kClientTop + 1, 60, 16);
        // The bound leaves room for blended glyph edges. The three expected colours differ from
        // each other by at least 220 in one channel.
        EXPECT_LT(Distance(InkOf(screen, text), RgbOf(row.text)), 90);
        if (row.icon != 0) {
            EXPECT_TRUE(IconAt(screen, row.icon, 1, kClientTop + 1));
        } else {
            // A status without an icon must leave the 16 by 16 icon slot empty, not draw some
            // default.
            EXPECT_FALSE(HasInk(screen, Area(1, kClientTop + 1, 16, 16), kBackgroundRgb));
        }
        // Removing the contact makes the next status appear in the first row again. The guard is
        // taken last, so it is released at the end of this pass, before the next contact is added
        // and drawn.
        const auto guard = Contacts().Lock();
        Contacts().RemoveContact(contact);
    }
}

TEST_F(MainListTest, MarksSitAtTheirOffsetsFromTheRightEdge) {
    const t_ptr<Buddy> contact = AddContact(u"1001", u"Alice", kStatusOnline);
    contact->SetAuthRequested(true);
    contact->SetTyping(true);
    contact->SetUnread(true);
    contact->SetConversation(true);
    const ScreenImage screen = Screen();
    const int y = kClientTop + 1;
    // The marks stand 18 pixels apart, at x 104, 122, 140 and 158 on the 176 pixel wide screen.
    EXPECT_TRUE(IconAt(screen, resources::icon::kAuthRequest, 176 - 72, y));
    EXPECT_TRUE(IconAt(screen, resources::icon::kTyping, 176 - 54, y));
    EXPECT_TRUE(IconAt(screen, resources::icon::kUnread, 176 - 36, y));
    EXPECT_TRUE(IconAt(screen, resources::icon::kConversation, 176 - 18, y));

    contact->SetTyping(false);
    contact->SetAuthRequested(false);
    const ScreenImage later = Screen();
    // From x 104, 34 pixels reach to 137 and cover both freed slots. The unread mark stays at 140:
    // the remaining marks do not close up.
    EXPECT_FALSE(HasInk(later, Area(176 - 72, y, 34, 16), kBackgroundRgb));
    EXPECT_TRUE(IconAt(later, resources::icon::kUnread, 176 - 36, y));
}

TEST_F(MainListTest, SelectedRowIsOutlinedAndFilled) {
    AddOnline(3);
    // With nothing selected the first Down takes row 0, so two of them end on row 1, UIN 101.
    Press(PhoneKey::Down, 2);
    EXPECT_EQ(Selected(), u"101");
    const ScreenImage screen = Screen();
    const int top = kClientTop + 17;
    // The first two pixels are opposite corners of the outline of a 17 pixel high row. Column 17
    // lies between icon and text, so it shows the plain fill in this row and the plain background
    // in the row above.
    EXPECT_EQ(screen.pixel(0, top) & 0xFFFFFF, RgbOf(RGB(64, 96, 160)));
    EXPECT_EQ(screen.pixel(175, top + 16) & 0xFFFFFF, RgbOf(RGB(64, 96, 160)));
    EXPECT_EQ(screen.pixel(17, top + 8) & 0xFFFFFF, RgbOf(RGB(205, 235, 255)));
    EXPECT_EQ(screen.pixel(17, top - 9) & 0xFFFFFF, kBackgroundRgb);
}

TEST_F(MainListTest, TwelveDownsThroughTwentyFiveRowsScrollThePage) {
    AddOnline(25);
    Screen();
    // No selection yet: range 0 .. N - 10 at the first visible row.
    ASSERT_TRUE(IsWindowVisible(List().ScrollBar()->GetHandle()));
    // Ten rows of 17 pixels fill the 170 pixel list, so 25 contacts leave 25 - 10 = 15 as the last
    // first row.
    EXPECT_EQ(List().ScrollBar()->Range(), (std::pair{0, 15}));
    EXPECT_EQ(List().ScrollBar()->Position(), 0);

    Press(PhoneKey::Down, 12);
    Screen();
    EXPECT_EQ(Selected(), u"111");
    // Twelve Downs from no selection reach index 11, and the page moves just far enough to show it
    // last: rows 2 to 11. With a selection the bar runs over the row indexes 0 to 24 and stands at
    // the selected one.
    EXPECT_EQ(List().FirstVisibleRow(), 2);
    EXPECT_EQ(List().ScrollBar()->Range(), (std::pair{0, 24}));
    EXPECT_EQ(List().ScrollBar()->Position(), 11);
    EXPECT_EQ(system().GetWindowRect(List().ScrollBar()->GetHandle()), (RECT{171, 0, 176, 170}));

    // Rows 2 to 11 are on screen, the selected one last; rows are W - 5 wide.
    const ScreenImage screen = Screen();
    // Row 11 is in the tenth place on screen, so its top edge is 9 * 17 pixels down. Its outline
    // ends at x 170, just left of the bar that starts at 171.
    EXPECT_EQ(screen.pixel(170, kClientTop + 9 * 17) & 0xFFFFFF, RgbOf(RGB(64, 96, 160)));
    EXPECT_TRUE(IconAt(screen, resources::icon::kOnline, 1, kClientTop + 1));
}

TEST_F(MainListTest, MovesStopAtTheEnds) {
    AddOnline(3);
    // Up with nothing selected does not wrap to the last row or pick the first.
    Press(PhoneKey::Up);
    Screen();
    EXPECT_EQ(Selected(), u"");
    Press(PhoneKey::Down);
    Press(PhoneKey::Up);
    Screen();
    EXPECT_EQ(Selected(), u"100");
    // Two of the five moves suffice to reach the last row; the rest must be dropped.
    Press(PhoneKey::Down, 5);
    Screen();
    EXPECT_EQ(Selected(), u"102");
    EXPECT_FALSE(IsWindowVisible(List().ScrollBar()->GetHandle()));
}

TEST_F(MainListTest, SelectionFollowsTheContactAndClearsWhenItLeaves) {
    AddContact(u"1001", u"Bob", kStatusOnline);
    const t_ptr<Buddy> carol = AddContact(u"1002", u"Carol", kStatusOnline);
    Press(PhoneKey::Down, 2);
    Screen();
    ASSERT_EQ(Selected(), u"1002");
    // An unread message puts Carol first; the selection moves with her.
    carol->SetUnread(true);
    ScreenImage screen = Screen();
    EXPECT_EQ(Selected(), u"1002");
    EXPECT_EQ(screen.pixel(0, kClientTop) & 0xFFFFFF, RgbOf(RGB(64, 96, 160)));
    carol->SetUnread(false);
    // The unread flag is already gone, so her status is left to decide whether she is listed.
    // Offline contacts are hidden here, so her row goes and the selection does not pass to Bob.
    carol->SetStatus(kStatusOffline);
    Screen();
    EXPECT_EQ(Selected(), u"");
}

TEST_F(MainListTest, NoticeRowComesFirstAndLeavesWithTheNotice) {
    AddContact(u"1001", u"Bob", kStatusOnline);
    Contacts().SetNotice(make_s<std::u16string>(u"Something happened"));
    ScreenImage screen = Screen();
    EXPECT_TRUE(IconAt(screen, resources::icon::kNotice, 1, kClientTop + 1));
    EXPECT_TRUE(IconAt(screen, resources::icon::kUnread, 176 - 36, kClientTop + 1));
    EXPECT_LT(Distance(InkOf(screen, Area(18, kClientTop + 1, 60, 16)), RgbOf(RGB(0, 0, 255))), 90);
    // The notice pushes the contact down one row of 17 pixels, which puts the icon at 17 + 1.
    EXPECT_TRUE(IconAt(screen, resources::icon::kOnline, 1, kClientTop + 18));

    Press(PhoneKey::Down);
    Screen();
    // The notice row has a key of its own that is not null, so it is told apart by IsNoticeKey and
    // not by an empty selection.
    EXPECT_TRUE(List().IsNoticeKey(List().Selection()));
    Contacts().SetNotice(nullptr);
    screen = Screen();
    EXPECT_TRUE(IconAt(screen, resources::icon::kOnline, 1, kClientTop + 1));
    EXPECT_EQ(Selected(), u"");
}

TEST_F(MainListTest, UntrustedNamesStayInsideTheirRow) {
    std::u16string name;
    // The name cycles through a right-to-left letter, a combining accent and a noncharacter, 500
    // in all, to strain both shaping and clipping.
    for (int i = 0; i < 500; ++i) {
        name += (i % 3 == 0) ? u'\u05D0' : (i % 3 == 1) ? u'\u0301' : u'\uFFFF';
    }
    AddContact(u"1001", name, kStatusOnline);
    AddContact(u"1002", u"", kStatusOnline);  // no nick: the UIN is shown
    const ScreenImage screen = Screen();
    EXPECT_TRUE(IconAt(screen, resources::icon::kOnline, 1, kClientTop + 1));
    EXPECT_TRUE(IconAt(screen, resources::icon::kOnline, 1, kClientTop + 18));
    // Two rows end at 34, so ink below that would have spilled out of a row.
    EXPECT_FALSE(HasInk(screen, Area(0, kClientTop + 34, 176, 130), kBackgroundRgb));
    EXPECT_TRUE(HasInk(screen, Area(18, kClientTop + 18, 60, 16), kBackgroundRgb));
}

// A paint must not ask for the next one: once drawn, an untouched list stays unpainted,
// with the scroll bar shown or not.
TEST_F(MainListTest, IdleListIsNotPaintedAgain) {
    int added = 0;
    for (const int rows : {3, 40}) {
        SCOPED_TRACE(rows);
        // The first pass adds UINs 100 to 102 and the second 103 to 139, giving 3 and then 40 rows
        // in total.
        AddOnline(rows, added);
        added = rows;
        Screen();
        // Makes sure that the two passes really cover the list without and with its scroll bar.
        ASSERT_EQ(IsWindowVisible(List().ScrollBar()->GetHandle()), rows > 10);
        EXPECT_EQ(phone().PaintsDuring(List().GetHandle(), 20), 0);
    }
}

TEST_F(MainListTest, ClickSelectsTheRowUnderTheMouse) {
    AddContact(u"1001", u"Bob", kStatusOnline);
    AddContact(u"1002", u"Carol", kStatusOnline);
    const HWND list = List().GetHandle();
    // The point is in the list's own coordinates, so the title height is not added: y 20 is in row
    // 20 / 17 = 1, Carol.
    SendMessage(list, WM_LBUTTONDOWN, 0, static_cast<LPARAM>(MAKELONG(40, 20)));
    EXPECT_EQ(Selected(), u"1002");
    // Below the last row nothing changes.
    SendMessage(list, WM_LBUTTONDOWN, 0, static_cast<LPARAM>(MAKELONG(40, 150)));
    EXPECT_EQ(Selected(), u"1002");
}

}  // namespace
}  // namespace vastren::testing
