// Message boxes: shown over the client area with the caption in the title bar and the
// buttons on the soft keys; each runs a nested Qt loop until answered. Boxes opened
// while one is up stack, the newest in front.
#pragma once

#include <QEventLoop>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/win_types.h"

class QWidget;

namespace vastren::backend {

class MessageBoxPanel;

class MessageBoxes {
public:
    struct Hooks {
        std::function<void()> chromeChanged;
        std::function<void()> closeMenu;
    };
    // The panel goes into client; quitting: true once the program quits.
    MessageBoxes(QWidget& client, int scale, const bool& quitting, Hooks hooks);
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    int Run(std::u16string_view text, std::u16string_view caption, UINT type);
    // 0 for the left soft key, 1 for the right; a key without a label does nothing.
    void Answer(int button);
    // What Back answers: the right key, or the only one.
    void AnswerBack();
    void QuitAll();
    // Keeps the box in front of windows shown meanwhile.
    void Raise();

    bool Shown() const { return !boxes_.empty(); }
    // Of the box in front; empty when none is up.
    std::u16string Text() const;
    std::u16string Caption() const;
    std::array<std::u16string, 2> Labels() const;

private:
    struct Box {
        std::u16string text;
        std::u16string caption;
        UINT type = 0;
        std::array<std::u16string, 2> labels;
        std::array<int, 2> results{};
        int result = 0;
        bool answered = false;
        QEventLoop* loop = nullptr;
    };

    const bool& quitting_;
    Hooks hooks_;
    MessageBoxPanel* panel_;  // owned by the client area
    std::vector<std::unique_ptr<Box>> boxes_;
};

}  // namespace vastren::backend
