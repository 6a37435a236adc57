// Shared set-up of the window tests: a fresh program directory with an account, the Qt
// backend at scale 1 (grabbed pixels are logical pixels), the dispatcher window, and
// helpers that fill the contact list and read the phone screen.
#pragma once

#include <cmath>
#include <functional>
#include <string>

#include "common/scoped_env.h"
#include "common/temp_dir.h"
#include "config/config.h"
#include "config/program_directory.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "engine/ui_dispatcher_wnd.h"
#include "resources/icons.h"
#include "ui/main_wnd.h"
#include "ui/qt/phone_driver.h"
#include "winsys/window_base.h"

namespace vastren::testing {

constexpr Rgb kBackgroundRgb = 0xEBF5FF;
constexpr int kClientTop = phone::kClientTop;

inline Rgb RgbOf(COLORREF c) {
    return MakeRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

inline int Distance(Rgb a, Rgb b) {
    return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
}

// The pixel of an area farthest from the background: the core of any text drawn there.
inline Rgb InkOf(const ScreenImage& image, const Area& area, Rgb background = kBackgroundRgb) {
    Rgb best = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const Rgb p = image.pixel(x, y) & 0xFFFFFF;
            if (Distance(p, background) > Distance(best, background)) {
                best = p;
            }
        }
    }
    return best & 0xFFFFFF;
}

// True when some pixel of the area differs from the colour.
inline bool HasInk(const ScreenImage& image, const Area& area, Rgb background) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                return true;
            }
        }
    }
    return false;
}

// True when the icon, blended over the background, is on the image with its top left
// at (x, y).
inline bool IconAt(const ScreenImage& image, int id, int x, int y,
                   Rgb background = kBackgroundRgb) {
    const resources::IconImage icon = resources::RenderIcon(id, resources::kIconSize);
    int inked = 0;
    for (int iy = 0; iy < icon.height; ++iy) {
        for (int ix = 0; ix < icon.width; ++ix) {
            const uint32_t argb = icon.Pixel(ix, iy);
            const int a = static_cast<int>(argb >> 24);
            if (a < 64) {
                continue;
            }
            ++inked;
            const auto mix = [a](int c, int b) { return (c * a + b * (255 - a)) / 255; };
            const Rgb expected =
                MakeRgb(mix(Red(argb), Red(background)), mix(Green(argb), Green(background)),
                        mix(Blue(argb), Blue(background)));
            if (Distance(image.pixel(x + ix, y + iy) & 0xFFFFFF, expected & 0xFFFFFF) > 24) {
                return false;
            }
        }
    }
    return inked > 0;
}

class UiFixture : public PhoneFixture {
protected:
    static constexpr char16_t kOwnUin[] = u"123456";

    explicit UiFixture(int scale = 1) : PhoneFixture(scale) {
        SetProgramDirectory(home_.path());
        WriteConfig([](Config& c) { c.setUIN(make_s<std::u16string>(kOwnUin)); });
        dispatcher_ = CreateUIDispatcherWindow();
    }
    ~UiFixture() override {
        if (main_ && IsWindow(main_->GetHandle())) {
            main_->Engine().Shutdown();
            DestroyWindow(main_->GetHandle());
        }
        main_ = nullptr;
        Pump();
        if (dispatcher_) {
            DestroyWindow(dispatcher_->GetHandle());
        }
        SetProgramDirectory({});
    }

    static void WriteConfig(const std::function<void(Config&)>& change) {
        const t_ptr<Config> config = make_t<Config>();
        config->load();
        change(*config);
        config->save();
    }
    static t_ptr<Config> ReadConfig() {
        auto config = make_t<Config>();
        config->load();
        return config;
    }

    // An engine that stays offline unless a test points it at a server.
    static ClientCoreOptions OfflineEngine() {
        ClientCoreOptions options = DefaultEngineOptions();
        options.loginServer = [] { return LoginServer{"127.0.0.1", 1}; };
        return options;
    }

    MainWnd& OpenMain(ClientCoreOptions options = OfflineEngine()) {
        main_ = MainWnd::CreateMain(std::move(options));
        EXPECT_TRUE(main_);
        ShowWindow(main_->GetHandle(), SW_SHOW);
        SetForegroundWindow(main_->GetHandle());
        Pump();
        return *main_;
    }
    MainWnd& Main() { return *main_; }
    ContactList& Contacts() { return *ContactListOf(main_->Engine()); }

    void AddGroup(int16_t id, const std::u16string& name) {
        const auto guard = Contacts().Lock();
        Contacts().Groups()->Append(make_t<Group>(id, make_s<std::u16string>(name)));
    }

    // A contact on the server list (item id from 50 up) in group 1 unless told.
    t_ptr<Buddy> AddContact(const std::u16string& uin, const std::u16string& name, int32_t status,
                            uint16_t group = 1, uint16_t itemId = 0) {
        ContactList& list = Contacts();
        const auto guard = list.Lock();
        if (!list.Groups()->FindById(static_cast<int16_t>(group)) && group != 0) {
            list.Groups()->Append(
                make_t<Group>(static_cast<int16_t>(group), make_s<std::u16string>(u"Friends")));
        }
        const t_ptr<Buddy> contact =
            list.CreateContact(itemId != 0 ? itemId : list.FreeItemId(), uin,
                               name.empty() ? nullptr : make_s<std::u16string>(name));
        list.AddContact(contact);
        contact->MoveToGroup(group);
        contact->SetStatus(status);
        return contact;
    }

    // Repaints and grabs the phone screen.
    ScreenImage Screen() {
        if (main_ && main_->List()) {
            InvalidateRect(main_->List()->GetHandle(), false);
        }
        Pump();
        return Grab();
    }

    // Pumps the loop until the condition holds; engine events come from the worker.
    bool PumpUntil(const std::function<bool()>& condition) { return phone().PumpUntil(condition); }

    void Press(PhoneKey key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            Key(key);
        }
        Pump();
    }

    // Runs check while the next modal dialog or message box is up, then pumps.
    void WhileModal(std::function<void()> check) {
        phone().RunSoon([this, check = std::move(check)] {
            Pump();
            check();
        });
    }

    // The list's row i on the screen, width w.
    static Area RowRect(int i, int w = 176) { return Area(0, kClientTop + 17 * i, w, 17); }

    TempDir home_{"vastren-ui"};
    // The password key of these tests lives in their own folder, never in the user's.
    ScopedEnv configHome_{"XDG_CONFIG_HOME", home_.path() + "/cfg"};
    t_ptr<UIDispatcherWnd> dispatcher_;
    t_ptr<MainWnd> main_;
};

}  // namespace vastren::testing
