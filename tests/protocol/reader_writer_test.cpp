/*
 * Covers the two ends of the wire code: SpanReader and the wire-name helpers take values out of
 * bytes, and the Append functions put numbers into a growing charvector. The reader never throws
 * in these tests; a read that does not fit gives zero, null or an empty span and sets a flag that
 * stays set, so a caller can read several fields and check truncated() once. The append tests look
 * at byte order and at how the capacity grows.
 */
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/scoped_env.h"
#include "protocol/reader.h"
#include "protocol/writer.h"

namespace vastren {
namespace {

using testing::Buffer;
using testing::Bytes;
using testing::ToBytes;
using vastren::testing::ScopedEnv;

// The reads take 1, 2, 4, 8 and 2 bytes, 17 of the 19. The last is little-endian, so 10 11 becomes
// 0x1110.
TEST(SpanReader, ReadsBigAndLittleEndianNumbers) {
    const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                        0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};
    SpanReader reader(data);
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.u16(), 0x0203);
    EXPECT_EQ(reader.u32(), 0x04050607u);
    EXPECT_EQ(reader.u64(), 0x08090A0B0C0D0E0Full);
    EXPECT_EQ(reader.u16le(), 0x1110);
    EXPECT_EQ(reader.remaining(), 2u);
    EXPECT_FALSE(reader.truncated());
}

TEST(SpanReader, ShortReadIsStickyAndLeavesPosition) {
    const Bytes data = {0xAA, 0xBB, 0xCC};
    SpanReader reader(data);
    EXPECT_EQ(reader.u16(), 0xAABB);
    EXPECT_EQ(reader.u32(), 0u);  // one byte left
    EXPECT_TRUE(reader.truncated());
    EXPECT_EQ(reader.position(), 2u);
    // Even a read that would fit now yields zero: the reader stays truncated.
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_TRUE(reader.bytes(1).empty());
    EXPECT_EQ(reader.copy(1), nullptr);
}

// A length beyond the data must be refused, even SIZE_MAX. A skip that does not fit moves nothing:
// 3 of 2 bytes leaves the position at 0, not at the end.
TEST(SpanReader, LengthsBeyondTheSpanAllocateNothing) {
    const Bytes data = {0x00, 0x01};
    SpanReader reader(data);
    EXPECT_EQ(reader.copy(SIZE_MAX), nullptr);
    EXPECT_TRUE(reader.truncated());
    SpanReader skipper(data);
    skipper.skip(3);
    EXPECT_TRUE(skipper.truncated());
    EXPECT_EQ(skipper.position(), 0u);
}

TEST(SpanReader, EmptyBufferAndStartBeyondEnd) {
    const charvector empty;
    SpanReader reader(empty);
    // Being at the end is not yet an error; only the read that follows sets truncated().
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_TRUE(reader.truncated());
    const Bytes data = {1, 2};
    // A start of 10 in two bytes is pulled back to 2, the end, so nothing remains to be read.
    SpanReader late(data, 10);
    EXPECT_EQ(late.position(), 2u);
    EXPECT_TRUE(late.atEnd());
}

