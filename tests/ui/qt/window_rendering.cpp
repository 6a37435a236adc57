// What the Qt backend draws for the windows at the larger scales, read back from the pixels
// of the screen and its widgets:
// check boxes, the about title, the scroll marks of a long menu, the row marks beside a
// long name, the labels and focus of the information window, the chat title, and
// characters that the text font lacks. VASTREN_SCREENSHOTS names a folder to keep the
// screens in for looking at.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <cstdlib>

#include "contacts/buddy.h"
#include "resources/menus.h"
#include "ui/qt/menus.h"
#include "ui/qt/phone_menu.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_backend.h"
#include "ui/ui_fixture.h"
#include "ui/user_info_window.h"

namespace vastren::testing {
namespace {

namespace cmd = resources::cmd;

constexpr char16_t kLongName[] = u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";

// True when the pixel stands out from the background as drawn ink does.
bool Inked(const QImage& image, int x, int y, Rgb background) {
    return Distance(image.pixel(x, y) & 0xFFFFFF, background & 0xFFFFFF) > 90;
}

// The rightmost inked column of the area, or -1.
int RightmostInk(const QImage& image, const QRect& area, Rgb background) {
    for (int x = area.right(); x >= area.left(); --x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (Inked(image, x, y, background)) {
                return x;
            }
        }
    }
    return -1;
}

int LeftmostInk(const QImage& image, const QRect& area, Rgb background) {
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (Inked(image, x, y, background)) {
                return x;
            }
        }
    }
    return -1;
}

// The icon at the scale with its top left at logical (x, y), and nothing else in its box:
// where the icon is clear, the background shows.
bool CleanMarkAt(const QImage& image, int id, int x, int y, int scale, Rgb background) {
    const resources::IconImage icon = resources::RenderIcon(id, resources::kIconSize * scale);
    for (int iy = 0; iy < icon.height; ++iy) {
        for (int ix = 0; ix < icon.width; ++ix) {
            const uint32_t argb = icon.Pixel(ix, iy);
            const Rgb seen = image.pixel(x * scale + ix, y * scale + iy) & 0xFFFFFF;
            const int alpha = static_cast<int>(argb >> 24);
            if (alpha == 0 && Distance(seen, background) > 24) {
                return false;
            }
            if (alpha == 255 && Distance(seen, argb & 0xFFFFFF) > 24) {
                return false;
            }
        }
    }
    return true;
}

class RenderingTest : public UiFixture, public ::testing::WithParamInterface<int> {
protected:
    RenderingTest() : UiFixture(GetParam()) {}

    int S() const { return GetParam(); }

