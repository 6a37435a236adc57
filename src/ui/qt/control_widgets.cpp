/*
 * Keeps one state for each control window and mirrors it onto a Qt widget when there is one.
 * Message adds the entry on WM_CREATE, changes it as later messages come in, and drops it on
 * WM_DESTROY; a scroll bar or check box can thus answer queries without a widget. Make builds a
 * widget from the title and style only, so Apply has to follow, once WindowVisuals can find the
 * widget, to bring in font, read-only flag, limit, position and check mark. Text box messages and
 * text changes leave through the hooks.
 */
#include "ui/qt/control_widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "ui/qt/backend_support.h"
#include "ui/qt/controls.h"
#include "ui/qt/qt_dc.h"
#include "ui/qt/scroll_indicator.h"
#include "ui/qt/window_visuals.h"

namespace vastren::backend {

ControlKind KindOfClass(std::u16string_view name) {
    if (name == u"EDIT") {
        return ControlKind::Edit;
    }
    if (name == u"SCROLLBAR") {
        return ControlKind::ScrollBar;
    }
    if (name == u"STATIC") {
        return ControlKind::Static;
    }
    // Group boxes share this class name; Message tells them apart by their style on WM_CREATE.
    if (name == u"BUTTON") {
        return ControlKind::CheckBox;
    }
    return ControlKind::None;
}

ControlWidgets::ControlWidgets(IWindowBackend& backend, const WindowVisuals& visuals, QStyle& style,
                               int scale, Hooks hooks)
    : backend_(backend),
      visuals_(visuals),
      style_(style),
      scale_(scale),
      hooks_(std::move(hooks)) {}

// The pointer leads into the map. Adding other controls leaves it valid, but WM_DESTROY for this
// window ends it, so don't keep it across calls that may destroy the control.
ControlState* ControlWidgets::State(HWND window) {
    const auto it = controls_.find(window);
    return it == controls_.end() ? nullptr : &it->second;
}

ControlKind ControlWidgets::KindOf(HWND window) const {
    const auto it = controls_.find(window);
    return it == controls_.end() ? ControlKind::None : it->second.kind;
}

QWidget* ControlWidgets::makeEdit(HWND window, DWORD style, const VisualInfo& info,
                                  QWidget* parent) {
    if (style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setPlainText(FromWindowText(info.title, true));
        // With ES_AUTOHSCROLL long lines run on past the edge instead of wrapping; the horizontal
        // bar stays off in both cases.
        edit->setLineWrapMode((style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                       : QPlainTextEdit::WidgetWidth);
        const auto policy = (style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        edit->setVerticalScrollBarPolicy(policy);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!(style & WS_BORDER)) {
            edit->setFrameShape(QFrame::NoFrame);
        }
        edit->document()->setDocumentMargin(1);
        // setStyle doesn't take ownership, so the style must outlive the widgets made here.
        edit->setStyle(&style_);
        // Connected after the initial text is set, so filling the box doesn't count as a change.
        // The box is the connection's context, which ends it with the widget, but the lambda uses
        // this object, which must live as long.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                         [this, window] { hooks_.editChanged(window); });
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setStyle(&style_);
    edit->setText(ToQString(info.title));
    edit->setFrame((style & WS_BORDER) != 0);
    if (style & ES_PASSWORD) {
        edit->setEchoMode(QLineEdit::Password);
    }
    if (style & ES_NUMBER) {
        // The validator limits what is typed, not what setText puts in. The pattern accepts an
        // empty text so that the box can be cleared, and the box owns the validator as its parent.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [this, window] { hooks_.editChanged(window); });
    return edit;
}

QWidget* ControlWidgets::Make(HWND window, ControlKind kind, const VisualInfo& info,
                              QWidget* parent) {
    const ControlState* state = State(window);
    // The style recorded on WM_CREATE wins; the one in info serves only a window without an entry.
    const DWORD style = state ? state->style : info.style;
    switch (kind) {
        case ControlKind::Edit:
            return makeEdit(window, style, info, parent);
        case ControlKind::ScrollBar:
            return new ScrollIndicator(parent);
        case ControlKind::Static: {
            auto* label = new QLabel(ToQString(info.title), parent);
            // Without this, Qt would guess the format and might render a title containing tags as
            // rich text.
            label->setTextFormat(Qt::PlainText);
            return label;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(ToQString(info.title), parent);
            box->setStyle(&style_);
            QObject::connect(box, &QCheckBox::toggled, box, [this, window](bool on) {
                // The entry is looked up at each toggle rather than captured, because WM_DESTROY
                // may erase it while the widget still exists.
                if (ControlState* s = State(window)) {
                    s->checked = on;
                }
            });
            return box;
        }
        case ControlKind::GroupBox: {
            auto* group = new QGroupBox(ToQString(info.title), parent);
            group->setFocusPolicy(Qt::NoFocus);
            return group;
        }
        case ControlKind::None:
            break;
    }
    return nullptr;
}

void ControlWidgets::Apply(HWND window) {
    const ControlState* state = State(window);
    QWidget* widget = visuals_.Widget(window);
    // Without a widget nothing is lost: the state keeps the values for the next Apply.
    if (!state || !widget) {
        return;
    }
    // The scroll indicator draws no text, so it needs no font.
    if (state->kind != ControlKind::ScrollBar) {
        widget->setFont(ScaledFont(state->font, scale_));
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setReadOnly(state->readOnly);
        // A limit of 0 or less means none was set, and the box gets 32767 characters. QLineEdit
        // cuts a longer text down to the new maximum.
        line->setMaxLength(state->limit > 0 ? state->limit : 32767);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        text->setReadOnly(state->readOnly);
    } else if (auto* bar = dynamic_cast<ScrollIndicator*>(widget)) {
        bar->set(state->minPos, state->maxPos, state->pos);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // setChecked would otherwise emit toggled and send the state's own value back through the
        // lambda from Make.
        const QSignalBlocker block(box);
        box->setChecked(state->checked);
    }
}

bool ControlWidgets::SetTitle(QWidget* widget, const std::u16string& title) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(ToQString(title));
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        box->setText(ToQString(title));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(ToQString(title));
    } else {
        return false;
    }
    return true;
}

LRESULT ControlWidgets::Message(ControlKind kind, HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) {
    WindowSystem* sys = SystemOf(backend_);
    // This comes before the WM_CREATE branch, so a control created while this backend isn't the
    // installed one gets no entry.
    if (!sys) {
        return 0;
    }
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        ControlState state;
        state.style = cs ? cs->style : 0;
        state.kind = kind;
        // The button type is a number within the masked bits, not a flag, so the whole masked
        // value is compared. Later messages go by the kind stored here, not by the kind argument.
        if (kind == ControlKind::CheckBox && (state.style & BS_TYPEMASK) == BS_GROUPBOX) {
            state.kind = ControlKind::GroupBox;
        }
        state.readOnly = (state.style & ES_READONLY) != 0;
        controls_[window] = std::move(state);
        return 0;
    }
    if (message == WM_DESTROY) {
        controls_.erase(window);
        return 0;
    }
    ControlState* state = State(window);
    // Messages that arrive before WM_CREATE or after WM_DESTROY find no entry and get the default
    // handling.
    if (!state) {
        return sys->DefWindowProc(window, message, wParam, lParam);
    }
    if (message == WM_SETFONT) {
        // Stored before Apply, which takes the font from the state.
        state->font = HFONT(reinterpret_cast<Font*>(wParam));
        Apply(window);
        return 0;
    }
    switch (state->kind) {
        case ControlKind::Edit:
            return hooks_.editMessage(window, message, wParam, lParam);
        case ControlKind::ScrollBar:
            return scrollBarMessage(*state, window, message, wParam, lParam);
        case ControlKind::CheckBox:
            // An empty result means not handled, while 0 is a real answer, as for BM_SETCHECK; a
            // plain LRESULT couldn't tell the two apart.
            if (const std::optional<LRESULT> result =
                    checkBoxMessage(*state, window, message, wParam)) {
                return *result;
            }
            break;
        default:
            break;
    }
    return sys->DefWindowProc(window, message, wParam, lParam);
}

LRESULT ControlWidgets::scrollBarMessage(ControlState& state, HWND window, UINT message,
                                         WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case SBM_SETRANGE:
            state.minPos = static_cast<int>(wParam);
            state.maxPos = static_cast<int>(lParam);
            // A position outside the new range moves to its nearest end: 80 becomes 50 for the
            // range 0 to 50. Raising the upper bound to at least minPos keeps clamp valid when the
            // range is reversed.
            state.pos = std::clamp(state.pos, state.minPos, std::max(state.minPos, state.maxPos));
            Apply(window);
            return 1;
        case SBM_SETPOS: {
            // Read before the change, because the message answers with the old position.
            const int previous = state.pos;
            state.pos = std::clamp(static_cast<int>(wParam), state.minPos,
                                   std::max(state.minPos, state.maxPos));
            Apply(window);
            return previous;
        }
        case SBM_GETPOS:
            return state.pos;
        case SBM_GETRANGE:
            // Either pointer may be null when the caller wants only one end of the range.
            if (auto* low = reinterpret_cast<int*>(wParam)) {
                *low = state.minPos;
            }
            if (auto* high = reinterpret_cast<int*>(lParam)) {
                *high = state.maxPos;
            }
            return 1;
        default: {
            WindowSystem* sys = SystemOf(backend_);
            return sys ? sys->DefWindowProc(window, message, wParam, lParam) : 0;
        }
    }
}

