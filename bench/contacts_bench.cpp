// Applying a large server list should cost little more than filling a map with the same
// UINs, and a presence change must not depend on the size of the list.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "contacts/contact_list.h"
#include "contacts/contact_list_cache.h"

namespace vastren {
namespace {

constexpr uint16_t kBuddyItem = 0x0000;
constexpr uint16_t kGroupItem = 0x0001;

std::u16string Uin(int64_t i) {
    const std::string digits = std::to_string(100000000 + i * 7919 % 900000000);
    return {digits.begin(), digits.end()};
}

// n contacts spread over 50 groups, in the shape a 13/06 reply delivers them.
SSIRecordList ServerList(int64_t n) {
    SSIRecordList records;
    constexpr int kGroups = 50;
    for (int g = 1; g <= kGroups; ++g) {
        auto group = make_t<SSIRecord>();
        group->name = u"Group " + std::u16string(1, static_cast<char16_t>(u'A' + g % 26));
        group->itemType = kGroupItem;
        group->groupId = static_cast<uint16_t>(g);
        records.push_back(group);
    }
    for (int64_t i = 0; i < n; ++i) {
        auto buddy = make_t<SSIRecord>();
        buddy->name = u"Contact " + Uin(i);
        buddy->itemType = kBuddyItem;
        buddy->itemId = static_cast<uint16_t>(i + 1);
        buddy->groupId = static_cast<uint16_t>(i % kGroups + 1);
        records.push_back(buddy);
    }
    return records;
}

t_ptr<ContactList> EmptyList() {
    ContactListOptions options;
    options.directory = "/nonexistent/";
    options.readSettings = [] { return ContactListSettings{}; };
    return make_t<ContactList>(nullptr, make_s<std::u16string>(u"1000"), options);
}

// Times applying the records to a fresh list; making and dropping the list is not timed.
void TimeApply(benchmark::State& state, const SSIRecordList& records) {
    for (auto _ : state) {
        state.PauseTiming();
        t_ptr<ContactList> list = EmptyList();
        state.ResumeTiming();
        list->ApplyServerList(records);
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

void BM_ApplyServerList(benchmark::State& state) {
    TimeApply(state, ServerList(state.range(0)));
}
BENCHMARK(BM_ApplyServerList)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same list in an order unrelated to the UINs, as a server may keep it.
void BM_ApplyServerListShuffled(benchmark::State& state) {
    const SSIRecordList sorted = ServerList(state.range(0));
    std::vector<t_ptr<SSIRecord>> shuffled(sorted.begin(), sorted.end());
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
    TimeApply(state, SSIRecordList(shuffled.begin(), shuffled.end()));
}
BENCHMARK(BM_ApplyServerListShuffled)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_ApplyServerListBaseline(benchmark::State& state) {
    const SSIRecordList records = ServerList(state.range(0));
    for (auto _ : state) {
        std::map<std::u16string, const SSIRecord*> byUin;
        for (const t_ptr<SSIRecord>& r : records) {
            byUin.emplace(r->name, r.get());
        }
        benchmark::DoNotOptimize(byUin);
    }
}
BENCHMARK(BM_ApplyServerListBaseline)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// A list with n contacts applied and the cache save that follows written at once, so that
// it does not run on the timer thread during what a benchmark times next.
t_ptr<ContactList> AppliedList(int64_t n) {
    t_ptr<ContactList> list = EmptyList();
    list->ApplyServerList(ServerList(n));
    list->SaveCache();
    return list;
}

// The cache save that follows an apply, alone: the part that grows with the serialised
// list rather than with the model's own work.
void BM_SaveCache(benchmark::State& state) {
    t_ptr<ContactList> list = AppliedList(state.range(0));
    for (auto _ : state) {
        list->SaveCache();
    }
}
BENCHMARK(BM_SaveCache)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading the cache of a long list at start-up, from its bytes (the file read left out).
void BM_LoadCache(benchmark::State& state) {
    const t_ptr<ContactList> saved = AppliedList(state.range(0));
    const std::string text = SerializeContactListCache(*saved);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    for (auto _ : state) {
        state.PauseTiming();
        t_ptr<ContactList> list = EmptyList();
        state.ResumeTiming();
        ParseContactListCache(*list, bytes);
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCache)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PresenceChange(benchmark::State& state) {
    t_ptr<ContactList> list = AppliedList(state.range(0));
    const std::u16string uin = Uin(state.range(0) / 2);
    bool online = false;
    for (auto _ : state) {
        online = !online;
        if (online) {
            list->ContactOnline(uin, 0, std::nullopt);
        } else {
            list->ContactOffline(uin);
        }
    }
}
BENCHMARK(BM_PresenceChange)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The list's part of a message from someone not on it: the sender becomes a temporary
// contact. It must not depend on the size of the list.
void BM_MessageFromStranger(benchmark::State& state) {
    t_ptr<ContactList> list = AppliedList(state.range(0));
    const std::u16string uin = u"77";
    for (auto _ : state) {
        benchmark::DoNotOptimize(list->FindOrCreateContact(uin));
        state.PauseTiming();
        list->RemoveContact(list->FindContact(uin));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MessageFromStranger)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Going offline puts every contact offline at once; with the whole list online before,
// it should cost no more than applying the list.
void BM_AllOffline(benchmark::State& state) {
    t_ptr<ContactList> list = AppliedList(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < state.range(0); ++i) {
            list->ContactOnline(u"Contact " + Uin(i), 0, std::nullopt);
        }
        state.ResumeTiming();
        list->AllOffline();
    }
}
BENCHMARK(BM_AllOffline)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Heap in use by this process, as malloc counts it.
size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// n contacts with numeric UINs and nicknames, as a real account's list has them.
SSIRecordList NamedServerList(int64_t n) {
    SSIRecordList records = ServerList(0);
    for (int64_t i = 0; i < n; ++i) {
        auto buddy = make_t<SSIRecord>();
        const std::string uin = std::to_string(1000000 + i);
        buddy->name.assign(uin.begin(), uin.end());
        buddy->itemType = kBuddyItem;
        buddy->itemId = static_cast<uint16_t>(i / 50 + 1);
        buddy->groupId = static_cast<uint16_t>(i % 50 + 1);
        buddy->tlvs.push_back(
            MakeTextTLV(kSsiTlvNick, u"Contact " + std::u16string(uin.begin(), uin.end())));
        records.push_back(buddy);
    }
    return records;
}

// The heap a long list keeps once applied, per contact: the model's own footprint.
void BM_ListMemory(benchmark::State& state) {
    const SSIRecordList records = NamedServerList(state.range(0));
    double perContact = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        t_ptr<ContactList> list = EmptyList();
        list->ApplyServerList(records);
        perContact =
            static_cast<double>(HeapInUse() - before) / static_cast<double>(state.range(0));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["heap_per_contact"] = perContact;
}
BENCHMARK(BM_ListMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vastren
