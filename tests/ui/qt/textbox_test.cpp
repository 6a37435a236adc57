// Text boxes: a class superclassing "EDIT" offers keys to its parent first, takes typed
// and posted characters at the caret, reports changes, and the Back key deletes.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "qt_test_support.h"
#include "resources/softkeys.h"
#include "ui/qt/controls.h"

namespace vastren::testing {
namespace {

// A text box as the chat window makes it: no behaviour of its own.
class PlainTextBox : public WindowBase {};

class TextBoxTest : public QtFixture {
protected:
    void SetUp() override {
        parent_ = Open(resources::kChatBarId);
        box_ = make_t<PlainTextBox>();
        WindowCreateInfo info;
        info.className = u"PlainTextBox";
        info.parent = parent_->GetHandle();
        info.style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL;
        info.x = -1;
        info.y = 182 - 48;
        info.width = 178;
        info.height = 51;
        ASSERT_TRUE(box_->Create(info, u"EDIT"));
        SetFocus(box_->GetHandle());
        Pump();
    }

    HWND box() const { return box_->GetHandle(); }
    QPlainTextEdit* widget() { return qobject_cast<QPlainTextEdit*>(qt().WidgetOf(box())); }

    t_ptr<RecordingWindow> parent_;
    t_ptr<PlainTextBox> box_;
};

TEST_F(TextBoxTest, IsAQtTextBoxAtTheScaledPlace) {
    ASSERT_NE(widget(), nullptr);
    EXPECT_EQ(widget()->geometry(), QRect(-2, 134 * 2, 178 * 2, 51 * 2));
    EXPECT_TRUE(widget()->hasFocus());
}

TEST_F(TextBoxTest, UpAndDownGoToTheParentFirst) {
    Type(QStringLiteral("ab"));
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    Key(Qt::Key_Left);
    Pump();
    EXPECT_EQ(parent_->childKeys, (std::vector<WPARAM>{VK_UP, VK_DOWN, VK_LEFT}));
    // Not consumed: the box moved its caret.
    EXPECT_EQ(widget()->textCursor().position(), 1);

    parent_->consumeChildKeys = true;
    Key(Qt::Key_Right);
    Key(Qt::Key_Backspace);
    Pump();
    EXPECT_EQ(widget()->textCursor().position(), 1);
    EXPECT_EQ(GetWindowText(box()), u"ab");
}

TEST_F(TextBoxTest, TypedTextIsTheWindowTextAndEachChangeIsReported) {
    Type(QStringLiteral("hi"));
    Pump();
    EXPECT_EQ(GetWindowText(box()), u"hi");
    std::vector<MSG> changes;
    for (const MSG& m : parent_->Of(WM_COMMAND)) {
        if (HIWORD(m.wParam) == EN_CHANGE) {
            changes.push_back(m);
        }
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(LParamToHandle(changes[0].lParam), box());

    // Setting the text replaces it and is reported too; empty is a change as well.
    SetWindowText(box(), u"one\r\ntwo");
    EXPECT_EQ(widget()->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(GetWindowText(box()), u"one\r\ntwo");
    SetWindowText(box(), u"");
    EXPECT_EQ(SendMessage(box(), WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(TextBoxTest, PostedCharactersGoInAtTheCaret) {
    Type(QStringLiteral("ab"));
    Key(Qt::Key_Left);
    Pump();
    for (const char16_t ch : std::u16string_view(u":'(")) {
        PostMessage(box(), WM_CHAR, ch, 0);
    }
    Pump();
    EXPECT_EQ(GetWindowText(box()), u"a:'(b");
}

TEST_F(TextBoxTest, ReturnStartsALineAndBackSpaceDeletes) {
    Type(QStringLiteral("ab"));
    Key(Qt::Key_Return);
    Type(QStringLiteral("c"));
    Pump();
    EXPECT_EQ(GetWindowText(box()), u"ab\r\nc");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Pump();
    EXPECT_EQ(GetWindowText(box()), u"ab");
}

// The caret line comes through the framework's backend interface and counts the lines a long
// paragraph wraps into, so a window can tell whether Up would leave the box.
TEST_F(TextBoxTest, CaretLineCountsLineEndsAndWrappedLines) {
    IWindowBackend& backend = system().backend();
    EXPECT_EQ(backend.GetCaretLine(box()), 0);
    Type(QStringLiteral("ab"));
    Key(Qt::Key_Return);
    Pump();
    EXPECT_EQ(backend.GetCaretLine(box()), 1);
    Type(QString(QStringLiteral("word ")).repeated(20));
    Pump();
    EXPECT_GE(backend.GetCaretLine(box()), 3);
    SendMessage(box(), EM_SETSEL, 1, 1);
    EXPECT_EQ(backend.GetCaretLine(box()), 0);
    // Not a multi-line box: no caret line.
    EXPECT_EQ(backend.GetCaretLine(parent_->GetHandle()), 0);
}

TEST_F(TextBoxTest, ForwardedBackKeyDeletesACharacter) {
    Type(QStringLiteral("abc"));
    Pump();
    ASSERT_TRUE(qt().OverrideBackKey(parent_->GetMenuBar()));
    Key(Qt::Key_Escape);
    Pump();
    // The window got the hot key; handing it on deletes in the focused box.
    ASSERT_EQ(parent_->Of(WM_HOTKEY).size(), 1u);
    qt().ForwardBackKey(GetFocus());
    Pump();
    EXPECT_EQ(GetWindowText(box()), u"ab");
}

TEST_F(TextBoxTest, DisabledOrReadOnlyBoxesTakeNoText) {
    EnableWindow(box(), false);
    PostMessage(box(), WM_CHAR, u'x', 0);
    Pump();
    EXPECT_EQ(GetWindowText(box()), u"");
    EnableWindow(box(), true);
    SendMessage(box(), EM_SETREADONLY, 1, 0);
    PostMessage(box(), WM_CHAR, u'x', 0);
    Pump();
    EXPECT_EQ(GetWindowText(box()), u"");
    EXPECT_TRUE(widget()->isReadOnly());
}

TEST_F(TextBoxTest, FontFollowsTheWindowAndCharactersOutsideTheBasicPlaneStayWhole) {
    const HFONT font = CreateFont(15, FW_NORMAL);
    SetWindowFont(box(), font);
    EXPECT_EQ(widget()->font().pixelSize(), 30);
    const std::u16string smile = u"\U0001F600";
    PostMessage(box(), WM_CHAR, smile[0], 0);
    PostMessage(box(), WM_CHAR, smile[1], 0);
    PostMessage(box(), WM_CHAR, u'\xDC00', 0);  // a stray low half is dropped
    Pump();
    EXPECT_EQ(GetWindowText(box()), smile);
}

class SingleLineTest : public QtFixture {};

TEST_F(SingleLineTest, DigitsOnlyAndLimitedBoxes) {
    const auto parent = Open(0);
    auto box = make_t<PlainTextBox>();
    WindowCreateInfo info;
    info.className = u"PlainTextBox";
    info.parent = parent->GetHandle();
    info.style = WS_CHILD | WS_VISIBLE | ES_NUMBER;
    info.width = 100;
    info.height = 16;
    ASSERT_TRUE(box->Create(info, u"EDIT"));
    SendMessage(box->GetHandle(), EM_LIMITTEXT, 4, 0);
    SetFocus(box->GetHandle());
    Type(QStringLiteral("1a2345"));
    Pump();
    EXPECT_EQ(GetWindowText(box->GetHandle()), u"1234");
    EXPECT_NE(qobject_cast<QLineEdit*>(qt().WidgetOf(box->GetHandle())), nullptr);
}

}  // namespace
}  // namespace vastren::testing