TEST(WireNames, KeepEveryNulWhereTextsAreCut) {
    // Must be in place before any conversion: with code page 1252 the byte E9 reads as U+00E9,
    // whatever the machine's own setting.
    const ScopedEnv page("VASTREN_CODEPAGE", "1252");
    const std::string longName(100, '7');
    // Strings with a NUL carry their length, as a plain literal would end at the first one. The
    // literal before 456 is split because \0456 would be read as the octal escape \045 and a 6.
    // WireName keeps all seven characters of that case, WireText only 123.
    const struct {
        std::string bytes;
        std::u16string name;
        std::u16string text;
    } cases[] = {
        {"1234", u"1234", u"1234"},
        {std::string("123\0"
                     "456",
                     7),
         std::u16string(u"123\0"
                        u"456",
                        7),
         u"123"},
        {std::string("\0\0", 2), std::u16string(2, u'\0'), u""},
        {"12\x01", u"12\x01", u"12\x01"},
        {"", u"", u""},
        {"10345678", u"10345678", u"10345678"},
        {"1234567890abcdef", u"1234567890abcdef", u"1234567890abcdef"},
        {"1234567890abcdefg", u"1234567890abcdefg", u"1234567890abcdefg"},
        {longName, std::u16string(100, u'7'), std::u16string(100, u'7')},
        {"Ren\xE9", u"Ren\u00E9", u"Ren\u00E9"},
        {std::string("1234567\0", 8), std::u16string(u"1234567\0", 8), u"1234567"},
        {std::string("\xE9\0\xE9", 3), std::u16string(u"\u00E9\0\u00E9", 3), u"\u00E9"},
        {longName + std::string("\0", 1) + "8",
         std::u16string(100, u'7') + std::u16string(u"\0"
                                                    u"8",
                                                    2),
         std::u16string(100, u'7')},
    };
    // One holder for all, so each name replaces a longer, shorter or other kind of name.
    InlineWireName held;
    for (const auto& c : cases) {
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(WireName(bytes), c.name) << c.bytes;
        EXPECT_EQ(WireText(bytes), c.text) << c.bytes;
        held.assign(bytes);
        EXPECT_EQ(held.view(), c.name) << c.bytes;
    }
}

TEST(BigEndianAppends, WriteNetworkOrder) {
    auto buffer = make_t<charvector>();
    AppendUInt16BE(*buffer, 0x0102);
    AppendUInt32BE(*buffer, 0x03040506);
    AppendUInt64BE(*buffer, 0x0708090A0B0C0D0Eull);
    EXPECT_EQ(ToBytes(buffer), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    // Appended after 14 bytes, so it lands at 14 and 15 with the low byte first.
    AppendUInt16LE(*buffer, 0x0F10);
    EXPECT_EQ(buffer->bytes()[14], 0x10);
    EXPECT_EQ(buffer->bytes()[15], 0x0F);
}

// The expected capacity is the new length rounded up: 14 + 2 fits 16 exactly, 15 + 2 = 17 needs
// 32, and 31 + 8 = 39 needs 48.
struct GrowthCase {
    int32_t startLength;
    int width;  // bytes appended: 2, 4 or 8
    int32_t expectedCapacity;
};

void PrintTo(const GrowthCase& c, std::ostream* out) {
    *out << c.startLength << " + " << c.width;
}

class BigEndianGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(BigEndianGrowth, RoundsUpToMultipleOf16) {
    const GrowthCase& c = GetParam();
    auto buffer = make_t<charvector>();
    for (int32_t i = 0; i < c.startLength; ++i) {
        buffer->appendByte(0xEE);
    }
    switch (c.width) {
        case 2:
            AppendUInt16BE(*buffer, 0x1234);
            break;
        case 4:
            AppendUInt32BE(*buffer, 0x12345678);
            break;
        default:
            AppendUInt64BE(*buffer, 0x1122334455667788ull);
            break;
    }
    EXPECT_EQ(buffer->length(), c.startLength + c.width);
    EXPECT_EQ(buffer->capacity(), c.expectedCapacity);
}

INSTANTIATE_TEST_SUITE_P(Cases, BigEndianGrowth,
                         ::testing::Values(GrowthCase{0, 2, 16}, GrowthCase{0, 4, 16},
                                           GrowthCase{0, 8, 16}, GrowthCase{14, 2, 16},
                                           GrowthCase{15, 2, 32}, GrowthCase{13, 4, 32},
                                           GrowthCase{12, 4, 16}, GrowthCase{10, 8, 32},
                                           GrowthCase{31, 8, 48}));

TEST(BigEndianGrowth, ExactBufferDoesNotGrow) {
    // Capacity 6 but length 0, so the 2 + 4 bytes fit exactly. Rounding to 16 applies only when
    // the buffer has to grow.
    auto buffer = make_t<charvector>(6);
    AppendUInt16BE(*buffer, 1);
    AppendUInt32BE(*buffer, 2);
    EXPECT_EQ(buffer->capacity(), 6);
    EXPECT_EQ(ToBytes(buffer), (Bytes{0, 1, 0, 0, 0, 2}));
}

}  // namespace
}  // namespace vastren
