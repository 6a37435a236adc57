// Shared set-up of the Qt backend tests: one application per process, a fresh window
// system with the Qt backend per test, key injection and a grab of the phone screen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <memory>
#include <vector>

#include "ui/qt/phone_screen.h"
#include "ui/qt/pump.h"
#include "ui/qt/qt_backend.h"
#include "winsys/window_base.h"

namespace vastren::testing {

// The application of the test program, made by its main before any test runs.
inline QApplication& App() {
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Records what reaches it and answers as configured.
class RecordingWindow : public WindowBase {
public:
    explicit RecordingWindow(int barId = 0) : barId_(barId) {}
    int GetMenuBarId() override { return barId_; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(MSG{GetHandle(), message, wParam, lParam, 0});
        return WindowBase::WindowProc(message, wParam, lParam);
    }
    LRESULT OnChildKey(WPARAM key, LPARAM) override {
        childKeys.push_back(key);
        return consumeChildKeys ? 1 : 0;
    }

    // Messages of one kind, in order.
    std::vector<MSG> Of(UINT message) const {
        std::vector<MSG> out;
        for (const MSG& m : messages) {
            if (m.message == message) {
                out.push_back(m);
            }
        }
        return out;
    }
    std::vector<WPARAM> KeysDown() const {
        std::vector<WPARAM> keys;
        for (const MSG& m : Of(WM_KEYDOWN)) {
            keys.push_back(m.wParam);
        }
        return keys;
    }
    std::vector<WORD> Commands() const {
        std::vector<WORD> commands;
        for (const MSG& m : Of(WM_COMMAND)) {
            commands.push_back(LOWORD(m.wParam));
        }
        return commands;
    }

    std::vector<MSG> messages;
    std::vector<WPARAM> childKeys;
    bool consumeChildKeys = false;

private:
    int barId_;
};

class QtFixture : public ::testing::Test {
protected:
    explicit QtFixture(int scale = 2) {
        App();
        auto backend = std::make_unique<QtBackend>(scale);
        qt_ = backend.get();
        system_ = std::make_unique<WindowSystem>(std::move(backend));
        qt_->screen().show();
    }
    ~QtFixture() override { system_.reset(); }

    WindowSystem& system() { return *system_; }
    QtBackend& qt() { return *qt_; }
    PhoneScreen& screen() { return qt_->screen(); }

    // Runs the Qt loop until the framework's queue is empty.
    void Pump() { PumpUntilIdle(*system_); }

    // A top-level window, shown and in front.
    t_ptr<RecordingWindow> Open(int barId, const std::u16string& title = u"Window") {
        auto window = make_t<RecordingWindow>(barId);
        WindowCreateInfo info;
        info.className = u"RecordingWindow";
        info.title = title;
        info.style = WS_VISIBLE;
        window->Create(info);
        system_->SetForegroundWindow(window->GetHandle());
        Pump();
        return window;
    }

    // A key as the desktop delivers it, to whatever has the Qt focus on the screen.
    void Key(int key, const QString& text = {}) {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &screen()) {
            target = &screen();
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
    }
    void Type(const QString& text) {
        for (const QChar ch : text) {
            Key(0, QString(ch));
        }
    }

    QImage Grab() { return screen().grab().toImage().convertToFormat(QImage::Format_RGB32); }

private:
    QtBackend* qt_ = nullptr;
    std::unique_ptr<WindowSystem> system_;
};

// True when some pixel of the area differs from the colour.
inline bool HasInk(const QImage& image, const QRect& area, QRgb background) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace vastren::testing
