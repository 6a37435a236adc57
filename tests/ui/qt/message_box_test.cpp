// Message boxes: caption in the title bar, buttons on the soft keys, answers by key or
// click, and the window below comes back.
#include <QTimer>

#include "qt_test_support.h"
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
