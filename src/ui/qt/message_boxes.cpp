/*
 * Runs modal message boxes as a stack over one shared panel, which shows the text of the top box.
 * Run() pushes a box and waits in a nested event loop; Answer() stores the result and quits that
 * loop, after which Run() pops the box and gives the panel back to the one below. Nested calls
 * return in reverse order, so the box popped is the one that call pushed. QuitAll() ends the loops
 * without an answer, and an unanswered box returns 0.
 */
#include "ui/qt/message_boxes.h"

#include "resources/strings.h"
#include "ui/qt/controls.h"
#include "ui/qt/message_box_panel.h"

namespace vastren::backend {

MessageBoxes::MessageBoxes(QWidget& client, int scale, const bool& quitting, Hooks hooks)
    : quitting_(quitting), hooks_(std::move(hooks)), panel_(new MessageBoxPanel(&client, scale)) {
    panel_->setGeometry(client.rect());
}

int MessageBoxes::Run(std::u16string_view text, std::u16string_view caption, UINT type) {
    if (quitting_) {
        return 0;
    }
    // On the heap, so that the reference stays valid when a nested Run() grows the vector.
    auto owned = std::make_unique<Box>();
    Box& box = *owned;
    box.text = std::u16string(text);
    box.caption = std::u16string(caption);
    box.type = type;
    switch (type & 0x0F) {
        case MB_OKCANCEL:
            box.labels = {resources::LoadString(resources::str::kOk),
                          resources::LoadString(resources::str::kCancel)};
            box.results = {IDOK, IDCANCEL};
            break;
        case MB_YESNO:
            box.labels = {u"Yes", u"No"};
            box.results = {IDYES, IDNO};
            break;
        default:
            // The empty second label marks a box with one button: Answer(1) ignores it and
            // AnswerBack() picks button 0.
            box.labels = {resources::LoadString(resources::str::kOk), u""};
            box.results = {IDOK, IDOK};
            break;
    }
    boxes_.push_back(std::move(owned));
    panel_->set(box.text, box.type);
    panel_->show();
    panel_->raise();
    hooks_.closeMenu();
    hooks_.chromeChanged();
    // Read again because the hooks have just run: if quitting began in them, QuitAll() found no
    // loop here to end.
    if (!quitting_) {
        QEventLoop loop;
        box.loop = &loop;
        loop.exec();
        box.loop = nullptr;
    }
    const int result = box.answered ? box.result : 0;
    boxes_.pop_back();
    if (boxes_.empty()) {
        panel_->hide();
    } else {
        panel_->set(boxes_.back()->text, boxes_.back()->type);
    }
    hooks_.chromeChanged();
    return result;
}

void MessageBoxes::Answer(int button) {
    if (boxes_.empty() || button < 0 || button > 1) {
        return;
    }
    Box& box = *boxes_.back();
    // The first answer counts. The box stays on the stack until its loop unwinds, so another key
    // press can still arrive here.
    if (box.answered || box.labels[static_cast<size_t>(button)].empty()) {
        return;
    }
    box.answered = true;
    box.result = box.results[static_cast<size_t>(button)];
    if (box.loop) {
        box.loop->quit();
    }
}

void MessageBoxes::AnswerBack() {
    if (!boxes_.empty()) {
        Answer(boxes_.back()->labels[1].empty() ? 0 : 1);
    }
}

void MessageBoxes::QuitAll() {
    for (const auto& box : boxes_) {
        if (box->loop) {
            box->loop->quit();
        }
    }
}

void MessageBoxes::Raise() {
    if (!boxes_.empty()) {
        panel_->raise();
    }
}

std::u16string MessageBoxes::Text() const {
    return boxes_.empty() ? u"" : boxes_.back()->text;
}

std::u16string MessageBoxes::Caption() const {
    return boxes_.empty() ? u"" : boxes_.back()->caption;
}

std::array<std::u16string, 2> MessageBoxes::Labels() const {
    return boxes_.empty() ? std::array<std::u16string, 2>{} : boxes_.back()->labels;
}

}  // namespace vastren::backend
