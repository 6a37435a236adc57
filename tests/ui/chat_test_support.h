// Shared set-up of the window tests: one application per process, a window system with
// the Qt backend on a manual clock, a recording engine, a contact list in a temporary
// program directory, key injection and a grab of the phone screen.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chain_engine.h"
#include "common/temp_dir.h"
#include "config/program_directory.h"
#include "contacts/contact_list.h"
#include "engine/engine.h"
#include "engine/events.h"
#include "engine/ui_dispatcher.h"
#include "platform/clock.h"
#include "protocol/family04.h"
#include "protocol/flap.h"
#include "protocol/snac.h"
#include "ui/qt/phone_driver.h"
#include "winsys/window_base.h"

namespace vastren::testing {

// Keeps what is posted and answers with a settable state word.
class WindowTestEngine : public ChainEngine {
public:
    void Post(t_ptr<Event> event) override { posted.push_back(std::move(event)); }
    t_ptr<IAccountList> GetContactList() override { return list; }

    // The SNACs of the frames posted for the BOS connection, in order.
    std::vector<t_ptr<SNAC>> SentSnacs() const {
        std::vector<t_ptr<SNAC>> out;
        for (const t_ptr<Event>& event : posted) {
            if (event->type() != EventOutputFLAPBOS::kType) {
                continue;
            }
            const auto& frame = event->As<EventOutputFLAPBOS>().frame();
            if (frame && frame->items()) {
                for (const auto& item : *frame->items()) {
                    if (auto snac = t_ptr_cast<SNAC>(item)) {
                        out.push_back(snac);
                    }
                }
            }
        }
        return out;
    }
    // The states of the typing notices sent, in order.
    std::vector<uint16_t> TypingStates() const {
        std::vector<uint16_t> states;
        for (const t_ptr<SNAC>& snac : SentSnacs()) {
            if (auto typing = t_ptr_cast<SNAC_04_14_TYPING_NOTIFICATION>(snac)) {
                states.push_back(typing->state());
            }
        }
        return states;
    }

    std::vector<t_ptr<Event>> posted;
    t_ptr<ContactList> list;
};

// Stands for the main window, which a closing window brings back.
class StandInMainWindow : public WindowBase {};

inline s_ptr<std::u16string> Text(const std::u16string& text) {
    return make_s<std::u16string>(text);
}

class WindowTest : public ::testing::Test {
protected:
    static constexpr char16_t kOwnUin[] = u"1000";

    explicit WindowTest(int scale = 1) {
        SetProgramDirectory(directory_);
        phone_ = std::make_unique<PhoneDriver>(scale, &clock_);
        ContactListOptions options;
        options.directory = directory_;
        options.readSettings = [] { return ContactListSettings{}; };
        list_ = make_t<ContactList>(&engine_, Text(kOwnUin), options);
        engine_.list = list_;
    }
    ~WindowTest() override {
        phone_.reset();
        DispatchUIEvents();
        engine_.list.reset();
        list_.reset();
    }

    void WriteConfig(const std::string& lines) {
        std::ofstream(directory_ + "Vastren.config") << lines;
    }

    t_ptr<Buddy> AddContact(const std::u16string& uin, const std::u16string& nick,
                            uint16_t itemId = 60) {
        t_ptr<Buddy> contact = list_->CreateContact(itemId, uin, Text(nick));
        list_->AddContact(contact);
        return contact;
    }

    t_ptr<StandInMainWindow> OpenMainWindow() {
        auto main = make_t<StandInMainWindow>();
        WindowCreateInfo info;
        info.className = u"VastrenMainWnd";
        info.title = u"Vastren";
        info.style = WS_VISIBLE;
        main->Create(info);
        SetForegroundWindow(main->GetHandle());
        Pump();
        return main;
    }

    // Runs the Qt loop until the framework's queue is empty.
    void Pump() { phone_->Pump(); }
    // Moves the manual clock and delivers the timers that fell due.
    void Advance(uint32_t ms) {
        clock_.advance(ms);
        system().FireDueTimers();
        Pump();
    }
    // What the engine was given for the windows reaches them, as the dispatcher does.
    void ForwardToWindows() {
        const std::vector<t_ptr<Event>> posted = std::move(engine_.posted);
        engine_.posted.clear();
        for (const t_ptr<Event>& event : posted) {
            if (GoesToUI(event->type())) {
                PostToUI(event);
            }
        }
        DispatchUIEvents();
        Pump();
    }
    void Deliver(t_ptr<Event> event) {
        PostToUI(std::move(event));
        DispatchUIEvents();
        Pump();
    }

    void Key(PhoneKey key) {
        phone_->Key(key);
        Pump();
    }
    void Type(std::u16string_view text) {
        for (const char16_t ch : text) {
            phone_->Type(std::u16string_view(&ch, 1));
            Pump();
        }
    }
    void Command(HWND window, UINT command) {
        SendMessage(window, WM_COMMAND, MAKELONG(static_cast<WORD>(command), 0), 0);
        Pump();
    }

    // The phone screen at one screen pixel per logical pixel.
    ScreenImage Grab() { return phone_->Grab(); }

    WindowSystem& system() { return phone_->system(); }
    PhoneDriver& phone() { return *phone_; }

    ManualClock clock_{100000};
    WindowTestEngine engine_;
    t_ptr<ContactList> list_;
    const TempDir temp_{"vastren-ui"};
    const std::string directory_ = temp_.slashed();

private:
    std::unique_ptr<PhoneDriver> phone_;
};

// True when some pixel of the area has this colour.
inline bool HasColour(const ScreenImage& image, const Area& area, Rgb colour) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace vastren::testing
