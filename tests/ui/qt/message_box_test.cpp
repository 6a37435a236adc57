// Message boxes: caption in the title bar, buttons on the soft keys, answers by key or
// click, and the window below comes back.
#include <QTimer>

#include "qt_test_support.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/qt/controls.h"

namespace vastren::testing {
namespace {

class MessageBoxTest : public QtFixture {};

struct Case {
    UINT type;
    int key;
    std::u16string left;
    std::u16string right;
    int result;
};

TEST_F(MessageBoxTest, ButtonsAndAnswers) {
    const auto main = Open(resources::kMainBarId, u"Vastren");
    const std::vector<Case> cases = {
        {MB_OKCANCEL | MB_ICONQUESTION, Qt::Key_F1, u"OK", u"Cancel", IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, Qt::Key_F2, u"OK", u"Cancel", IDCANCEL},
        {MB_OKCANCEL, Qt::Key_Escape, u"OK", u"Cancel", IDCANCEL},
        {MB_YESNO, Qt::Key_Return, u"Yes", u"No", IDYES},
        {MB_YESNO, Qt::Key_F2, u"Yes", u"No", IDNO},
        {MB_OK, Qt::Key_Escape, u"OK", u"", IDOK},
    };
    for (const Case& c : cases) {
        QtBackend::Chrome seen;
        QTimer::singleShot(0, [&] {
            seen = qt().chrome();
            EXPECT_TRUE(qt().MessageBoxShown());
            // The empty right key of a one-button box does nothing.
            if (c.right.empty()) {
                Key(Qt::Key_F2);
            }
            Key(c.key);
        });
        EXPECT_EQ(MessageBox(main->GetHandle(), u"Quit?", u"Vastren", c.type), c.result);
        EXPECT_EQ(seen.title, u"Vastren");
        EXPECT_EQ(seen.labels[0], c.left);
        EXPECT_EQ(seen.labels[1], c.right);
        EXPECT_FALSE(qt().MessageBoxShown());
    }
    EXPECT_EQ(qt().chrome().labels[0], u"Quit");
    // Keys went to the box, not to the window.
    EXPECT_TRUE(main->Commands().empty());
}

TEST_F(MessageBoxTest, LongTextStaysInsideTheScreenAndTheMouseAnswers) {
    const auto main = Open(resources::kMainBarId, u"Vastren");
    std::u16string text(2000, u'x');
    text += u"\u202E\u0627\u0644\u0633\u0644\u0627\u0645";
    QImage image;
    QTimer::singleShot(0, [&] {
        image = Grab();
        const QPoint at = screen().softKeyRect(0).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, screen().mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen(), &press);
    });
    EXPECT_EQ(MessageBox(nullptr, text, u"Repaired", MB_OK), IDOK);
    ASSERT_FALSE(image.isNull());
    // The text is clipped to the client area: the soft-key bar keeps its colour between labels.
    EXPECT_FALSE(
        HasInk(image, QRect(60 * 2, 200 * 2, 56 * 2, 20 * 2), PhoneScreen::kSoftKeyBackground));
    EXPECT_TRUE(HasInk(image, QRect(0, 18 * 2, 176 * 2, 182 * 2), PhoneScreen::kClientBackground));
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(MessageBoxTest, QuestionShowsItsSignBesideTheText) {
    const auto main = Open(resources::kMainBarId, u"Vastren");
    QImage plain;
    QImage question;
    for (QImage* shot : {&plain, &question}) {
        QTimer::singleShot(0, [&, shot] {
            *shot = Grab();
            Key(Qt::Key_F1);
        });
        MessageBox(main->GetHandle(), u"Quit?", u"Vastren",
                   shot == &question ? MB_OKCANCEL | MB_ICONQUESTION : MB_OKCANCEL);
    }
    // The sign's blue disc, at the top left of the client area.
    const int s = screen().scale();
    EXPECT_EQ(question.pixel(16 * s, (18 + 8) * s) & 0xFFFFFF, 0x0050B4u);
    int blue = 0;
    for (int y = (18 + 6) * s; y < (18 + 26) * s; ++y) {
        for (int x = 6 * s; x < 26 * s; ++x) {
            blue += (plain.pixel(x, y) & 0xFFFFFF) == 0x0050B4u ? 1 : 0;
        }
    }
    EXPECT_EQ(blue, 0);
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

// Asks before quitting, as the main window does.
class AskingWindow : public RecordingWindow {
public:
    AskingWindow() : RecordingWindow(resources::kMainBarId) {}
    std::vector<int> answers;

protected:
    LRESULT OnCommand(WORD code, WORD id, HWND) override {
        if (code == 0 && id == resources::cmd::kQuit) {
            answers.push_back(MessageBox(GetHandle(), u"Quit?", u"Vastren", MB_OKCANCEL));
            return 1;
        }
        return 0;
    }
};

TEST_F(MessageBoxTest, AKeyPressedBeforeTheBoxOpensAnswersIt) {
    auto window = make_t<AskingWindow>();
    WindowCreateInfo info;
    info.className = u"AskingWindow";
    info.style = WS_VISIBLE;
    ASSERT_TRUE(window->Create(info));
    SetForegroundWindow(window->GetHandle());
    Pump();
    // Both presses arrive before the loop runs: the second one answers the first's box.
    Key(Qt::Key_F1);
    Key(Qt::Key_F2);
    Pump();
    EXPECT_EQ(window->answers, (std::vector<int>{IDCANCEL}));
    EXPECT_FALSE(qt().MessageBoxShown());
}

}  // namespace
}  // namespace vastren::testing
