// Painting the contact list draws one page whatever the size of the list, so 1,000 or
// 100,000 contacts should cost about what 10 do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/temp_dir.h"
#include "config/program_directory.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "engine/client_core.h"
#include "ui/main_list.h"
#include "ui/qt/phone_driver.h"
#include "ui/qt/placeholder_window.h"

namespace vastren {
namespace {

std::u16string Uin(int64_t i) {
    const std::string digits = std::to_string(100000 + i);
    return {digits.begin(), digits.end()};
}

void BM_ListPaint(benchmark::State& state) {
    const testing::TempDir folder("vastren-bench");
    if (folder.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SetProgramDirectory(folder.path());
    const testing::PhoneDriver phone(1);
    ClientCoreOptions options;
    options.bearerStatusDirect = true;
    options.contactList = ContactListFactory();
    ClientCore engine(std::move(options));
    const t_ptr<ContactList> list = ContactListOf(engine);
    {
        const auto guard = list->Lock();
        for (int64_t i = 0; i < state.range(0); ++i) {
            const t_ptr<Buddy> contact = list->CreateContact(
                static_cast<uint16_t>(i + 1), Uin(i), make_s<std::u16string>(u"Contact " + Uin(i)));
            list->AddContact(contact);
            contact->SetStatus(i % 3 == 0 ? kStatusAway : kStatusOnline);
            // The same few unread contacts at every size, so every size shows the same
            // first page.
            contact->SetUnread(i < 10 && i % 7 == 0);
        }
    }
    const HWND host = PlaceholderWindow::Open();
    const auto view = make_t<MainList>(&engine);
    const HWND handle = view->CreateIn(host);
    for (auto _ : state) {
        SendMessage(handle, WM_PAINT, 0, 0);
    }
    DestroyWindow(host);
    engine.Shutdown();
    SetProgramDirectory({});
}
BENCHMARK(BM_ListPaint)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace vastren
