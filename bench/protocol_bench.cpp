// Cutting frames out of a receive buffer and reading each into its SNAC class should keep
// up with the network by a wide margin: the goal is at least 5 % of the rate of a plain copy
// of the same bytes, measured in the same run. The fields a SNAC class decodes lazily are
// read by whoever asks for them; BM_ExtractDecodeFields adds what the session reads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <span>
#include <vector>

#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family13.h"
#include "protocol/flap.h"
#include "protocol/userinfo.h"
#include "sample_frames.h"

namespace vastren {
namespace {

constexpr size_t kTrafficSize = 1 << 20;
constexpr uint16_t kCapabilitiesTlvType = 0x000D;

// A busy session: mostly presence notices, many messages, now and then a list part.
const samples::Bytes& Traffic() {
    static const samples::Bytes traffic = [] {
        samples::Bytes out;
        const SSIRecordList records = samples::SampleRecords(40);
        const std::u16string text =
            u"A message of ordinary length, like the ones people send each other.";
        for (uint32_t i = 0; out.size() < kTrafficSize; ++i) {
            std::u16string uin = u"10345678";
            uin[1] = static_cast<char16_t>(u'0' + i % 10);
            samples::Bytes frame;
            if (i % 50 == 49) {
                frame = samples::ListPart(records, i % 100 != 99);
            } else if (i % 5 < 3) {
                frame = samples::UserOnline(uin, static_cast<uint16_t>(i % 3));
            } else {
                frame = samples::MessageCh1(0x1000 + i, uin, text, i % 2 == 0);
            }
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }();
    return traffic;
}

// What the session does with each frame, found the way its handlers find it: the presence
// fields, the message and its acknowledgement, the list records.
void Decode(const FLAP& frame) {
    if (const auto* online = PeekSNACAs<SNAC_03_0B_SRV_USER_ONLINE>(frame)) {
        benchmark::DoNotOptimize(online->uin().size());
        // The contact list reads the status and the capabilities.
        benchmark::DoNotOptimize(online->tlvs()->find(kUserStatusTlvType));
        benchmark::DoNotOptimize(online->tlvs()->find(kCapabilitiesTlvType));
    } else if (const auto* icbm = PeekSNACAs<SNAC_04_07_SRV_CLIENT_ICBM>(frame)) {
        const t_ptr<ICQMessage>& message = icbm->readMessage();
        benchmark::DoNotOptimize(message.get());
        const t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> ack = BuildAcknowledgement(*icbm);
        benchmark::DoNotOptimize(ack.get());
    } else if (const auto* list = PeekSNACAs<SNAC_13_06_SRV_SSI_REPLY>(frame)) {
        // The contact list reads each item's name, kind and TLVs.
        for (const t_ptr<SSIRecord>& record : *list->records()) {
            benchmark::DoNotOptimize(record->name.size());
            benchmark::DoNotOptimize(record->itemType);
            for (const t_ptr<TLV>& tlv : record->tlvs) {
                benchmark::DoNotOptimize(tlv->type());
                benchmark::DoNotOptimize(tlv->valueBytes().size());
            }
        }
    }
}

// Runs over the whole traffic once per iteration, handing each frame to read().
template <typename Read>
void CutEveryFrame(benchmark::State& state, Read&& read) {
    const samples::Bytes& traffic = Traffic();
    const std::span<const uint8_t> buffer(traffic);
    int64_t frames = 0;
    FrameSerials serials;  // as a connection's reader keeps them
    for (auto _ : state) {
        size_t position = 0;
        while (const t_ptr<FLAP> frame = ExtractFLAP(buffer, position, serials)) {
            read(*frame);
            ++frames;
        }
        if (position != buffer.size()) {
            state.SkipWithError("the traffic did not cut into whole frames");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(traffic.size()));
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Each frame cut out, its SNAC read and refined into its class: what happens to every
// frame that arrives.
void BM_ExtractDecode(benchmark::State& state) {
    CutEveryFrame(state, [](const FLAP& frame) { benchmark::DoNotOptimize(frame.items()); });
}
BENCHMARK(BM_ExtractDecode)->Unit(benchmark::kMillisecond);

void BM_ExtractDecodeFields(benchmark::State& state) {
    CutEveryFrame(state, Decode);
}
BENCHMARK(BM_ExtractDecodeFields)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const samples::Bytes& traffic = Traffic();
    std::vector<uint8_t> copy(traffic.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), traffic.data(), traffic.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(traffic.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vastren