    QtBackend& qt() { return *QtBackend::Current(); }
    PhoneScreen& screen() { return qt().screen(); }
    // The phone screen as Qt grabs it.
    QImage Shot() { return screen().grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Repaints the list and grabs the screen.
    QImage ListShot() {
        Screen();
        return Shot();
    }

    void Command(UINT command) {
        SendMessage(Main().GetHandle(), WM_COMMAND, MAKELONG(static_cast<WORD>(command), 0), 0);
        Pump();
    }

    QImage Kept(const QImage& image, const std::string& name) const {
        if (const char* folder = std::getenv("VASTREN_SCREENSHOTS")) {
            image.save(QString::fromStdString(std::string(folder) + "/" + name + "-" +
                                              std::to_string(S()) + ".png"));
        }
        return image;
    }

    // Logical rectangle to screen pixels.
    QRect Px(int x, int y, int w, int h) const { return QRect(x * S(), y * S(), w * S(), h * S()); }

    UserInfoWindow& OpenInfo() {
        AddContact(u"1001", u"Bob", 0);
        info_ = UserInfoWindow::OpenInfo(&Main().Engine(), u"1001");
        Pump();
        return *info_;
    }

    t_ptr<UserInfoWindow> info_;
};

TEST_P(RenderingTest, CheckBoxesGrowWithTheScale) {
    OpenMain();
    int indicator = 0;
    int boxHeight = 0;
    WhileModal([&] {
        const QList<QCheckBox*> boxes = screen().findChildren<QCheckBox*>();
        ASSERT_FALSE(boxes.empty());
        const QImage box = Kept(boxes.front()->grab().toImage(), "checkbox");
        boxHeight = box.height();
        const Rgb background = box.pixel(0, 0);
        const int left = LeftmostInk(box, box.rect(), background);
        ASSERT_GE(left, 0);
        // The indicator's left edge is the first inked column; its height is the indicator's.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < box.height(); ++y) {
            if (Inked(box, left, y, background) || Inked(box, left + 1, y, background)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        indicator = bottom - top + 1;
        qt().PressSoftKey(1);
    });
    Command(cmd::kInterface);
    EXPECT_GE(indicator, 9 * S()) << "indicator of " << indicator << " px";
    EXPECT_LE(indicator, boxHeight);
}

TEST_P(RenderingTest, AboutTitleKeepsAMarginOnTheRight) {
    OpenMain();
    Command(cmd::kAbout);
    const QImage about = Kept(Shot(), "about");
    const int right = RightmostInk(about, Px(0, kClientTop + 10, 176, 26), kBackgroundRgb);
    ASSERT_GT(right, 0);
    EXPECT_LT(right, (176 - 6) * S());
    qt().PressSoftKey(1);
    Pump();
}

TEST_P(RenderingTest, LongMenuMarksHaveAColumnBesideTheItems) {
    OpenMain();
    const HMENU popup = GetSubMenu(Main().GetMenu(), 1);
    for (UINT i = 0; i < 30; ++i) {
        ASSERT_TRUE(AppendMenu(popup, MF_STRING, 7000 + i, kLongName));
    }
    Key(PhoneKey::F2);
    Pump();
    auto* menu = dynamic_cast<PhoneMenu*>(qt().OpenMenu());
    ASSERT_NE(menu, nullptr);
    // Into the middle, so that there are items above and below.
    for (int i = 0; i < 15; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
    }
    ASSERT_GT(menu->firstShown(), 0);
    ASSERT_LT(menu->lastShown(), static_cast<int>(menu->actions().size()) - 1);
    const QImage image = Kept(menu->grab().toImage(), "menu");
    const QRect column = menu->markColumn();
    ASSERT_FALSE(column.isEmpty());
    const Rgb background = image.pixel(column.center().x(), image.height() / 2);
    for (QAction* action : menu->actions()) {
        if (action->isVisible()) {
            EXPECT_LT(menu->actionGeometry(action).right(), column.left());
        }
    }
    // Both marks are in the column, and nothing else is: the band between them is clear.
    const int third = column.height() / 3;
    const QRect above(column.left(), column.top(), column.width(), third);
    // Without the menu's frame line at the right edge.
    const QRect between(column.left(), column.top() + third, column.width() - 1, third);
    const QRect below(column.left(), column.top() + 2 * third, column.width(), third);
    EXPECT_GE(RightmostInk(image, above, background), 0);
    EXPECT_GE(RightmostInk(image, below, background), 0);
    EXPECT_EQ(RightmostInk(image, between, background), -1);
    Key(PhoneKey::Escape);
    Pump();
}

TEST_P(RenderingTest, LongNamesEndBeforeTheRowMarks) {
    OpenMain();
    const t_ptr<Buddy> contact = AddContact(u"1001", kLongName, 0);
    contact->SetAuthRequested(true);
    contact->SetTyping(true);
    contact->SetUnread(true);
    contact->SetConversation(true);
    const QImage list = Kept(ListShot(), "list");
    const int top = kClientTop + 1;
    const Rgb background = list.pixel(175 * S(), (top + 8) * S()) & 0xFFFFFF;
    struct Mark {
        int icon;
        int offset;
    };
    for (const Mark& mark :
         {Mark{resources::icon::kAuthRequest, 72}, Mark{resources::icon::kTyping, 54},
          Mark{resources::icon::kUnread, 36}, Mark{resources::icon::kConversation, 18}}) {
        EXPECT_TRUE(CleanMarkAt(list, mark.icon, 176 - mark.offset, top, S(), background))
            << "mark at " << mark.offset;
    }
    // The name is drawn up to the leftmost mark.
    EXPECT_GE(RightmostInk(list, Px(18, top, 176 - 72 - 18, 16), background), (176 - 80) * S());
}

TEST_P(RenderingTest, InformationLabelsEndBeforeTheirBoxes) {
    OpenMain();
    OpenInfo();
    const QImage info = Kept(Shot(), "info");
    // Left of the boxes, which start at x 40.
    for (const int y : {2, 20}) {
        const QRect label = Px(0, kClientTop + y, 40, 16).adjusted(0, 0, -1, 0);
        EXPECT_LE(RightmostInk(info, label, kBackgroundRgb), (40 - 2) * S()) << y;
        EXPECT_GE(LeftmostInk(info, label, kBackgroundRgb), 3 * S()) << y;
    }
    DestroyWindow(info_->GetHandle());
    Pump();
}

TEST_P(RenderingTest, AReadOnlyLineShowsTheFocus) {
    OpenMain();
    UserInfoWindow& info = OpenInfo();
    QWidget* line = qt().WidgetOf(info.Box(UserInfoWindow::kNickBox + 1)->GetHandle());
    ASSERT_NE(line, nullptr);
    const Rgb highlight = line->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    // The innermost pixel of a focus frame one logical pixel wide.
    const auto frame = [&] {
        Pump();
        const QImage image = line->grab().toImage();
        return image.pixel(S() - 1, image.height() / 2) & 0xFFFFFF;
    };
    EXPECT_GT(Distance(frame(), highlight & 0xFFFFFF), 90);
    Press(PhoneKey::Down);
    ASSERT_TRUE(line->hasFocus());
    Kept(Shot(), "info-focus");
    EXPECT_LT(Distance(frame(), highlight & 0xFFFFFF), 60);
    DestroyWindow(info_->GetHandle());
    Pump();
}

TEST_P(RenderingTest, EmojiMissingFromTheTextFontComeInColour) {
    bool emojiFont = false;
    for (const QString& family : QFontDatabase::families()) {
        emojiFont = emojiFont || family.contains(QStringLiteral("Emoji"));
    }
    if (!emojiFont) {
        GTEST_SKIP() << "no emoji font installed";
    }
    OpenMain();
    AddContact(u"1001", u"\U0001F389\U0001F389", 0);
    const QImage list = Kept(ListShot(), "emoji");
    // The party popper's yellows and reds; the name's own colour is blue.
    bool coloured = false;
    const QRect name = Px(18, kClientTop + 1, 60, 16);
    for (int y = name.top(); y <= name.bottom() && !coloured; ++y) {
        for (int x = name.left(); x <= name.right() && !coloured; ++x) {
            const QRgb p = list.pixel(x, y);
            coloured = qRed(p) > 180 && qBlue(p) < 100;
        }
    }
    EXPECT_TRUE(coloured);
}

INSTANTIATE_TEST_SUITE_P(Scales, RenderingTest, ::testing::Values(2, 3));

struct TitleRow {
    const char* name;
    QString title;
    int width;
    bool stateKept;
};

class TitleTable : public ::testing::TestWithParam<TitleRow> {};

TEST_P(TitleTable, FitsAndKeepsTheStateWhole) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const TitleRow& row = GetParam();
    const QString shown = ElideTitle(metrics, row.title, row.width);
    EXPECT_LE(metrics.horizontalAdvance(shown), row.width) << shown.toStdString();
    if (metrics.horizontalAdvance(row.title) <= row.width) {
        EXPECT_EQ(shown, row.title);
        return;
    }
    const QString state = QStringLiteral(" (typing...)");
    EXPECT_EQ(shown.endsWith(state), row.stateKept) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(row.title.left(2))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleTable,
    ::testing::Values(TitleRow{"FitsAsItIs", QStringLiteral("Ann (typing...)"), 166, true},
                      TitleRow{"LongNameElidedBeforeTheState",
                               QStringLiteral("Bartholomew Montgomery-Smythe (typing...)"), 166,
                               true},
                      TitleRow{"NoStateElidedAtTheEnd",
                               QStringLiteral("Bartholomew Montgomery-Smythe"), 60, false},
                      TitleRow{"StateWiderThanTheRoomElidedAtTheEnd",
                               QStringLiteral("Ann (typing...)"), 40, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vastren::testing
