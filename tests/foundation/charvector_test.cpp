/*
 * Checks the growable buffers charvector and wcharvector: when they allocate, how far their
 * capacity grows, what resizing fills in and who owns the bytes. Appending and resizing grow by
 * different rules, so many tests pin capacity beside length. Copies are grown and zeroed as well,
 * since their bytes start inside the object's own block and need a new place once they outgrow it.
 */
#include "foundation/charvector.h"

#include <gtest/gtest.h>

namespace vastren {
namespace {

TEST(CharVector, AppendOfNothingKeepsNoData) {
    auto v = make_t<charvector>();
    v->append("x", 0);
    EXPECT_EQ(v->data(), nullptr);
    EXPECT_EQ(v->length(), 0);
}

TEST(CharVector, FirstAppendIsExactLaterOnesRoundTo16) {
    auto v = make_t<charvector>();
    v->append("abcde", 5);
    EXPECT_EQ(v->capacity(), 5);
    v->append("f", 1);
    EXPECT_EQ(v->capacity(), 16);
    EXPECT_EQ(std::string(v->data(), 6), "abcdef");
}

TEST(CharVector, GrowthTable) {
    struct Case {
        int32_t capacity, length, add, expected;
    };
    // The room needed is length plus add: 5 + 3 = 8 exceeds 6 and rounds up to 16, 16 + 1 = 17
    // rounds up to 32, 20 + 12 = 32 just fits, and the empty buffer takes exactly 8.
    const Case cases[] = {{6, 5, 3, 16}, {16, 16, 1, 32}, {32, 20, 12, 32}, {0, 0, 8, 8}};
    for (const Case& c : cases) {
        auto v = make_t<charvector>(c.capacity);
        if (c.length > 0) {
            v->resize(c.length);
        }
        const std::string add(static_cast<size_t>(c.add), 'b');
        v->append(add.data(), c.add);
        EXPECT_EQ(v->capacity(), c.expected) << c.capacity << "/" << c.length << "+" << c.add;
        EXPECT_EQ(v->length(), c.length + c.add);
    }
}

// Unlike a first append, which takes exactly what it is given, appendByte and appendZero8 go
// straight to 16, though they need only 1 and 8 bytes.
TEST(CharVector, SmallAppendsRoundEvenWhenEmpty) {
    auto v = make_t<charvector>();
    v->appendByte(7);
    EXPECT_EQ(v->capacity(), 16);
    auto z = make_t<charvector>();
    z->appendZero8();
    EXPECT_EQ(z->capacity(), 16);
    EXPECT_EQ(z->length(), 8);
}

TEST(CharVector, AppendUInt32IsLittleEndian) {
    auto v = make_t<charvector>();
    // 258 is 0x0102, so the low byte 0x02 comes first and the two high bytes are zero.
    v->appendUInt32LE(258);
    ASSERT_EQ(v->length(), 4);
    const uint8_t expected[] = {0x02, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(v->bytes(), expected, 4), 0);
}

TEST(CharVector, ResizeZeroFillsAndNeverShrinksCapacity) {
    auto v = make_t<charvector>();
    v->append("abcd", 4);
    // resize takes exactly the size asked for, 10; an append that grew the buffer to this length
    // would have rounded to 16.
    v->resize(10);
    EXPECT_EQ(v->length(), 10);
    EXPECT_EQ(v->capacity(), 10);
    for (int i = 4; i < 10; ++i) {
        EXPECT_EQ(v->data()[i], 0) << i;
    }
    v->resize(2);
    EXPECT_EQ(v->length(), 2);
    EXPECT_EQ(v->capacity(), 10);
    // Growing again zeroes what the shrink left behind.
    v->resize(4);
    EXPECT_EQ(v->data()[2], 0);
}

TEST(CharVector, ConstructFromSourceCopiesOrAdopts) {
    char source[] = "hello";
    auto copy = make_t<charvector>(source, 5, true);
    source[0] = 'j';
    EXPECT_EQ(std::string(copy->data(), 5), "hello");
    EXPECT_EQ(copy->capacity(), 5);

    // With false the buffer takes over the array, so it comes from new[] and is not deleted here.
    char* owned = new char[3]{'a', 'b', 'c'};
    auto adopted = make_t<charvector>(owned, 3, false);
    EXPECT_EQ(adopted->data(), owned);

    auto none = make_t<charvector>(source, 0, true);
    EXPECT_EQ(none->data(), nullptr);
}

TEST(CharVector, CopyRangeIsIndependentAndClamped) {
    auto v = make_t<charvector>();
    v->append("0123456789", 10);
    t_ptr<charvector> mid = v->copyRange(3, 4);
    EXPECT_EQ(std::string(mid->data(), 4), "3456");
    v->data()[3] = 'x';
    EXPECT_EQ(mid->data()[0], '3');
    // From offset 8 only two bytes remain, so 100 is cut to 2; a start past the end gives an empty
    // buffer.
    EXPECT_EQ(v->copyRange(8, 100)->length(), 2);
    EXPECT_EQ(v->copyRange(20, 1)->length(), 0);
}

// A copy keeps its bytes in the block of the object; growing it, zeroing it and letting it
// go must still work like any buffer (the sanitizer build reports a bad free or overrun).
TEST(CharVector, CopiesBehaveLikeAnyBufferWhenTheyGrow) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    t_ptr<charvector> copy = charvector::copyOf(bytes, 5);
    EXPECT_EQ(copy->length(), 5);
    EXPECT_EQ(copy->capacity(), 5);
    EXPECT_EQ(copy->bytes()[4], 5);
    copy->appendByte(6);
    EXPECT_EQ(copy->capacity(), 16);
    EXPECT_EQ(copy->bytes()[0], 1);
    EXPECT_EQ(copy->bytes()[5], 6);
    copy->resize(40);
    EXPECT_EQ(copy->bytes()[39], 0);
    copy->zero();
    EXPECT_EQ(copy->bytes()[0], 0);
    EXPECT_EQ(charvector::copyOf(bytes, 0)->data(), nullptr);

    auto wide = make_t<wcharvector>();
    wide->resize(3);
    wide->data()[2] = u'z';
    // Offset and count are in characters: the range covers places 1 and 2, so the z at place 2
    // lands at place 1.
    t_ptr<wcharvector> wideCopy = wide->copyRange(1, 2);
    EXPECT_EQ(wideCopy->length(), 2);
    EXPECT_EQ(wideCopy->data()[1], u'z');
}

TEST(WCharVector, ResizeCountsCharacters) {
    auto w = make_t<wcharvector>(4);
    EXPECT_EQ(w->length(), 0);
    w->resize(6);
    EXPECT_EQ(w->capacity(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->data()[i], u'\0');
    }
}

}  // namespace
}  // namespace vastren
