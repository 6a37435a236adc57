// Opening a chat reads one page of the history, so a chat on 100,000 messages should
// open and paint about as fast as one on 100 (goal: within 1.5x). A text without blanks
// wraps in time linear in its length: 1M characters lay out in well under a second, and a
// chat holding one opens as fast.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/temp_dir.h"
#include "config/program_directory.h"
#include "contacts/buddy.h"
#include "contacts/contact_list.h"
#include "engine/engine.h"
#include "foundation/text.h"
#include "history/history.h"
#include "ui/chat_window.h"
#include "ui/qt/gdi.h"
#include "ui/qt/phone_driver.h"
#include "winsys/window_system.h"

namespace vastren {
namespace {

// Takes every post and is never online.
class QuietEngine : public IChainHost {
public:
    void Post(t_ptr<Event>) override {}
    void PostDelayed(t_ptr<Event>) override {}
    void AddHandler(SequenceHandler*) override {}
    void AdoptHandler(std::unique_ptr<SequenceHandler>) override {}
    void RemoveHandler(SequenceHandler*) override {}
    CriticalSectionLock Lock() override { return CriticalSectionLock(&lock_); }
    uint32_t GetState() override { return kBearerDisconnected; }
    void SetBearerState(uint32_t) override {}
    void SetOnline(bool) override {}
    int32_t GetDesiredStatus() const override { return -1; }
    void SetDesiredStatus(int32_t) override {}
    t_ptr<IAccountList> GetContactList() override { return {}; }

private:
    CriticalSection lock_;
};

using testing::TempDir;

SYSTEMTIME MessageTime() {
    SYSTEMTIME time;
    time.wYear = 2009;
    time.wMonth = 3;
    time.wDay = 7;
    return time;
}

// A text of that many characters without a blank, as a hostile or careless sender sends.
std::u16string UnbrokenText(int64_t length) {
    std::u16string text;
    text.reserve(static_cast<size_t>(length));
    for (int64_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    return text;
}

void BM_WrapUnbrokenText(benchmark::State& state) {
    // Measured as the chat window measures: the text font on a device context.
    const MemoryDC dc = CreateCompatibleDC(nullptr);
    const HFONT font = CreateFont(12, FW_NORMAL);
    SelectObject(dc.get(), font);
    const auto measure = [&dc](std::u16string_view text) {
        SIZE size;
        GetTextExtentPoint32(dc.get(), text, size);
        return size.cx;
    };
    HistoryRecord record;
    record.incoming = 1;
    record.time = MessageTime();
    record.text = make_s<std::u16string>(UnbrokenText(state.range(0)));
    MessageLayoutOptions options;
    options.width = 170;
    options.contactName = u"Bob";
    for (auto _ : state) {
        benchmark::DoNotOptimize(LayOutMessage(record, options, measure));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WrapUnbrokenText)->Arg(8000)->Arg(32000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ChatOpen(benchmark::State& state) {
    const TempDir dir{"vastren-chat"};
    SetProgramDirectory(dir.slashed());
    testing::PhoneDriver phone(1);
    QuietEngine engine;
    ContactListOptions options;
    options.directory = dir.slashed();
    options.readSettings = [] { return ContactListSettings{}; };
    const auto list = make_t<ContactList>(&engine, make_s<std::u16string>(u"1000"), options);
    const t_ptr<Buddy> contact = list->CreateContact(60, u"2000", make_s<std::u16string>(u"Bob"));
    list->AddContact(contact);
    const int64_t messages = state.range(0);
    const int64_t unbroken = state.range(1);
    for (int64_t i = 0; i < messages; ++i) {
        contact->GetHistory()->append(
            MessageTime(), (i & 1) != 0,
            u"A message of ordinary length, number " + *IntToWide(static_cast<int32_t>(i)));
    }
    if (unbroken > 0) {
        contact->GetHistory()->append(MessageTime(), true, UnbrokenText(unbroken));
    }
    for (auto _ : state) {
        const t_ptr<ChatWindow> chat = ChatWindow::Open(&engine, list, contact, {});
        chat->ShowAndBringToTop();
        phone.PaintScreen();
        if (chat->Lines().empty()) {
            state.SkipWithError("the chat showed nothing");
        }
        DestroyWindow(chat->GetHandle());
    }
}

// Arguments: ordinary messages in the history, then the length of one last text without a
// blank (0: none).
BENCHMARK(BM_ChatOpen)
    ->Args({100, 0})
    ->Args({100000, 0})
    ->Args({100, 8000})
    ->Args({100, 32000})
    ->Args({100, 1000000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vastren
