// Menus: the table's item operations, and the "Menu" soft key opening the resource's
// popup with its gray states after the owner heard WM_INITMENUPOPUP.
#include <QMenu>
#include <QPointer>

#include "qt_test_support.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/qt/menus.h"
#include "ui/qt/phone_menu.h"

namespace vastren::testing {
namespace {

class MenuTest : public QtFixture {};

QStringList Texts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

const QAction* ActionNamed(const QMenu& menu, const QString& text) {
    for (const QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(MenuTest, MenuSoftKeyOpensTheResourcePopupAfterNotifyingTheOwner) {
    const auto window = Open(resources::kMainBarId, u"Vastren");
    const HMENU bar = window->GetMenu();
    const HMENU popup = GetSubMenu(bar, 1);
    ASSERT_TRUE(popup);
    const HMENU user = GetSubMenu(popup, 0);
    // As the main window prepares it: gray what needs a selection.
    EnableMenuItem(user, resources::cmd::kChat, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(user, 2, MF_BYPOSITION | MF_GRAYED);

    Key(Qt::Key_F2);
    Pump();
    QMenu* menu = qt().OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(Texts(*menu), (QStringList{"User", "Configuration", "About...", "Groups", "Status"}));
    ASSERT_EQ(window->Of(WM_INITMENUPOPUP).size(), 1u);
    EXPECT_EQ(ParamToMenu(window->Of(WM_INITMENUPOPUP)[0].wParam), popup);

    // The submenus carry the resource's gray state and the changes made to it.
    const QMenu* configuration = ActionNamed(*menu, "Configuration")->menu();
    ASSERT_NE(configuration, nullptr);
    EXPECT_FALSE(ActionNamed(*configuration, "Network")->isEnabled());
    EXPECT_TRUE(ActionNamed(*configuration, "Account")->isEnabled());
    const QMenu* userMenu = ActionNamed(*menu, "User")->menu();
    EXPECT_EQ(Texts(*userMenu),
              (QStringList{"Chat", "Info", "Move to group", "Request auth", "Authorize", "Delete",
                           "Repair history", "-", "Find user..."}));
    EXPECT_FALSE(ActionNamed(*userMenu, "Chat")->isEnabled());
    EXPECT_FALSE(ActionNamed(*userMenu, "Move to group")->isEnabled());
    EXPECT_TRUE(ActionNamed(*userMenu, "Info")->isEnabled());

    // Opening a submenu tells the owner which popup it is, first.
    emit const_cast<QMenu*>(userMenu)->aboutToShow();
    ASSERT_EQ(window->Of(WM_INITMENUPOPUP).size(), 2u);
    EXPECT_EQ(ParamToMenu(window->Of(WM_INITMENUPOPUP)[1].wParam), user);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(window->Of(WM_INITMENUPOPUP)[1].lParam)), 0);

    // Choosing an item sends its command to the owner.
    const_cast<QAction*>(ActionNamed(*menu, "About..."))->trigger();
    Pump();
    EXPECT_EQ(window->Commands(), (std::vector<WORD>{resources::cmd::kAbout}));
}

// Changes made while the popup is about to open show in what opens.
class PreparingWindow : public RecordingWindow {
public:
    PreparingWindow() : RecordingWindow(resources::kMainBarId) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_INITMENUPOPUP) {
            const HMENU popup = ParamToMenu(wParam);
            const HMENU user = GetSubMenu(popup, 0);
            if (user) {
                RemoveMenu(user, resources::cmd::kRepairHistory, MF_BYCOMMAND);
                CheckMenuItem(popup, resources::cmd::kStatusAway, MF_BYCOMMAND | MF_CHECKED);
            }
        }
        return RecordingWindow::WindowProc(message, wParam, lParam);
    }
};

TEST_F(MenuTest, PreparationDuringTheNoticeShowsInTheOpenedMenu) {
    auto window = make_t<PreparingWindow>();
    WindowCreateInfo info;
    info.className = u"PreparingWindow";
    info.style = WS_VISIBLE;
    window->Create(info);
    SetForegroundWindow(window->GetHandle());
    Key(Qt::Key_F2);
    Pump();
    QMenu* menu = qt().OpenMenu();
    ASSERT_NE(menu, nullptr);
    const QMenu* user = ActionNamed(*menu, "User")->menu();
    EXPECT_EQ(ActionNamed(*user, "Repair history"), nullptr);
    const QAction* away = ActionNamed(*ActionNamed(*menu, "Status")->menu(), "Away");
    EXPECT_TRUE(away->isChecked());
}

// Opened, an empty popup would show nothing and take the next Back press for itself.
TEST_F(MenuTest, AnEmptySubmenuCannotOpen) {
    const auto window = Open(resources::kMainBarId);
    const HMENU user = GetSubMenu(GetSubMenu(window->GetMenu(), 1), 0);
    const HMENU groups = GetSubMenu(user, 2);
    while (GetMenuItemCount(groups) > 0) {
        ASSERT_TRUE(DeleteMenu(groups, 0, MF_BYPOSITION));
    }
    SetForegroundWindow(window->GetHandle());
    Key(Qt::Key_F2);
    Pump();
    QMenu* menu = qt().OpenMenu();
    ASSERT_NE(menu, nullptr);
    const QMenu* userMenu = ActionNamed(*menu, "User")->menu();
    EXPECT_FALSE(ActionNamed(*userMenu, "Move to group")->isEnabled());
    EXPECT_TRUE(ActionNamed(*userMenu, "Chat")->isEnabled());
}

TEST_F(MenuTest, ItemOperations) {
    const auto window = Open(resources::kMainBarId);
    const HMENU user = GetSubMenu(GetSubMenu(window->GetMenu(), 1), 0);
    const HMENU groups = GetSubMenu(user, 2);
    ASSERT_TRUE(groups);

    // Rebuild the group submenu: empty it, then one item per group with its id as data.
    while (GetMenuItemCount(groups) > 0) {
        ASSERT_TRUE(DeleteMenu(groups, 0, MF_BYPOSITION));
    }
    EXPECT_EQ(GetMenuItemCount(groups), 0);
    for (UINT i = 0; i < 3; ++i) {
        ASSERT_TRUE(AppendMenu(groups, MF_STRING, resources::cmd::kFirstGroup + i,
                               i == 0 ? u"General" : u"Work & play"));
        ASSERT_TRUE(
            SetMenuItemData(groups, resources::cmd::kFirstGroup + i, MF_BYCOMMAND, 100 + i));
    }
    EXPECT_EQ(GetMenuItemCount(groups), 3);
    EXPECT_EQ(GetMenuItemID(groups, 1), UINT{resources::cmd::kFirstGroup + 1});
    // Found by command from the top of the bar's menu.
    EXPECT_EQ(GetMenuItemData(window->GetMenu(), resources::cmd::kFirstGroup + 2), 102u);
    EXPECT_EQ(GetMenuItemData(groups, 1, MF_BYPOSITION), 101u);

    EXPECT_EQ(EnableMenuItem(user, resources::cmd::kDelete, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(user, resources::cmd::kDelete, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(user, 4242, MF_BYCOMMAND), kNoMenuItem);
    EXPECT_TRUE(qt().SetMenuItemText(user, 2, u"Add to group"));
    EXPECT_EQ(GetMenuString(user, 2, MF_BYPOSITION), u"Add to group");
    EXPECT_TRUE(GetMenuState(user, 2, MF_BYPOSITION) & MF_POPUP);
    EXPECT_EQ(GetMenuItemID(user, 2), kNoMenuItem);
    EXPECT_FALSE(qt().SetMenuCommandText(user, 4242, u"x"));

    // Remove keeps the popup alive, Delete destroys it.
    const HMENU kept = GetSubMenu(user, 2);
    ASSERT_TRUE(RemoveMenu(user, 2, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(kept));
    ASSERT_TRUE(InsertMenu(user, 2, MF_BYPOSITION | MF_POPUP, MenuToParam(kept), u"Move to group"));
    ASSERT_TRUE(DeleteMenu(user, 2, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(kept));
    // A menu cannot hold itself.
    EXPECT_FALSE(AppendMenu(user, MF_POPUP, MenuToParam(user), u"loop"));

    // The bar's menus go with its window.
    const HMENU menu = window->GetMenu();
    DestroyWindow(window->GetHandle());
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_FALSE(IsMenu(user));
}

TEST_F(MenuTest, LiteralAmpersandsInTexts) {
    const auto window = Open(resources::kMainBarId);
    const HMENU popup = GetSubMenu(window->GetMenu(), 1);
    ASSERT_TRUE(SetMenuString(popup, 2, MF_BYPOSITION, u"Tom & Jerry"));
    Key(Qt::Key_F2);
    Pump();
    ASSERT_NE(qt().OpenMenu(), nullptr);
    const QAction* action = qt().OpenMenu()->actions().at(2);
    EXPECT_EQ(action->text(), QStringLiteral("Tom && Jerry"));
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(MenuTest, ASoftKeyClosesTheOpenMenu) {
    const auto window = Open(resources::kMainBarId);
    Key(Qt::Key_F2);
    Pump();
    QPointer<QMenu> menu = qt().OpenMenu();
    ASSERT_TRUE(menu);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(menu.data(), &press);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!menu || !menu->isVisible());
    Pump();
    EXPECT_TRUE(window->Commands().empty());
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

// The phone screen's rectangle in global pixels.
QRect ScreenRect(const PhoneScreen& screen) {
    return QRect(screen.mapToGlobal(QPoint(0, 0)), screen.size());
}

void SendKey(QWidget* target, int key) {
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class MenuPlacementTest : public QtFixture, public ::testing::WithParamInterface<int> {
protected:
    MenuPlacementTest() : QtFixture(GetParam()) {}
};

TEST_P(MenuPlacementTest, MenuAndSubmenuOpenInsideThePhoneScreen) {
    const auto window = Open(resources::kMainBarId);
    Key(Qt::Key_F2);
    Pump();
    QMenu* menu = qt().OpenMenu();
    ASSERT_NE(menu, nullptr);
    const QRect phone = ScreenRect(screen());
    EXPECT_TRUE(phone.contains(menu->geometry()))
        << menu->geometry().x() << "," << menu->geometry().y();

    // Up reaches the last item, Status; Right opens it.
    SendKey(QApplication::activePopupWidget(), Qt::Key_Up);
    SendKey(QApplication::activePopupWidget(), Qt::Key_Right);
    QMenu* status = ActionNamed(*menu, "Status")->menu();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), status);
    EXPECT_EQ(status->actions().size(), 8);
    const QRect placed = status->geometry();
    EXPECT_TRUE(phone.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    // It fits above the soft keys, so it stays there.
    const int softKeys = screen().mapToGlobal(screen().softKeyRect(0).topLeft()).y();
    EXPECT_LE(placed.bottom(), softKeys - 1);

    // Left closes the submenu and leaves the parent where it was.
    const QRect parent = menu->geometry();
    SendKey(status, Qt::Key_Left);
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(menu->geometry(), parent);
}

// A menu taller than the phone screen shows the part around the selection.
TEST_P(MenuPlacementTest, ATallMenuScrollsWithTheSelection) {
    const auto window = Open(resources::kMainBarId);
    const HMENU popup = GetSubMenu(window->GetMenu(), 1);
    constexpr UINT kFirst = 7000;
    constexpr int kAdded = 30;
    for (UINT i = 0; i < kAdded; ++i) {
        ASSERT_TRUE(AppendMenu(popup, MF_STRING, kFirst + i, u"Group"));
    }
    Key(Qt::Key_F2);
    Pump();
    auto* menu = dynamic_cast<PhoneMenu*>(qt().OpenMenu());
    ASSERT_NE(menu, nullptr);
    const QRect phone = ScreenRect(screen());
    const auto count = static_cast<int>(menu->actions().size());
    ASSERT_EQ(count, 5 + kAdded);
    EXPECT_TRUE(phone.contains(menu->geometry()));
    EXPECT_EQ(menu->firstShown(), 0);
    EXPECT_LT(menu->lastShown(), count - 1);

    // The selection may go anywhere, and what is selected is on the screen.
    const auto selectionShows = [&] {
        QAction* active = menu->activeAction();
        if (!active) {
            return false;
        }
        const QRect local = menu->actionGeometry(active);
        const QRect item(menu->mapToGlobal(local.topLeft()), local.size());
        return active->isVisible() && !item.isEmpty() && phone.contains(menu->geometry()) &&
               menu->geometry().contains(item);
    };
    SendKey(menu, Qt::Key_Up);
    EXPECT_EQ(menu->activeAction(), menu->actions().last());
    EXPECT_TRUE(selectionShows());
    EXPECT_EQ(menu->lastShown(), count - 1);
    // Down from the last item wraps to the first, and the menu scrolls back.
    SendKey(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    EXPECT_TRUE(selectionShows());
    EXPECT_EQ(menu->firstShown(), 0);
    for (int i = 1; i < count; ++i) {
        SendKey(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), menu->actions().at(i)) << i;
        ASSERT_TRUE(selectionShows()) << i;
    }
    // Return still chooses what is selected.
    SendKey(menu, Qt::Key_Return);
    Pump();
    EXPECT_EQ(window->Commands(), (std::vector<WORD>{static_cast<WORD>(kFirst + kAdded - 1)}));
}

INSTANTIATE_TEST_SUITE_P(Scales, MenuPlacementTest, ::testing::Values(1, 2));

TEST(PlaceMenuTest, KeepsAMenuInsideTheArea) {
    const QRect area(100, 50, 176, 202);
    const int bottom = 50 + 182;
    // Inside already: unchanged.
    EXPECT_EQ(PlaceMenu(QRect(120, 60, 50, 40), area, bottom), QRect(120, 60, 50, 40));
    // Past the right edge: aligned to it.
    EXPECT_EQ(PlaceMenu(QRect(250, 60, 80, 40), area, bottom), QRect(196, 60, 80, 40));
    // Past the bottom: moved up to end above the soft keys.
    EXPECT_EQ(PlaceMenu(QRect(120, 200, 50, 60), area, bottom), QRect(120, 172, 50, 60));
    // Taller than the client area: from its top, into the soft-key bar.
    EXPECT_EQ(PlaceMenu(QRect(120, 100, 50, 190), area, bottom), QRect(120, 50, 50, 190));
    // Larger than the area: cut to it.
    EXPECT_EQ(PlaceMenu(QRect(0, 0, 400, 900), area, bottom), area);
}

}  // namespace
}  // namespace vastren::testing
