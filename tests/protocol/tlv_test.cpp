/*
 * Checks how type-length-value records are encoded, read back and looked up. On the wire each one
 * is a two-byte type, a two-byte length and then the value, with the high byte first. Tables of
 * cases drive the encoder, the single read and the shared chain read, and the plain chain read
 * that copies serves as the reference for the shared one. The remaining tests cover what a table
 * can't show: which object owns the bytes, in what order owners may go, and what two threads see
 * when they ask at once.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "common/bytes.h"
#include "protocol/tlv.h"

namespace vastren {
namespace {

using testing::Buffer;
using testing::Bytes;
using testing::Concat;
using testing::Repeat;
using testing::Tlv;
using testing::ToBytes;

// Holds a builder instead of a finished TLV, so each TLV is made while its test runs and not while
// the suite is being registered. A plain function pointer accepts only lambdas that capture
// nothing.
struct EncodeCase {
    const char* name;
    t_ptr<TLV> (*make)();
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EncodeCase. Without it a failing case is described by a dump of the struct's bytes.
void PrintTo(const EncodeCase& c, std::ostream* out) {
    *out << c.name;
}

class TlvEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(TlvEncode, GivesTypeLengthValue) {
    const t_ptr<TLV> tlv = GetParam().make();
    EXPECT_EQ(tlv->itemKind(), kItemKindTlv);
    EXPECT_EQ(tlv->catalogueIndex(), 1);
    const t_ptr<charvector> encoded = tlv->encode();
    EXPECT_EQ(ToBytes(encoded), GetParam().expected);
    EXPECT_EQ(encoded->capacity(), encoded->length()) << "encode allocates its exact size";
}

// Number16 shows the layout: type 0x0016 gives 00 16, two value bytes give 00 02, and 0x010A gives
// 01 0A. Number32 keeps its leading zeros, so 0x055F still takes four bytes. A null buffer and an
// empty text both encode as a bare four-byte header with length zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlvEncode,
    ::testing::Values(
        EncodeCase{"Number16",
                   [] { return MakeTLV16(0x0016, 0x010A); },
                   {0x00, 0x16, 0x00, 0x02, 0x01, 0x0A}},
        EncodeCase{"Number32",
                   [] { return MakeTLV32(0x0014, 0x0000055F); },
                   {0x00, 0x14, 0x00, 0x04, 0x00, 0x00, 0x05, 0x5F}},
        EncodeCase{"Buffer",
                   [] {
                       return MakeTLV(0x0006, Buffer({0xDE, 0xAD}));
                   },
                   {0x00, 0x06, 0x00, 0x02, 0xDE, 0xAD}},
        EncodeCase{"EmptyValue", [] { return MakeTLV(0x0013, nullptr); }, {0x00, 0x13, 0x00, 0x00}},
        EncodeCase{"Text",
                   [] { return MakeTextTLV(0x0001, u"12345"); },
                   {0x00, 0x01, 0x00, 0x05, '1', '2', '3', '4', '5'}},
        EncodeCase{"EmptyText", [] { return MakeTextTLV(0x0003, u""); }, {0x00, 0x03, 0x00, 0x00}},
        // Each byte XORed with the roasting table: 'a' ^ F3, 'b' ^ 26, 'c' ^ 81.
        EncodeCase{"Password",
                   [] { return MakePasswordTLV(u"abc"); },
                   {0x00, 0x02, 0x00, 0x03, 0x92, 0x44, 0xE2}}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

TEST(TlvPassword, RoastingTableWrapsEvery16Bytes) {
    // XOR with zero leaves the table byte itself, so zeros lay the table bare. Eighteen of them go
    // two past its end, and positions 16 and 17 must repeat positions 0 and 1.
    auto zeros = Buffer(Bytes(18, 0x00));
    RoastPassword(*zeros);
    EXPECT_EQ(ToBytes(zeros), (Bytes{0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92, 0x71, 0xA3,
                                     0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C, 0xF3, 0x26}));
    // Seventeen characters is the shortest password that starts the table again: index 16 takes
    // table byte 0, as index 0 did.
    const t_ptr<TLV> tlv = MakePasswordTLV(std::u16string(17, u'a'));
    ASSERT_EQ(tlv->value()->length(), 17);
    EXPECT_EQ(tlv->value()->bytes()[16], 'a' ^ 0xF3);
    // encode sends the roasted bytes as they are, without roasting again.
    EXPECT_EQ(tlv->encode()->bytes()[4], 'a' ^ 0xF3);
}

TEST(TlvValue, IsSharedNotCopied) {
    const t_ptr<charvector> value = Buffer({1, 2, 3});
    const t_ptr<TLV> tlv = MakeTLV(5, value);
    EXPECT_EQ(tlv->value().get(), value.get());
    // The write comes after the TLV was built, yet the 9 appears in the encoded value. Whoever
    // passes a buffer in must therefore not reuse it for other data while the TLV is in use.
    value->bytes()[0] = 9;
    EXPECT_EQ(ToBytes(tlv->encode()), (Bytes{0, 5, 0, 3, 9, 2, 3}));
}

TEST(TlvValue, OversizedValueKeepsLengthAndBytesInStep) {
    // 0x10002 is three more than a 16-bit length can say. Keeping just the low 16 bits would write
    // length 2 in front of 65538 bytes, and a reader would take the rest for further TLVs. Instead
    // both the length and the value stop at 0xFFFF, giving 65539 bytes with the header.
    const t_ptr<TLV> tlv = MakeTLV(7, Buffer(Bytes(0x10002, 0xAB)));
    const t_ptr<charvector> encoded = tlv->encode();
    ASSERT_EQ(encoded->length(), 0xFFFF + 4);
    EXPECT_EQ(encoded->bytes()[2], 0xFF);
    EXPECT_EQ(encoded->bytes()[3], 0xFF);
}

// When found is false, type and value are not looked at, but positionAfter is still checked and
// equals start in each such case.
struct ReadCase {
    const char* name;
    Bytes buffer;
    int32_t start;
    bool found;
    uint16_t type;
    Bytes value;
    int32_t positionAfter;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class TlvRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TlvRead, ReadsWholeTlvOrNothing) {
    const ReadCase& c = GetParam();
    const t_ptr<charvector> buffer = Buffer(c.buffer);
    int32_t position = c.start;
    const t_ptr<TLV> tlv = ReadTLV(*buffer, position);
    // The position is checked before the fatal check below, so a read that fails but still moves
    // is reported as well.
    EXPECT_EQ(position, c.positionAfter);
    ASSERT_EQ(tlv != nullptr, c.found);
    if (tlv) {
        EXPECT_EQ(*tlv, *MakeTLV(c.type, Buffer(c.value)));
        EXPECT_NE(tlv->value().get(), buffer.get()) << "the value is a copy";
    }
}

// AtOffset starts at 2, reads a four-byte header with length zero and stops at 6, leaving the 0xFF
// unread. ValueCut promises three bytes and has two, so nothing is taken and the position stays at
// 0. Starts at the end, past it or below zero are refused in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlvRead,
    ::testing::Values(ReadCase{"Whole", {0, 5, 0, 2, 'h', 'i'}, 0, true, 5, {'h', 'i'}, 6},
                      ReadCase{"AtOffset", {9, 9, 0, 1, 0, 0, 0xFF}, 2, true, 1, {}, 6},
                      ReadCase{"EmptyValueAtEnd", {0, 8, 0, 0}, 0, true, 8, {}, 4},
                      ReadCase{"HeaderCut", {0, 5, 0}, 0, false, 0, {}, 0},
                      ReadCase{"ValueCut", {0, 5, 0, 3, 'a', 'b'}, 0, false, 0, {}, 0},
                      ReadCase{"HugeLength", {0, 5, 0xFF, 0xFF, 'a'}, 0, false, 0, {}, 0},
                      ReadCase{"PositionAtEnd", {0, 5, 0, 0}, 4, false, 0, {}, 4},
                      ReadCase{"PositionPastEnd", {0, 5, 0, 0}, 40, false, 0, {}, 40},
                      ReadCase{"NegativePosition", {0, 5, 0, 0}, -1, false, 0, {}, -1}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(TlvChain, StopsAtCountEndOrTruncatedTlv) {
    // The three TLVs start at 0, 5 and 9. The last one claims nine value bytes but a single one
    // follows.
    const Bytes chain = Concat({{0, 1, 0, 1, 'a'}, {0, 2, 0, 0}, {0, 3, 0, 9, 'x'}});
    const t_ptr<charvector> buffer = Buffer(chain);
    {
        SpanReader reader(*buffer);
        const TLVVector tlvs = ReadTLVChain(reader);
        ASSERT_EQ(tlvs.size(), 2u);
        EXPECT_EQ(tlvs[0]->type(), 1);
        EXPECT_EQ(tlvs[1]->type(), 2);
        EXPECT_EQ(reader.position(), 9u) << "the cut TLV is not consumed";
    }
    {
        // A fresh reader is needed because the first has already moved to 9. With a count of one,
        // reading stops after the first five bytes although a whole TLV follows.
        SpanReader reader(*buffer);
        EXPECT_EQ(ReadTLVChain(reader, 1).size(), 1u);
        EXPECT_EQ(reader.position(), 5u);
    }
}

// A maxCount of SIZE_MAX stands for no limit, so that just the bytes decide where the chain ends.
struct SharedChainCase {
    const char* name;
    Bytes chain;
    size_t maxCount;
};

void PrintTo(const SharedChainCase& c, std::ostream* out) {
    *out << c.name;
}

// Value lengths run 0, 1, 2 and start again, so the offsets can't be had by multiplying an index.
// The value byte is the index cut to eight bits: TLV 299 has two bytes of 43, while its type keeps
// the full 299.
Bytes ManyTlvs(size_t count) {
    Bytes chain;
    for (size_t i = 0; i < count; ++i) {
        const Bytes one = Tlv(static_cast<uint16_t>(i), Bytes(i % 3, static_cast<uint8_t>(i)));
        chain.insert(chain.end(), one.begin(), one.end());
    }
    return chain;
}

class TlvSharedChain : public ::testing::TestWithParam<SharedChainCase> {};

// Read without a copy, a chain gives what the copying read gives, stops where it stops, and
// its values are the bytes read.
TEST_P(TlvSharedChain, ReadsAsTheCopyingReadDoes) {
    const SharedChainCase& c = GetParam();
    // The extra first byte puts the chain at offset 1, so an offset counted from the chain's start
    // instead of the buffer's would show up as wrong values.
    const t_ptr<charvector> bytes = Buffer(Concat({{0xEE}, c.chain}));
    SpanReader copying(*bytes, 1);
    const TLVVector expected = ReadTLVChain(copying, c.maxCount);
    SpanReader reader(*bytes, 1);
    const t_ptr<TLVChain> tlvs = ReadTLVChain(bytes, reader, c.maxCount);
    ASSERT_TRUE(tlvs);
    EXPECT_EQ(reader.position(), copying.position());
    ASSERT_EQ(tlvs->size(), expected.size());
    // A value found by type is the first of that type, before the TLV objects are made and
    // after; a type not there is found nowhere.
    const auto findsAsFindTlv = [&](const char* when) {
        // With ManyTlvs(300), type 299 is found when the whole chain is read but not when the
        // count stops it at 257. No case contains 0xFFFE.
        for (const uint16_t type : {uint16_t{1}, uint16_t{2}, uint16_t{3}, uint16_t{6},
                                    uint16_t{299}, uint16_t{0xFFFE}}) {
            const t_ptr<TLV> first = FindTLV(expected, type);
            const std::optional<std::span<const uint8_t>> found = tlvs->find(type);
            // This fatal check leaves the lambda before an empty result is dereferenced, but the
            // test itself goes on.
            ASSERT_EQ(found.has_value(), static_cast<bool>(first)) << when << " type " << type;
            if (first) {
                EXPECT_EQ(Bytes(found->begin(), found->end()), ToBytes(first->value()))
                    << when << " type " << type;
            }
        }
    };
    // Must stay ahead of begin, end and the index operator, since those hand out TLV objects.
    // Moved below them, it would no longer test a lookup on the bytes alone.
    findsAsFindTlv("before");
    EXPECT_EQ(tlvs->empty(), expected.empty());
    EXPECT_EQ(tlvs->end() - tlvs->begin(), static_cast<ptrdiff_t>(expected.size()));
    findsAsFindTlv("after");
    for (size_t i = 0; i < tlvs->size(); ++i) {
        const t_ptr<TLV>& tlv = (*tlvs)[i];
        EXPECT_EQ(*tlv, *expected[i]) << "TLV " << i;
        const std::span<const uint8_t> value = tlv->valueBytes();
        // An empty value may point anywhere, so just values with bytes have to lie inside the
        // buffer. The start is strictly greater because the extra byte and a header come before
        // the first value.
        EXPECT_TRUE(value.empty() ||
                    (value.data() > bytes->bytes() &&
                     value.data() + value.size() <= bytes->bytes() + bytes->length()))
            << "TLV " << i << " reads its value in place";
        EXPECT_EQ(ToBytes(tlv->value()), Bytes(value.begin(), value.end()));
        EXPECT_EQ(ToBytes(tlv->encode()), ToBytes(expected[i]->encode()));
    }
}

// Empty, CountZero and FirstCut all end in an empty chain, each for a different reason.
// MoreThanOneBlockHolds is 0x10001 groups of four zero bytes, which read as 65537 TLVs of type 0
// with no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlvSharedChain,
    ::testing::Values(
        SharedChainCase{"Empty", {}, SIZE_MAX},
        SharedChainCase{"One", Tlv(6, {0, 0, 0, 1}), SIZE_MAX},
        SharedChainCase{"OneEmptyValue", Tlv(6, {}), SIZE_MAX},
        SharedChainCase{"Several", Concat({Tlv(1, {'a'}), Tlv(2, {}), Tlv(3, {'x', 'y'})}),
                        SIZE_MAX},
        SharedChainCase{"CountStopsFirst", Concat({Tlv(1, {'a'}), Tlv(2, {}), Tlv(3, {})}), 2},
        SharedChainCase{"CountZero", Tlv(1, {'a'}), 0},
        SharedChainCase{"CountLargerThanTheBytesHold", Concat({Tlv(1, {}), Tlv(2, {})}), 0xFFFF},
        SharedChainCase{"FirstCut", {0, 1, 0, 5, 'a'}, SIZE_MAX},
        SharedChainCase{"HeaderCut", Concat({Tlv(1, {'a'}), {0, 2, 0}}), SIZE_MAX},
        SharedChainCase{"LastCut", Concat({Tlv(1, {'a'}), {0, 2, 0, 9, 'x'}}), SIZE_MAX},
        // More than a block is made for at a guess, and more than one block holds.
        SharedChainCase{"Many", ManyTlvs(300), SIZE_MAX},
        SharedChainCase{"ManyWithCount", ManyTlvs(300), 257},
        SharedChainCase{"MoreThanOneBlockHolds", Repeat(0, 4 * 0x10001), SIZE_MAX}),
    [](const ::testing::TestParamInfo<SharedChainCase>& info) { return info.param.name; });

// The chain keeps bytes alive through the pointer passed in, and here the reader runs over a
// different buffer. The reader decides what is read, which is why type 2 is found and type 1 is
// not, and the values are copied because nothing passed in owns them.
TEST(TlvSharedChain, ReaderOfOtherBytesGetsCopies) {
    const t_ptr<charvector> bytes = Buffer(Tlv(1, {'a'}));
    const t_ptr<charvector> other = Buffer(Tlv(2, {'b', 'c'}));
    SpanReader reader(*other);
    const t_ptr<TLVChain> tlvs = ReadTLVChain(bytes, reader);
    ASSERT_EQ(tlvs->size(), 1u);
    EXPECT_EQ(*(*tlvs)[0], *MakeTLV(2, Buffer({'b', 'c'})));
    EXPECT_NE((*tlvs)[0]->valueBytes().data(), other->bytes() + 4);
    EXPECT_EQ(tlvs->find(2)->data(), (*tlvs)[0]->valueBytes().data());
    EXPECT_FALSE(tlvs->find(1));
    EXPECT_EQ(reader.position(), 6u);
    // No owner at all is handled like the wrong owner. The first reader is used up at 6, so a new
    // one is needed.
    SpanReader none(*other);
    EXPECT_EQ(ReadTLVChain(nullptr, none)->size(), 1u);
}

// Each TLV keeps the bytes it reads alive, however the TLVs, their values, the chain and the
// bytes go; the sanitizers see any read of freed memory.
TEST(TlvSharedChain, TlvsValuesAndBytesOutliveEachOtherInAnyOrder) {
    const Bytes chain = Concat({Tlv(1, {'a'}), Tlv(2, {'b', 'c'}), Tlv(3, {})});
    // The numbers stand for the chain, the bytes, the first TLV, the second TLV and the second
    // value. next_permutation visits all 120 orders only when it starts from the sorted one.
    std::vector<int> order = {0, 1, 2, 3, 4};
    do {
        t_ptr<charvector> bytes = Buffer(chain);
        SpanReader reader(*bytes);
        t_ptr<TLVChain> tlvs = ReadTLVChain(bytes, reader);
        ASSERT_EQ(tlvs->size(), 3u);
        t_ptr<TLV> first = (*tlvs)[0];
        t_ptr<TLV> second = (*tlvs)[1];
        // Asked for before anything is dropped, so that in some orders the value is the last owner
        // left.
        t_ptr<charvector> secondValue = second->value();
        for (const int part : order) {
            switch (part) {
                case 0:
                    tlvs.reset();
                    break;
                case 1:
                    bytes.reset();
                    break;
                case 2:
                    first.reset();
                    break;
                case 3:
                    second.reset();
                    break;
                default:
                    secondValue.reset();
                    break;
            }
            // After each reset, whatever is still held gets used again. The third TLV is reached
            // through the chain alone, so it is checked just as long as the chain lives.
            if (tlvs) {
                EXPECT_EQ(ToBytes((*tlvs)[2]->encode()), Tlv(3, {}));
            }
            if (first) {
                EXPECT_EQ(ToBytes(first->encode()), Tlv(1, {'a'}));
            }
            if (second) {
                EXPECT_EQ(ToBytes(second->encode()), Tlv(2, {'b', 'c'}));
                // While the test holds the value, asking again must give that same object. Once it
                // is dropped, this compares two calls made in a row.
                EXPECT_EQ(second->value(), secondValue ? secondValue : second->value());
            }
            if (secondValue) {
                EXPECT_EQ(ToBytes(secondValue), (Bytes{'b', 'c'}));
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(TlvSharedChain, ValueIsMadeOnceWhenAskedAtOnce) {
    const t_ptr<charvector> bytes = Buffer(Tlv(7, {1, 2, 3}));
    SpanReader reader(*bytes);
    const t_ptr<TLVChain> tlvs = ReadTLVChain(bytes, reader);
    ASSERT_EQ(tlvs->size(), 1u);
    const TLV& tlv = *(*tlvs)[0];
    // Each thread writes its own slot, and the joins make both writes visible before they are
    // compared, so the test adds no data race of its own.
    const charvector* seen[2] = {};
    std::thread one([&] { seen[0] = tlv.value().get(); });
    std::thread two([&] { seen[1] = tlv.value().get(); });
    one.join();
    two.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], tlv.value().get());
    EXPECT_EQ(ToBytes(tlv.value()), (Bytes{1, 2, 3}));
}

TEST(TlvSharedChain, TlvsAreMadeOnceWhenAskedAtOnce) {
    const t_ptr<charvector> bytes = Buffer(Concat({Tlv(1, {'a'}), Tlv(2, {'b'})}));
    SpanReader reader(*bytes);
    const t_ptr<TLVChain> tlvs = ReadTLVChain(bytes, reader);
    const TLV* seen[2] = {};
    std::thread one([&] { seen[0] = (*tlvs)[1].get(); });
    // Goes in through begin while the other thread uses the index operator, so both ways must
    // share one set of TLV objects.
    std::thread two([&] { seen[1] = tlvs->begin()[1].get(); });
    one.join();
    two.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], tlvs->data()[1].get());
    EXPECT_EQ(ToBytes(seen[0]->encode()), Tlv(2, {'b'}));
}

TEST(TlvLookup, FindsFirstOfTypeInListAndVector) {
    // Both have type 6 but different values, so a lookup that returns the later one can't pass.
    const t_ptr<TLV> first = MakeTLV16(6, 1);
    const t_ptr<TLV> second = MakeTLV16(6, 2);
    const TLVVector vector = {MakeTLV16(5, 0), first, second};
    const TLVList list(vector.begin(), vector.end());
    EXPECT_EQ(FindTLV(vector, 6), first);
    EXPECT_EQ(FindTLV(list, 6), first);
    EXPECT_EQ(FindTLV(list, 7), nullptr);
    EXPECT_EQ(FindTLV(TLVVector{}, 6), nullptr);
    const t_ptr<charvector> bytes = Buffer(Concat({Tlv(5, {}), Tlv(6, {1}), Tlv(6, {2})}));
    SpanReader reader(*bytes);
    const t_ptr<TLVChain> chain = ReadTLVChain(bytes, reader);
    // The empty type 5 TLV takes bytes 0 to 3 and the next header takes 4 to 7, so the first value
    // of type 6 starts at 8.
    EXPECT_EQ(chain->find(6)->data(), bytes->bytes() + 8);
    EXPECT_EQ(FindTLV(*chain, 6), (*chain)[1]);
}

TEST(TlvPrinter, ShowsTypeAndBytes) {
    std::ostringstream out;
    out << *MakeTLV(0x0D, Buffer({0x09, 0x46}));
    EXPECT_EQ(out.str(), "TLV 000d [09 46]");
}

}  // namespace
}  // namespace vastren