std::optional<LRESULT> ControlWidgets::checkBoxMessage(ControlState& state, HWND window,
                                                       UINT message, WPARAM wParam) {
    if (message == BM_GETCHECK) {
        return state.checked ? BST_CHECKED : BST_UNCHECKED;
    }
    if (message == BM_SETCHECK) {
        // Any value other than BST_CHECKED clears the mark.
        state.checked = wParam == BST_CHECKED;
        Apply(window);
        return 0;
    }
    // Space is taken from WM_CHAR and Enter from WM_KEYDOWN. Testing one message for each key
    // keeps a press that produces both from toggling twice.
    const bool toggle =
        (message == WM_CHAR && wParam == u' ') || (message == WM_KEYDOWN && wParam == VK_RETURN);
    if (toggle) {
        // The state has to change here, since Apply blocks the widget's signal that would record
        // it.
        state.checked = !state.checked;
        Apply(window);
        return 1;
    }
    // Outside a running dialog MoveDialogFocus returns false, and the key goes on to the default
    // procedure.
    if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) &&
        MoveDialogFocus(window, wParam == VK_UP ? -1 : 1)) {
        return 1;
    }
    return std::nullopt;
}

bool ControlWidgets::MoveDialogFocus(HWND control, int step) {
    WindowSystem* sys = SystemOf(backend_);
    const HWND dialog = sys ? sys->GetParent(control) : HWND();
    if (!dialog || !hooks_.isDialog(dialog)) {
        return false;
    }
    // Collected afresh on each move, in the order GetChildren gives, so controls that were since
    // hidden or disabled are skipped.
    std::vector<HWND> stops;
    for (const HWND child : sys->GetChildren(dialog)) {
        const ControlState* s = State(child);
        if (s && (s->kind == ControlKind::Edit || s->kind == ControlKind::CheckBox) &&
            sys->IsWindowEnabled(child) && sys->IsWindowVisible(child)) {
            stops.push_back(child);
        }
    }
    const auto it = std::find(stops.begin(), stops.end(), control);
    // The starting control may itself be hidden, disabled or of another kind; then there is no
    // place to step from.
    if (it == stops.end()) {
        return false;
    }
    // The index is signed so that stepping up from the first stop gives -1 and fails the range
    // test. Focus then stays put without wrapping round, yet the result is true, so the key counts
    // as used at both ends of the dialog.
    const auto index = (it - stops.begin()) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(stops.size())) {
        sys->SetFocus(stops[static_cast<size_t>(index)]);
    }
    return true;
}

}  // namespace vastren::backend
