// Every cut of well-formed input must read without touching bytes past the cut and
// without inventing data; run under the sanitizers this also catches over-reads.
#include <gtest/gtest.h>

#include <random>

#include "common/bytes.h"
#include "protocol/family01.h"
#include "protocol/family03.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

using testing::Buffer;
using testing::Bytes;
using testing::Concat;
using testing::Repeat;
using testing::ToBytes;

// Reads the payload and touches every decoded field the classes offer.
size_t Exercise(const t_ptr<SNAC>& snac) {
    // Adding sizes and numbers together forces each field to be read and gives one total to
    // compare between a cut and a whole payload. A branch whose cast gives null adds nothing, so
    // any other SNAC, or none, counts as 0.
    size_t seen = 0;
    if (auto info = t_ptr_cast<SNAC_01_0F_SRV_ONLINExINFO>(snac)) {
        seen += info->uin().size() + info->status() + info->statusFlags();
    }
    if (auto rates = t_ptr_cast<SNAC_01_07_SRV_RATE_LIMIT_INFO>(snac)) {
        seen += rates->groupIds().size();
    }
    if (auto online = t_ptr_cast<SNAC_03_0B_SRV_USER_ONLINE>(snac)) {
        seen += online->uin().size() + online->tlvs()->size();
    }
    if (auto offline = t_ptr_cast<SNAC_03_0C_SRV_USER_OFFLINE>(snac)) {
        seen += offline->uin().size() + offline->tlvs()->size();
    }
    return seen;
}

// A length byte and the name 1234, two zero bytes, a count of three, then three TLVs: type 6 with
// four bytes, type 0x0D with two and type 0x0F with none. Cuts can thus fall inside a name, a
// count, a header or a value.
const Bytes kUserBody = {4, '1', '2', '3', '4',  0, 0, 0, 3, 0, 6,    0, 4, 1,
                         0, 0,   1,   0,   0x0D, 0, 2, 9, 9, 0, 0x0F, 0, 0};

// Each payload opens with a ten-byte header. The third sets the flag 0x80 and so carries a block
// to skip, a two-byte length and two bytes, before its body starts at 14. The last announces two
// entries, filled by 70 bytes of 1, and then lists groups 1 and 2, the second of them empty.
const std::vector<Bytes> kPayloads = {
    Concat({{0, 1, 0, 0x0F, 0, 0, 0, 0, 0, 0}, kUserBody}),
    Concat({{0, 3, 0, 0x0B, 0, 0, 0, 0, 0, 0}, kUserBody}),
    Concat({{0, 3, 0, 0x0C, 0x80, 0, 0, 0, 0, 0, 0, 2, 7, 7}, kUserBody}),
    Concat({{0, 1, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 2},
            Repeat(1, 70),
            {0, 1, 0, 1, 0, 1, 0, 2},
            {0, 2, 0, 0}}),
};

TEST(TruncatedSnacs, EveryCutReadsSafelyAndNeverGainsFields) {
    for (const Bytes& payload : kPayloads) {
        // The uncut payload sets the ceiling: a cut may lose fields but must not raise the total.
        const size_t whole = Exercise(ReadSNAC(*Buffer(payload)));
        for (size_t cut = 0; cut < payload.size(); ++cut) {
            // An exact-size copy, so a read past the cut is a read past the allocation.
            const t_ptr<charvector> part = Buffer(Bytes(payload.begin(), payload.begin() + cut));
            const t_ptr<SNAC> snac = ReadSNAC(*part);
            if (snac) {
                EXPECT_LE(Exercise(snac), whole) << "cut at " << cut;
                EXPECT_LE(snac->body()->length(), part->length());
            } else {
                EXPECT_LT(cut, 14u) << "only a cut header or skipped block gives nothing";
            }
        }
    }
}

TEST(TruncatedFrames, StreamCutAnywhereYieldsOnlyWholeFrames) {
    FLAP_GENERAL first(ReadSNAC(*Buffer(kPayloads[1])));
    const FLAP_CLI_IDENT second(TLVVector{MakeTLV16(1, 2), MakeTextTLV(3, u"abc")});
    const Bytes stream = Concat({ToBytes(first.encode()), ToBytes(second.encode())});
    // Runs up to and including the full size, the one cut at which both frames are whole.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        const t_ptr<charvector> part = Buffer(Bytes(stream.begin(), stream.begin() + cut));
        int32_t position = 0;
        int frames = 0;
        while (ExtractFLAP(*part, position)) {
            ++frames;
        }
        const size_t firstSize = static_cast<size_t>(first.encode()->length());
        // The two comparisons add up as 0 or 1 each: no frame below firstSize, one from there on,
        // and two at the very end.
        EXPECT_EQ(frames, (cut >= firstSize) + (cut == stream.size())) << "cut at " << cut;
    }
}

TEST(GarbageStream, NeverCrashesAndAlwaysMovesForwardOrStops) {
    // The fixed seed lets a failure be repeated with the same standard library.
    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        // Gives 0 to 1020 bytes, so an empty stream can occur too.
        Bytes stream(static_cast<size_t>(byte(random)) * 4);
        for (uint8_t& b : stream) {
            b = static_cast<uint8_t>(byte(random));
        }
        // Frame markers and small lengths now and then, so frames do get through.
        for (size_t at = 0; at + 6 <= stream.size(); at += 37) {
            stream[at] = 0x2A;
            stream[at + 4] = 0;
            stream[at + 5] = static_cast<uint8_t>(byte(random) % 32);
        }
        const t_ptr<charvector> buffer = Buffer(stream);
        // The same step as the planted markers, so each start falls on one wherever six bytes
        // still fit.
        for (int32_t start = 0; start < buffer->length(); start += 37) {
            int32_t position = start;
            // The loop ends only if each extracted frame moves the position on; a frame that left
            // it in place would hang the test.
            while (const t_ptr<FLAP> frame = ExtractFLAP(*buffer, position)) {
                ASSERT_LE(position, buffer->length());
                if (frame->items()) {
                    for (const t_ptr<ITEM>& item : *frame->items()) {
                        // An item of another class becomes null in the cast, which Exercise counts
                        // as 0.
                        Exercise(t_ptr_cast<SNAC>(item));
                        EXPECT_NE(item->encode(), nullptr);
                    }
                }
                // The text is not compared; the call is there to make it read the frame's fields.
                frame->describe();
            }
        }
    }
}

}  // namespace
}  // namespace vastren
