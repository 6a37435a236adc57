// The field readers on their own: TLV chains, list items, user blocks, rate groups,
// leading UINs, GUID and UIN texts, text decoding in several code pages, and the span
// reader driven by the input itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "exercise.h"
#include "foundation/text.h"
#include "protocol/family01.h"
#include "protocol/family04.h"
#include "protocol/family13.h"
#include "protocol/family15.h"
#include "protocol/reader.h"
#include "protocol/snac_errors.h"
#include "protocol/tlv.h"
#include "protocol/userinfo.h"

using namespace vastren;
using fuzz::Check;

namespace {

// Runs the same bytes through both TLV readers. Each TLV from the position form must equal the
// chain entry at count, and afterwards the totals and the stop positions must match as well.
void TlvChains(const charvector& bytes) {
    SpanReader reader(bytes);
    const TLVVector chain = ReadTLVChain(reader);
    // The position form reads the same chain.
    int32_t position = 0;
    size_t count = 0;
    while (const t_ptr<TLV> tlv = ReadTLV(bytes, position)) {
        // The bound is tested first, so a position form that reads too many TLVs fails the check
        // instead of indexing past the chain.
        Check(count < chain.size() && *tlv == *chain[count], "both TLV readers agree");
        ++count;
    }
    // Catches the position form stopping early, which the check inside the loop cannot see.
    Check(count == chain.size(), "both TLV readers read as many");
    Check(static_cast<size_t>(position) == reader.position(), "both TLV readers stop alike");
    SpanReader limited(bytes);
    // A chain of five TLVs must give 2 here, a chain of one must give 1.
    Check(ReadTLVChain(limited, 2).size() == std::min<size_t>(2, chain.size()), "count limit");
}

// Reads items until the reader returns null and encodes each one again, so the writer also meets
// whatever odd records the input produced.
void ListItems(const charvector& bytes) {
    int32_t position = 0;
    while (const t_ptr<SSIRecord> record = ReadSSIItem(bytes, position)) {
        Check(position <= bytes.length(), "an item ends inside the buffer");
        (void)WriteSSIItem(*record);
    }
}

void SpanReads(std::span<const uint8_t> data) {
    if (data.empty()) {
        return;
    }
    // The first bytes are operations on a reader over the whole input.
    SpanReader reader(data, data[0] % 4);
    // Holds the state before the current step, so the checks can tell the step that truncates from
    // the steps after it.
    bool wasTruncated = false;
    for (size_t i = 1; i < data.size() && i < 64; ++i) {
        const size_t before = reader.position();
        // The remainder picks the operation and the quotient its length: 60 gives 60 % 9 = 6 and
        // 60 / 9 = 6, so bytes(6). Lengths run from 0 to 27.
        switch (data[i] % 9) {
            case 0:
                (void)reader.u8();
                break;
            case 1:
                (void)reader.u16();
                break;
            case 2:
                (void)reader.u32();
                break;
            case 3:
                (void)reader.u64();
                break;
            case 4:
                (void)reader.u16le();
                break;
            case 5:
                (void)reader.u32le();
                break;
            case 6:
                (void)reader.bytes(data[i] / 9);
                break;
            case 7:
                (void)reader.copy(data[i] / 9);
                break;
            default:
                reader.skip(data[i] / 9);
                break;
        }
        Check(reader.position() <= data.size(), "the reader stays inside its data");
        Check(reader.position() >= before, "the reader never goes back");
        Check(!wasTruncated || reader.truncated(), "truncated for good");
        // The step that first truncates may still move the position; from the next step on it has
        // to stay where it was.
        Check(!reader.truncated() || !wasTruncated || reader.position() == before,
              "nothing is read once truncated");
        wasTruncated = reader.truncated();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) {
        return 0;
    }
    const std::span<const uint8_t> span(data, size);
    const charvector bytes(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));

    TlvChains(bytes);
    ListItems(bytes);
    SpanReads(span);

    const UserInfoBlock block = ReadUserInfoBlock(bytes);
    for (const t_ptr<TLV>& tlv : block.tlvs) {
        Check(static_cast<bool>(tlv), "no empty TLV in a user block");
    }
    (void)ReadRateGroupIds(bytes);
    size_t after = 0;
    // The end offset is looked at only when a UIN was read.
    if (ReadLeadingUin(bytes, &after)) {
        Check(after <= size, "a leading UIN ends inside the body");
    }
    (void)SnacErrorTextFromBody(bytes);

    // The same bytes as text: Latin, UTF-16 big-endian and several code pages.
    const std::u16string latin(span.begin(), span.end());
    (void)ParseBracedGuid(latin);
    (void)ParseUin(latin);
    // The length is in code units, so an odd last byte is left out: 5 bytes give 2 units.
    const s_ptr<std::u16string> wide = Utf16BEToWide(data, static_cast<int32_t>(size / 2));
    (void)ParseBracedGuid(*wide);
    (void)WideToUtf8(*wide);
    (void)WideToAnsiBytes(*wide);
    // Each decoded text is encoded into the page it came from. Nothing is compared, because bytes
    // that are invalid in a page need not survive the trip.
    for (const uint32_t page :
         {CP_ACP, 1250u, 1251u, 1252u, 1256u, 874u, 932u, 936u, 949u, 950u, CP_UTF8}) {
        const s_ptr<std::u16string> text =
            CodePageToWide(page, data, 0, static_cast<int32_t>(size));
        (void)WideToCodePageBytes(page, *text);
    }
    return 0;
}
