// Reading the newest page must not depend on how long the history is, and appending,
// alone or at the end of the receive path, should cost little more than writing the same
// bytes to two files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/temp_dir.h"
#include "contacts/contact_list.h"
#include "history/history.h"
#include "protocol/family04.h"
#include "protocol/flap.h"
#include "sample_frames.h"

namespace vastren {
namespace {

using testing::TempDir;

const std::u16string kText = u"A message of ordinary length, like the ones people send.";
const SYSTEMTIME kTime{2009, 3, 0, 7, 14, 5, 0, 0};

// Writes the index and text files of an n-message history in one go, laid out as
// History writes them, so that a million messages take seconds rather than minutes.
void FillHistory(History& history, int64_t n) {
    if (n <= 1000) {
        for (int64_t i = 0; i < n; ++i) {
            history.append(kTime, (i & 1) != 0, kText);
        }
        return;
    }
    history.append(kTime, false, kText);
    const std::string idx = *history.indexFilePath();
    const std::string msg = *history.messageFilePath();
    const int64_t recordSize = 16;
    std::string index;
    std::string text;
    {
        FILE* f = std::fopen(idx.c_str(), "rb");
        index.resize(32);
        if (std::fread(index.data(), 1, 32, f) != 32) {
            std::abort();
        }
        std::fclose(f);
        f = std::fopen(msg.c_str(), "rb");
        text.resize(static_cast<size_t>(std::filesystem::file_size(msg)));
        if (std::fread(text.data(), 1, text.size(), f) != text.size()) {
            std::abort();
        }
        std::fclose(f);
    }
    // The first text follows the byte-order mark; each later record points past the last.
    const std::string header = index.substr(0, recordSize);
    const std::string record = index.substr(recordSize, recordSize);
    const std::string body = text.substr(2);
    std::string allIndex = header;
    std::string allText = text.substr(0, 2);
    allIndex.reserve(static_cast<size_t>(recordSize * (n + 1)));
    allText.reserve(2 + body.size() * static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        std::string r = record;
        const uint32_t offset = static_cast<uint32_t>(allText.size());
        for (int b = 0; b < 4; ++b) {
            r[static_cast<size_t>(b)] = static_cast<char>((offset >> (8 * b)) & 0xFF);
        }
        allIndex += r;
        allText += body;
    }
    FILE* f = std::fopen(idx.c_str(), "wb");
    std::fwrite(allIndex.data(), 1, allIndex.size(), f);
    std::fclose(f);
    f = std::fopen(msg.c_str(), "wb");
    std::fwrite(allText.data(), 1, allText.size(), f);
    std::fclose(f);
}

void BM_HistoryReadPage(benchmark::State& state) {
    const TempDir dir{"vastren-bench"};
    History history(dir.slashed(), u"100", u"200");
    FillHistory(history, state.range(0));
    auto check = history.read(0, 10);
    if (!check || check->size() != 10) {
        state.SkipWithError("history layout not as expected");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.read(0, 10));
    }
}
BENCHMARK(BM_HistoryReadPage)->Arg(10)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_HistoryAppend(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const TempDir dir{"vastren-bench"};
        History history(dir.slashed(), u"100", u"200");
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            history.append(kTime, false, kText);
        }
    }
}
BENCHMARK(BM_HistoryAppend)->Unit(benchmark::kMillisecond);

// A burst of received messages from a few contacts, from the frames as they arrive to
// the texts in each contact's history: what the worker does with every message.
void BM_HistoryBurst(benchmark::State& state) {
    constexpr int kSenders = 8;
    samples::Bytes traffic;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::u16string uin =
            u"2000" + std::u16string(1, static_cast<char16_t>(u'0' + i % kSenders));
        const samples::Bytes frame =
            samples::MessageCh1(static_cast<uint64_t>(i) + 1, uin, kText, true);
        traffic.insert(traffic.end(), frame.begin(), frame.end());
    }
    for (auto _ : state) {
        state.PauseTiming();
        const TempDir dir{"vastren-bench"};
        ContactListOptions options;
        options.directory = dir.slashed();
        options.readSettings = [] { return ContactListSettings{}; };
        const auto list = make_t<ContactList>(nullptr, make_s<std::u16string>(u"100"), options);
        state.ResumeTiming();
        size_t position = 0;
        while (const t_ptr<FLAP> frame = ExtractFLAP(traffic, position)) {
            const auto* icbm =
                frame->items() && !frame->items()->empty()
                    ? dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM*>(frame->items()->front().get())
                    : nullptr;
            if (icbm) {
                list->IncomingMessage(icbm->readMessage());
            }
        }
        state.PauseTiming();
        if (list->FindContact(u"20000")->GetHistory()->read(0, 1)->empty()) {
            state.SkipWithError("the messages did not reach the history");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryBurst)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same bytes per message, each file opened, written and closed once per message.
void BM_RawAppendBaseline(benchmark::State& state) {
    const std::string record(16, 'r');
    const std::string text((kText.size() + 2) * 2, 't');
    for (auto _ : state) {
        state.PauseTiming();
        const TempDir dir{"vastren-bench"};
        const std::string idx = dir.slashed() + "idx";
        const std::string msg = dir.slashed() + "msg";
        state.ResumeTiming();
        for (int64_t i = 0; i < state.range(0); ++i) {
            for (const auto& [path, bytes] : {std::pair{&msg, &text}, std::pair{&idx, &record}}) {
                const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                if (::write(fd, bytes->data(), bytes->size()) < 0) {
                    state.SkipWithError("write failed");
                }
                ::close(fd);
            }
        }
    }
}
BENCHMARK(BM_RawAppendBaseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vastren
