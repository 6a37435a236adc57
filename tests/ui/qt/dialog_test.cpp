// Modal dialogs from the templates: controls at their scaled places with their ids,
// soft keys, results, and a dialog inside a dialog.
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "qt_test_support.h"
#include "resources/dialogs.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/qt/controls.h"
#include "ui/qt/qt_dc.h"
#include "winsys/dialog_base.h"

namespace vastren::testing {
namespace {

// A dialog whose commands and checks are given by the test.
class TestDialog : public DialogBase {
public:
    // The callback runs from inside DoModal, so it has to bring the dialog to an end itself, by a
    // soft key or a quit message; DoModal returns to the test only after that.
    TestDialog(int templateId, std::function<void(TestDialog&)> whileOpen)
        : templateId_(templateId), whileOpen_(std::move(whileOpen)) {}

    // Ids are recorded on arrival, before OnCommand acts on them, so a test can compare the exact
    // number and order of commands.
    std::vector<WORD> commands;

protected:
    int GetTemplateId() override { return templateId_; }
    int GetMenuBarId() override { return resources::kDialogBarId; }
    LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = DialogBase::OnInitDialog(wParam, lParam);
        // Runs once the dialog is up and waiting.
        QTimer::singleShot(0, [this] { whileOpen_(*this); });
        return result;
    }
    LRESULT OnCommand(WORD commandId) override {
        commands.push_back(commandId);
        if (commandId == resources::cmd::kOk) {
            // The result carries the Sound box's state out of the dialog: 7 when checked,
            // otherwise 1. It has to be read here, while the controls still exist.
            EndDialog(IsDlgButtonChecked(GetDialogHandle(), resources::ctl::kSound) == BST_CHECKED
                          ? 7
                          : 1);
        } else if (commandId == resources::cmd::kCancel) {
            // Cancel's 0 stays distinct from the -1 that DoModal gives when a template is unknown
            // or a quit message ends the loop.
            EndDialog(0);
        }
        return 1;
    }

private:
    int templateId_;
    std::function<void(TestDialog&)> whileOpen_;
};

class DialogTest : public QtFixture {};

TEST(DialogUnits, TemplatesSpanThePhoneScreen) {
    EXPECT_EQ(backend::DialogUnitsToPixels(0, 0, 96, 40), (RECT{0, 0, 176, 80}));
    // Arguments are x, y, width and height, while the result holds edges. Horizontally 96 units
    // span 176 pixels, vertically one unit is two pixels. The right edge comes from the sum: (4 +
    // 88) * 176 / 96 = 168.67, rounded to 169. Scaling the width alone would give 7 + 161 = 168.
    EXPECT_EQ(backend::DialogUnitsToPixels(4, 18, 88, 10), (RECT{7, 36, 169, 56}));
    EXPECT_EQ(backend::DialogUnitsToPixels(4, 8, 92, 12), (RECT{7, 16, 176, 40}));
}

TEST_F(DialogTest, SettingsTemplateControlsSitAtTheirScaledPlaces) {
    const auto main = Open(resources::kMainBarId, u"Vastren");
    // Copied out by the callback, because the control can no longer be asked once DoModal has
    // returned.
    bool checked = false;
    TestDialog dialog(resources::kSettingsDialogId, [&](TestDialog& d) {
        const HWND handle = d.GetDialogHandle();
        EXPECT_EQ(qt().TopWindow(), handle);
        EXPECT_EQ(qt().chrome().title, u"UI Settings");
        EXPECT_EQ(qt().chrome().labels[0], u"OK");
        EXPECT_EQ(qt().chrome().labels[1], u"Cancel");
        EXPECT_EQ(GetClientRect(handle), (RECT{0, 0, 176, 182}));
        const resources::DialogTemplate& tpl =
            *resources::FindDialogTemplate(resources::kSettingsDialogId);
        for (const resources::DialogControl& control : tpl.controls) {
            // Controls that share this marker cannot be told apart by GetDlgItem, so only those
            // with an id of their own are checked.
            if (control.id == resources::kNoControlId) {
                continue;
            }
            const HWND item = GetDlgItem(handle, control.id);
            ASSERT_TRUE(item) << control.id;
            const RECT expected =
                backend::DialogUnitsToPixels(control.x, control.y, control.width, control.height);
            EXPECT_EQ(system().GetWindowRect(item), expected) << control.id;
            const QWidget* widget = qt().WidgetOf(item);
            // qobject_cast yields null for another widget class, so each control with an id in
            // this template must be a check box.
            ASSERT_NE(qobject_cast<const QCheckBox*>(widget), nullptr);
            // The window rectangle is in logical pixels, the widget's geometry in scaled ones. At
            // the factor 2 written here, {7, 36, 169, 56} becomes position 14, 72 and size 324 by
            // 40.
            EXPECT_EQ(widget->geometry(), QRect(expected.left * 2, expected.top * 2,
                                                expected.width() * 2, expected.height() * 2));
            EXPECT_EQ(qobject_cast<const QCheckBox*>(widget)->text(), ToQString(control.text));
        }
        // The first check box has the focus; Down moves on, Return toggles.
        EXPECT_EQ(GetFocus(), GetDlgItem(handle, resources::ctl::kShowOffline));
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        Pump();
        checked = IsDlgButtonChecked(handle, resources::ctl::kSound) == BST_CHECKED;
        // F1 presses the first soft key, OK. With Sound checked by now, OnCommand ends the dialog
        // with 7.
        Key(Qt::Key_F1);
    });
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_TRUE(checked);
    // A single kOk also shows that Return on the check box toggled it without sending a command.
    EXPECT_EQ(dialog.commands, (std::vector<WORD>{resources::cmd::kOk}));
    // The dialog is gone and the main window is back on top.
    EXPECT_EQ(qt().TopWindow(), main->GetHandle());
    EXPECT_EQ(qt().chrome().labels[0], u"Quit");
}

TEST_F(DialogTest, FocusedCheckBoxShowsItAndSpaceTogglesIt) {
    Open(resources::kMainBarId, u"Vastren");
    // Both flags start at the opposite of what is expected, so the test fails if the callback
    // never gets to set them.
    bool toggledOn = false;
    bool toggledOff = true;
    TestDialog dialog(resources::kSettingsDialogId, [&](TestDialog& d) {
        const HWND handle = d.GetDialogHandle();
        QWidget* first = qt().WidgetOf(GetDlgItem(handle, resources::ctl::kShowOffline));
        const QImage focused = first->grab().toImage();
        Key(Qt::Key_Down);
        Pump();
        // This box's check state is the same in both images, so the difference must come from
        // losing the focus.
        EXPECT_NE(first->grab().toImage(), focused);
        Key(Qt::Key_Space, QStringLiteral(" "));
        Pump();
        toggledOn = IsDlgButtonChecked(handle, resources::ctl::kSound) == BST_CHECKED;
        Key(Qt::Key_Space, QStringLiteral(" "));
        Pump();
        toggledOff = IsDlgButtonChecked(handle, resources::ctl::kSound) == BST_CHECKED;
        Key(Qt::Key_F2);
    });
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(toggledOn);
    EXPECT_FALSE(toggledOff);
}

TEST_F(DialogTest, AccountTemplateEditsTakeTextAndHideThePassword) {
    std::u16string uin;
    TestDialog dialog(resources::kAccountDialogId, [&](TestDialog& d) {
        const HWND handle = d.GetDialogHandle();
        const HWND uinBox = GetDlgItem(handle, resources::ctl::kUin);
        const HWND passwordBox = GetDlgItem(handle, resources::ctl::kPassword);
        ASSERT_TRUE(uinBox);
        ASSERT_TRUE(passwordBox);
        EXPECT_EQ(GetFocus(), uinBox);
        // The x must not arrive: the box is expected to hold 1234.
        Type(QStringLiteral("12x34"));
        Key(Qt::Key_Down);
        Type(QStringLiteral("secret"));
        Pump();
        uin = GetDlgItemText(handle, resources::ctl::kUin);
        EXPECT_EQ(GetDlgItemText(handle, resources::ctl::kPassword), u"secret");
        const auto* password = qobject_cast<const QLineEdit*>(qt().WidgetOf(passwordBox));
        ASSERT_NE(password, nullptr);
        // Hiding concerns the display only; GetDlgItemText above still returned the plain text.
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(qt().chrome().title, u"Account");
        Key(Qt::Key_F2);
    });
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(uin, u"1234");
}

TEST_F(DialogTest, DialogInsideADialogUsesTheInnerOneUntilItEnds) {
    std::vector<std::u16string> titles;
    TestDialog inner(resources::kAccountDialogId, [&](TestDialog&) {
        titles.push_back(qt().chrome().title);
        Key(Qt::Key_F2);
    });
    TestDialog outer(resources::kSettingsDialogId, [&](TestDialog&) {
        titles.push_back(qt().chrome().title);
        // This call runs a second modal loop inside the outer dialog's callback, which goes on
        // only when the inner dialog has ended.
        EXPECT_EQ(inner.DoModal(), 0);
        titles.push_back(qt().chrome().title);
        Key(Qt::Key_F1);
    });
    EXPECT_EQ(outer.DoModal(), 1);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"UI Settings", u"Account", u"UI Settings"}));
    // Each dialog hears its own soft key and nothing of the other's: F2 went to the inner one, F1
    // to the outer.
    EXPECT_EQ(inner.commands, (std::vector<WORD>{resources::cmd::kCancel}));
    EXPECT_EQ(outer.commands, (std::vector<WORD>{resources::cmd::kOk}));
}

TEST_F(DialogTest, UnknownTemplateIsRefused) {
    TestDialog dialog(4242, [](TestDialog&) {});
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(DialogTest, QuitWhileADialogRunsEndsIt) {
    // The quit message ends the loop without EndDialog, so the result is -1 and not the exit code
    // 3.
    TestDialog dialog(resources::kSettingsDialogId, [](TestDialog&) { PostQuitMessage(3); });
    EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
}  // namespace vastren::testing
