// The wire codec converts many short texts: user numbers and messages, mostly ASCII, on
// the ANSI page or as UTF-16BE. These show what one such conversion costs on its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text.h"

namespace vastren {
namespace {

const uint8_t* BytesOf(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

void DecodeAnsi(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CodePageToWideText(CP_ACP, BytesOf(text), static_cast<int32_t>(text.size())));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AnsiUin(benchmark::State& state) {
    DecodeAnsi(state, "10345678");
}
BENCHMARK(BM_AnsiUin);

void BM_AnsiAsciiMessage(benchmark::State& state) {
    DecodeAnsi(state, "A message of ordinary length, like the ones people send each other.");
}
BENCHMARK(BM_AnsiAsciiMessage);

// One byte above 0x7F sends the whole text through the converter.
void BM_AnsiAccentedMessage(benchmark::State& state) {
    DecodeAnsi(state, "A message of ordinary length, with one caf\xE9 in it, as people send.");
}
BENCHMARK(BM_AnsiAccentedMessage);

void BM_EncodeAsciiMessage(benchmark::State& state) {
    const std::u16string text = u"A message of ordinary length, like the ones people send.";
    for (auto _ : state) {
        benchmark::DoNotOptimize(WideToAnsiBytes(text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeAsciiMessage);

void BM_Utf16BEMessage(benchmark::State& state) {
    const std::u16string text = u"A message of ordinary length, like the ones people send.";
    const t_ptr<charvector> bytes = WideToUtf16BE(text.data(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Utf16BEToWideText(bytes->bytes(), static_cast<int32_t>(text.size())));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Utf16BEMessage);

}  // namespace
}  // namespace vastren
