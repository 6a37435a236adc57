/*
 * Checks conversions between UTF-16 text and bytes in ANSI pages, UTF-8 and big-endian UTF-16,
 * along with helpers for numbers, dates and hidden text. The ANSI page comes from environment
 * variables and is kept for the whole process, so tests set those through ScopedEnv, whose changes
 * reach AnsiCodePage at once, and the fixture settles on page 1251. Many readers stop at the first
 * NUL while the byte writers and the name reader carry it through, and many cases pin which does
 * which. Bad input gives replacement characters or an empty text, not a failure.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/scoped_env.h"

namespace vastren {
namespace {

using testing::Bytes;
using testing::ToBytes;

using vastren::testing::ScopedEnv;

// Most tests run with a fixed Cyrillic page so that ANSI results are known.
class TextTest : public ::testing::Test {
protected:
    ScopedEnv page_{"VASTREN_CODEPAGE", "1251"};
};

// Language picks the page, and the encoding after the dot does not: ko_KR.EUC-KR gives 949 and
// zh_CN.GB18030 gives 936. For Chinese the region decides as well, CN and SG giving 936, TW and HK
// 950. Locales without a language, and the empty one, fall back to 1252. The other variables are
// unset first so that LC_ALL alone decides.
TEST(AnsiCodePageTest, LocaleTable) {
    ScopedEnv noOverride("VASTREN_CODEPAGE", nullptr);
    ScopedEnv noCtype("LC_CTYPE", nullptr);
    ScopedEnv noLang("LANG", nullptr);
    const struct {
        const char* locale;
        uint32_t page;
    } cases[] = {
        {"ru_RU.UTF-8", 1251},  {"uk_UA", 1251},       {"sr_RS@latin", 1251},
        {"pl_PL.UTF-8", 1250},  {"el_GR", 1253},       {"tr_TR.UTF-8", 1254},
        {"he_IL", 1255},        {"fa_IR", 1256},       {"lv_LV", 1257},
        {"vi_VN", 1258},        {"th_TH", 874},        {"ja_JP.UTF-8", 932},
        {"zh_CN.GB18030", 936}, {"zh_SG", 936},        {"zh_TW.UTF-8", 950},
        {"zh_HK", 950},         {"ko_KR.EUC-KR", 949}, {"de_DE.UTF-8", 1252},
        {"C.UTF-8", 1252},      {"POSIX", 1252},       {"", 1252},
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.locale);
        EXPECT_EQ(AnsiCodePage(), c.page) << c.locale;
    }
}

TEST(AnsiCodePageTest, PrecedenceAndOverride) {
    ScopedEnv noOverride("VASTREN_CODEPAGE", nullptr);
    ScopedEnv all("LC_ALL", nullptr);
    // Both variables name a page, 932 and 1251, so the result shows that LC_CTYPE goes before
    // LANG.
    ScopedEnv ctype("LC_CTYPE", "ja_JP.UTF-8");
    ScopedEnv lang("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(AnsiCodePage(), 932u);
    {
        // An empty variable counts as unset, so the search moves on to LANG and its 1251.
        ScopedEnv emptyCtype("LC_CTYPE", "");
        EXPECT_EQ(AnsiCodePage(), 1251u);
    }
    // An override that is not wholly a usable page number is ignored, and the locale's 932 stands.
    // "12x" shows that leading digits are not enough, "99999" and "0" that a number alone is not
    // either.
    for (const char* bad : {"", "abc", "12x", "99999", "-1251", "0"}) {
        ScopedEnv override("VASTREN_CODEPAGE", bad);
        EXPECT_EQ(AnsiCodePage(), 932u) << bad;
    }
    ScopedEnv override("VASTREN_CODEPAGE", "1250");
    EXPECT_EQ(AnsiCodePage(), 1250u);
}

// The page is the process's: worked out once, kept while the environment changes, and the
// same on every thread until it is worked out again.
TEST(AnsiCodePageTest, KeptForTheProcessUntilRefreshed) {
    ScopedEnv noOverride("VASTREN_CODEPAGE", nullptr);
    ScopedEnv noAll("LC_ALL", nullptr);
    ScopedEnv noCtype("LC_CTYPE", nullptr);
    ScopedEnv lang("LANG", "ru_RU.UTF-8");
    ASSERT_EQ(AnsiCodePage(), 1251u);
    // 0xE0 is a different letter in pages 1251 and 1253, so the conversions below reveal which
    // page CP_ACP really used, beyond the number AnsiCodePage reports.
    const uint8_t byte[] = {0xE0};
    const std::u16string cyrillic = *CodePageToWide(1251, byte, 0, 1);
    {
        ScopedEnv override("VASTREN_CODEPAGE", "1250");
        EXPECT_EQ(AnsiCodePage(), 1250u);
        // A bare setenv goes behind the kept page: 1250 stays in force here and on a new thread
        // until RefreshAnsiCodePage reads the environment again and returns 1253.
        setenv("VASTREN_CODEPAGE", "1253", 1);
        EXPECT_EQ(AnsiCodePage(), 1250u);
        uint32_t seenElsewhere = 0;
        // The temporary thread is joined in the same statement, so the plain variable it writes
        // can be read on the next line.
        std::thread([&] { seenElsewhere = AnsiCodePage(); }).join();
        EXPECT_EQ(seenElsewhere, 1250u);
        EXPECT_EQ(RefreshAnsiCodePage(), 1253u);
        std::thread([&] { seenElsewhere = AnsiCodePage(); }).join();
        EXPECT_EQ(seenElsewhere, 1253u);
        EXPECT_EQ(*CodePageToWide(CP_ACP, byte, 0, 1), *CodePageToWide(1253, byte, 0, 1));
    }
    // Leaving the block removed the override and worked the page out again, so LANG's 1251 is back
    // without an explicit refresh.
    EXPECT_EQ(AnsiCodePage(), 1251u);
    EXPECT_EQ(*CodePageToWide(CP_ACP, byte, 0, 1), cyrillic);
}
TEST_F(TextTest, ToBytes) {
    EXPECT_EQ(WideToAnsiBytes(u"")->length(), 0);
    EXPECT_EQ(ToBytes(WideToAnsiBytes(u"A\u0416\u044f")), (Bytes{'A', 0xC6, 0xFF}));
    // The explicit length carries an embedded NUL through.
    EXPECT_EQ(ToBytes(WideToAnsiBytes(std::u16string(u"a\0b", 3))), (Bytes{'a', 0, 'b'}));
    // The Z form adds one terminating NUL to the bytes, so even an empty string gives length 1;
    // StringToBytes adds none.
    EXPECT_EQ(ToBytes(StringToBytesZ("abc")), (Bytes{'a', 'b', 'c', 0}));
    EXPECT_EQ(ToBytes(StringToBytes("abc")), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(StringToBytesZ("")->length(), 1);
    EXPECT_EQ(ToBytes(WideToCodePageBytes(CP_UTF8, u"\u0416")), (Bytes{0xD0, 0x96}));
    EXPECT_EQ(ToBytes(WideToCodePageBytes(1252, u"\u00e9")), Bytes{0xE9});
}

TEST_F(TextTest, UnencodableCharactersAreReplaced) {
    // A Chinese character and a lone surrogate have no place in page 1251.
    EXPECT_EQ(ToBytes(WideToAnsiBytes(u"a\u4e2db")), (Bytes{'a', '?', 'b'}));
    // Built unit by unit, because a string literal cannot name a lone surrogate. The replacement
    // depends on the target: '?' in an ANSI page, but EF BF BD, which is U+FFFD, in UTF-8.
    const std::u16string lone = {u'x', char16_t(0xD800), u'y'};
    EXPECT_EQ(ToBytes(WideToAnsiBytes(lone)), (Bytes{'x', '?', 'y'}));
    EXPECT_EQ(ToBytes(WideToCodePageBytes(CP_UTF8, lone)), (Bytes{'x', 0xEF, 0xBF, 0xBD, 'y'}));
    const std::u16string trailing = {u'x', char16_t(0xDC00)};
    EXPECT_EQ(ToBytes(WideToCodePageBytes(CP_UTF8, trailing)), (Bytes{'x', 0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(WideToUtf8(lone), "x\xEF\xBF\xBDy");
}

TEST_F(TextTest, Utf16BigEndian) {
    const char16_t a[] = {u'A'};
    EXPECT_EQ(ToBytes(WideToUtf16BE(a, 1)), (Bytes{0x00, 0x41}));
    // Counts here are in characters, two bytes each, and the writer keeps a NUL as 00 00. The
    // readers below end at one instead.
    const char16_t two[] = {u'\u0416', u'\0'};
    EXPECT_EQ(ToBytes(WideToUtf16BE(two, 2)), (Bytes{0x04, 0x16, 0, 0}));
    EXPECT_EQ(WideToUtf16BE(a, 0)->length(), 0);
    EXPECT_EQ(WideToUtf16BE(nullptr, 5)->length(), 0);

    // The three characters are 0041, 0000 and 0042; reading ends at the second, so the B is never
    // reached.
    const uint8_t cut[] = {0x00, 0x41, 0x00, 0x00, 0x00, 0x42};
    EXPECT_EQ(*Utf16BEToWide(cut, 3), u"A");
    // Only both bytes zero make a NUL; 0x0100 and 0x0001 do not.
    const uint8_t halves[] = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x42};
    EXPECT_EQ(*Utf16BEToWide(halves, 4), u"\u0100\u0001");
    EXPECT_EQ(Utf16BEToWideText(halves, 4), u"\u0100\u0001");
    const uint8_t whole[] = {0x04, 0x16, 0x00, 0x42};
    EXPECT_EQ(*Utf16BEToWide(whole, 2), u"\u0416B");
    EXPECT_EQ(Utf16BEToWideText(whole, 2), u"\u0416B");
    EXPECT_EQ(*Utf16BEToWide(whole, 0), u"");
    EXPECT_EQ(Utf16BEToWideText(nullptr, 2), u"");
}

TEST_F(TextTest, CodePageToWideReadsExactlyTheGivenRange) {
    const uint8_t bytes[] = {'x', 0xC6, 0xFF, 'y', 'z'};
    // The arguments after the bytes are a start and a count, not an end: 1 and 3 take C6, FF and
    // 'y' and leave out both 'x' and 'z'. A negative start or null bytes give an empty text.
    EXPECT_EQ(*CodePageToWide(CP_ACP, bytes, 1, 3), u"\u0416\u044fy");
    EXPECT_EQ(*CodePageToWide(CP_ACP, bytes, 2, 0), u"");
    EXPECT_EQ(*CodePageToWide(CP_ACP, bytes, -1, 2), u"");
    EXPECT_EQ(*CodePageToWide(CP_ACP, nullptr, 0, 2), u"");
    const uint8_t withZero[] = {'a', 0, 'b'};
    EXPECT_EQ(*CodePageToWide(CP_UTF8, withZero, 0, 3), u"a");
    const uint8_t utf8[] = {0xD0, 0x96, 'q'};
    EXPECT_EQ(*CodePageToWide(CP_UTF8, utf8, 0, 3), u"\u0416q");
}

// ASCII text skips the converter only on pages that read ASCII as it is; elsewhere, and
// for any other byte, ICU decides. Either way a text ends at its first NUL.
TEST_F(TextTest, AnsiPagesReadAndWriteAsciiAsTheirConverterDoes) {
    // Rows with a NUL in the bytes are built with an explicit length, as a plain literal would end
    // there. Where the text was cut at that NUL, roundTrip is false, since writing the shorter
    // text cannot give back all the bytes. On page 37 the bytes of "AB" must not come out as AB,
    // which they would if the ASCII shortcut ran on every page.
    const struct {
        const char* page;
        std::string bytes;
        std::u16string wide;
        bool roundTrip;
    } cases[] = {
        {"1252", "UIN 10345678", u"UIN 10345678", true},
        {"1252", "caf\xE9", u"caf\u00e9", true},
        {"65001", "a\xD0\x96", u"a\u0416", true},
        {"65001", std::string("ab\0\xFF", 4), u"ab", false},
        {"1251", std::string("x\0\xC6", 3), u"x", false},
        {"1251", std::string("\xC6\0x", 3), u"\u0416", false},
        {"932", "\\~", u"\\~", true},
        {"932", "a\x82\xA0", u"a\u3042", true},
        // EBCDIC: 'A' and 'B' are 0xC1 and 0xC2.
        {"37", "AB", u"\u00a0\u00e2", true},
        {"37", "\xC1\xC2", u"AB", true},
        // UTF-16LE: a NUL byte is half of a character.
        {"1200", std::string("A\0B\0", 4), u"AB", true},
        // UTF-7: '+' starts characters in base64.
        {"65000", "a+BBY-", u"a\u0416", false},
    };
    for (const auto& c : cases) {
        ScopedEnv page("VASTREN_CODEPAGE", c.page);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const auto n = static_cast<int32_t>(c.bytes.size());
        EXPECT_EQ(*CodePageToWide(CP_ACP, bytes, 0, n), c.wide) << c.page << " " << c.bytes;
        EXPECT_EQ(CodePageToWideText(CP_ACP, bytes, n), c.wide) << c.page << " " << c.bytes;
        if (c.roundTrip) {
            EXPECT_EQ(ToBytes(WideToAnsiBytes(c.wide)), std::vector<uint8_t>(bytes, bytes + n))
                << c.page << " " << c.bytes;
        }
    }
}

// The ASCII and UTF-16 readers step over several characters at once and widen in blocks:
// every length around those steps, with a NUL or a non-ASCII byte at every place, must read
// as one character at a time would.
TEST_F(TextTest, LongAndShortTextsReadAsCharacterByCharacter) {
    // Mark runs up to and including length: the last round places no mark and tests only the clean
    // text, which also gives length 0 its one round.
    for (size_t length = 0; length <= 140; ++length) {
        for (size_t mark = 0; mark <= length; ++mark) {
            std::vector<uint8_t> ascii(length);
            std::vector<uint8_t> utf16(2 * length);
            std::u16string wide;
            for (size_t i = 0; i < length; ++i) {
                // Values run from 33 to 122, so the clean text holds neither a NUL nor a byte
                // above 0x7F, and whatever stops a reader is the mark placed below.
                ascii[i] = static_cast<uint8_t>('!' + i % 90);
                // Steps of 37 from 0x0401 reach 0x1818 at i = 139, so the high byte is never zero
                // and no unit is a NUL or a surrogate. At i = 83 the unit is 0x1000, whose low
                // byte is zero without ending the text.
                const auto unit = static_cast<char16_t>(0x0401 + i * 37);
                utf16[2 * i] = static_cast<uint8_t>(unit >> 8);
                utf16[2 * i + 1] = static_cast<uint8_t>(unit & 0xFF);
                wide += static_cast<char16_t>(ascii[i]);
            }
            SCOPED_TRACE(::testing::Message() << length << " bytes, mark at " << mark);
            const auto n = static_cast<int32_t>(length);
            const std::u16string whole = Utf16BEToWideText(utf16.data(), n);
            ASSERT_EQ(whole.size(), length);
            EXPECT_EQ(CodePageToWideText(CP_ACP, ascii.data(), n), wide);
            EXPECT_EQ(PlainAsciiLength(ascii.data(), length), length);
            // WidenIfPlainAscii writes into the caller's buffer, which needs room for length
            // characters. Filling it with '?' first makes most places it failed to write show up
            // in the comparison.
            std::u16string inPlace(length, u'?');
            EXPECT_TRUE(WidenIfPlainAscii(CP_ACP, ascii.data(), length, inPlace.data()));
            EXPECT_EQ(inPlace, wide);
            if (mark == length) {
                continue;
            }
            // A NUL ends both texts there.
            std::vector<uint8_t> cut = ascii;
            cut[mark] = 0;
            EXPECT_EQ(CodePageToWideText(CP_ACP, cut.data(), n), wide.substr(0, mark));
            EXPECT_EQ(PlainAsciiLength(cut.data(), length), mark);
            // One NUL or upper byte anywhere makes the whole call return false. What the buffer
            // then holds is not checked, so callers should not rely on it.
            EXPECT_FALSE(WidenIfPlainAscii(CP_ACP, cut.data(), length, inPlace.data()));
            std::vector<uint8_t> cut16 = utf16;
            cut16[2 * mark] = 0;
            cut16[2 * mark + 1] = 0;
            EXPECT_EQ(Utf16BEToWideText(cut16.data(), n), whole.substr(0, mark));
            // Half a zero is no NUL.
            cut16[2 * mark + 1] = 0x20;
            // The unit at mark is now 0x0020, with only its high byte zero, so the text must keep
            // its full length.
            EXPECT_EQ(Utf16BEToWideText(cut16.data(), n).size(), length);
            // A byte of the page's upper half goes through the converter: 0xC6 is U+0416.
            std::vector<uint8_t> upper = ascii;
            upper[mark] = 0xC6;
            std::u16string expected = wide;
            expected[mark] = u'\u0416';
            EXPECT_EQ(CodePageToWideText(CP_ACP, upper.data(), n), expected);
            EXPECT_EQ(PlainAsciiLength(upper.data(), length), mark);
            EXPECT_FALSE(WidenIfPlainAscii(CP_ACP, upper.data(), length, inPlace.data()));
        }
    }
}

// Names keep their NULs; 8-bit texts of unknown kind are UTF-8 only when they read as
// multi-byte UTF-8. Plain ASCII skips the converter only where the page reads it as it is.
TEST_F(TextTest, NamesAndTextsOfUnknownKind) {
    // Each row gives the same bytes read as a name and as a text. In page 1251 the bytes C3 A9 are
    // two characters in a name, U+0413 and U+00A9, but one in a text, U+00E9, because there they
    // pass as UTF-8. When those bytes come after a NUL they no longer count, and the text is just
    // "ab". The literal "12\0" is split before "34" because \034 would be read as one octal
    // escape.
    const struct {
        const char* page;
        std::string bytes;
        std::u16string name;
        std::u16string text;
    } cases[] = {
        {"1251", "10345678", u"10345678", u"10345678"},
        {"1251", "", u"", u""},
        {"1251",
         std::string("12\0"
                     "34",
                     5),
         std::u16string(u"12\0"
                        u"34",
                        5),
         u"12"},
        {"1251", std::string("\0", 1), std::u16string(1, u'\0'), u""},
        {"1251", "\xC6x", u"\u0416x", u"\u0416x"},
        {"1251", std::string("\xC6\0\xC6", 3), std::u16string(u"\u0416\0\u0416", 3), u"\u0416"},
        {"1251", "caf\xC3\xA9", u"caf\u0413\u00A9", u"caf\u00E9"},
        {"1251", std::string("ab\0\xC3\xA9", 5), std::u16string(u"ab\0\u0413\u00A9", 5), u"ab"},
        {"37", "\xC1\xC2", u"AB", u"AB"},
        {"37", "AB", u"\u00a0\u00e2", u"\u00a0\u00e2"},
    };
    for (const auto& c : cases) {
        ScopedEnv page("VASTREN_CODEPAGE", c.page);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(CodePageToWideKeepingNul(CP_ACP, bytes, c.bytes.size()), c.name)
            << c.page << " " << c.bytes;
        EXPECT_EQ(Utf8OrAnsiToWide(bytes, c.bytes.size()), c.text) << c.page << " " << c.bytes;
    }
    // Null bytes with a zero size are a valid empty input for both readers.
    EXPECT_EQ(CodePageToWideKeepingNul(CP_ACP, nullptr, 0), u"");
    EXPECT_EQ(Utf8OrAnsiToWide(nullptr, 0), u"");
}

TEST_F(TextTest, InvalidUtf8IsReplacedWithoutReadingPastTheCount) {
    // The number of U+FFFD follows the structure of the bytes: C0 AF gives two and ED A0 80 gives
    // three, as none of them can begin or continue a valid sequence there, while the cut but so
    // far valid E2 82 gives a single one.
    const struct {
        std::vector<uint8_t> bytes;
        std::u16string wide;
    } cases[] = {
        {{'a', 0xFF, 'b'}, u"a\uFFFDb"},
        {{0xC0, 0xAF}, u"\uFFFD\uFFFD"},              // overlong '/'
        {{0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {{'a', 0xE2, 0x82}, u"a\uFFFD"},              // sequence cut by the count
    };
    for (const auto& c : cases) {
        // A heap copy of exactly the bytes lets ASan see any read past the end.
        const std::vector<uint8_t> exact(c.bytes);
        const auto wide =
            CodePageToWide(CP_UTF8, exact.data(), 0, static_cast<int32_t>(exact.size()));
        EXPECT_EQ(*wide, c.wide);
        // The same bytes go through Utf8ToWide as well, so both ways into UTF-8 must replace
        // alike.
        const std::string narrow(exact.begin(), exact.end());
        EXPECT_EQ(Utf8ToWide(narrow), c.wide);
    }
}

TEST_F(TextTest, UndefinedAnsiBytesAreReplaced) {
    // 0xD2 is undefined in the Greek page; 0x82 opens a pair that the count cuts off.
    const uint8_t greek[] = {'a', 0xD2, 'b'};
    EXPECT_EQ(*CodePageToWide(1253, greek, 0, 3), u"a\uFFFDb");
    const std::vector<uint8_t> cut = {'a', 0x82};
    EXPECT_EQ(*CodePageToWide(932, cut.data(), 0, 2), u"a\uFFFD");
    // With its second byte inside the count, 0x82 joins 0xA0 to make U+3042, and 'z' is read on
    // its own.
    const uint8_t pair[] = {0x82, 0xA0, 'z'};
    EXPECT_EQ(*CodePageToWide(932, pair, 0, 3), u"\u3042z");
}

TEST_F(TextTest, ToStringsCutAtFirstNul) {
    EXPECT_EQ(*AnsiToWide("\xC6x"), u"\u0416x");
    // Null gives a holder of an empty string rather than an absent one, so the result can be
    // dereferenced without a check.
    EXPECT_EQ(*AnsiToWide(nullptr), u"");
    const char16_t chars[] = {u'h', u'i', u'\0', u'x'};
    EXPECT_EQ(*CharsToWide(chars, 4), u"hi");
    // The count bounds the read even where no NUL has been met, so the array needs no terminator.
    EXPECT_EQ(*CharsToWide(chars, 1), u"h");
    // The explicit length puts the NUL inside the string. WideToAnsi cuts there, whereas
    // WideToAnsiBytes carries it through.
    EXPECT_EQ(*WideToAnsi(std::u16string(u"\u0416\0z", 3)), "\xC6");
    const uint8_t bytes[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(*BytesToString(bytes, 4), "ab");
    EXPECT_EQ(*BytesToString(bytes, 1), "a");
    EXPECT_EQ(*BytesToString(bytes, 0), "");
}

TEST_F(TextTest, Utf8RoundTripKeepsEmbeddedNul) {
    // Four units: U+0416, the NUL, and two surrogates for U+1F600. The round trip must keep the
    // NUL and join the pair into one four-byte sequence.
    const std::u16string text(u"\u0416\0\U0001F600", 4);
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(WideToUtf8(u""), "");
}

TEST_F(TextTest, OnlyTextsThatComeBackTheSameFitTheCodePage) {
    const struct {
        std::u16string text;
        bool fits;
    } cases[] = {{u"", true},        {u"hello", true}, {u"Привет", true}, {u"\u20ac", true},
                 {u"Ελλάδα", false}, {u"日本", false}, {u"?", true},      {u"ok ☺", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FitsAnsiCodePage(c.text), c.fits) << WideToUtf8(c.text);
    }
}

TEST(Utf8DetectionTest, OnlyWellFormedMultiByteUtf8Counts) {
    // True needs at least one multi-byte sequence and no malformed one before the first NUL, so
    // plain ASCII and empty input are false. F4 90 80 80 would be U+110000, one past the last code
    // point. In "1234567" followed by C3 A9 the lead byte is the eighth, so a step of eight bytes
    // would split the sequence.
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"ascii only", "hello", false},
        {"empty", "", false},
        {"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", true},
        {"two-byte", "caf\xC3\xA9", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"latin-1 byte", "caf\xE9", false},
        {"cp1251 text", "\xCF\xF0\xE8", false},
        {"overlong", "\xC0\xAF", false},
        {"overlong three", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut sequence", "ok \xE2\x82", false},
        {"lone continuation", "\x80", false},
        {"valid before NUL", std::string("\xC3\xA9\0\xFF", 4), true},
        {"invalid after NUL only", std::string("ab\0\xC3\xA9", 5), false},
        // Long ASCII runs are stepped over several bytes at a time: what follows them,
        // and a NUL inside them, must count just the same.
        {"long ascii", "a message of ordinary length", false},
        {"two-byte after a long run", "ordinary length caf\xC3\xA9", true},
        {"two-byte at a word's end", "1234567\xC3\xA9 and more", true},
        {"invalid after a long run", "ordinary length caf\xE9 text", false},
        {"NUL inside a long run", std::string("abcd\0efgh\xC3\xA9xyzw", 15), false},
        {"valid then NUL in a run",
         std::string("\xC3\xA9"
                     "abcdefgh\0\xFF",
                     12),
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsMultiByteUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.utf8)
            << c.name;
    }
}

TEST(NumberTextTest, IntToWideAndString) {
    EXPECT_EQ(*IntToWide(-5), u"-5");
    EXPECT_EQ(*IntToWide(0), u"0");
    EXPECT_EQ(*IntToWide(INT32_MIN), u"-2147483648");
    // Radix 10 writes a sign, but radix 16 shows the 32 bits as unsigned, so -1 becomes ffffffff.
    // Digits above 9 are lower-case letters up to z, which is 35 in radix 36. A radix outside 2 to
    // 36 gives an empty string. INT32_MIN is there because its positive value does not fit an
    // int32_t.
    const struct {
        int32_t value;
        int radix;
        const char* text;
    } cases[] = {
        {255, 16, "ff"},
        {255, 10, "255"},
        {5, 2, "101"},
        {35, 36, "z"},
        {-12, 10, "-12"},
        {-1, 16, "ffffffff"},
        {INT32_MAX, 10, "2147483647"},
        {INT32_MIN, 10, "-2147483648"},
        {0, 8, "0"},
        {10, 1, ""},
        {10, 37, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(*IntToString(c.value, c.radix), c.text) << c.value << " radix " << c.radix;
    }
}

TEST(NumberTextTest, FormatDateTime) {
    // Day and hour are padded with a space, month, year and minute with a zero, and the year keeps
    // its last two digits. Midnight on 1 January 2000 therefore has two spaces before its 0:00:
    // the separator and the padding.
    const struct {
        uint16_t year, month, day, hour, minute;
        const char16_t* text;
    } cases[] = {
        {2009, 3, 7, 14, 5, u" 7.03.09 14:05"},
        {2000, 1, 1, 0, 0, u" 1.01.00  0:00"},
        {1999, 12, 31, 23, 59, u"31.12.99 23:59"},
    };
    for (const auto& c : cases) {
        SYSTEMTIME t;
        t.wYear = c.year;
        t.wMonth = c.month;
        t.wDay = c.day;
        t.wHour = c.hour;
        t.wMinute = c.minute;
        // None of the expected texts contains 42, so seconds must stay out of the result.
        t.wSecond = 42;
        EXPECT_EQ(*FormatDateTime(t), c.text);
    }
}

TEST(HiddenTextTest, EachOutputSumsThreeStoredBytes) {
    const uint8_t one[] = {0x10};
    const uint8_t other[] = {0x11};
    const auto a = DecodeHiddenText(one, 1, false);
    const auto b = DecodeHiddenText(other, 1, false);
    ASSERT_EQ(a->length(), 1);
    // Differences are taken as uint8_t because the sums wrap at 256; only the difference between
    // two decodings is pinned, not the output itself.
    EXPECT_EQ(static_cast<uint8_t>(b->bytes()[0] - a->bytes()[0]), 1);

    const uint8_t first[] = {0x10, 0x20, 0x30, 0x40};
    const uint8_t changed[] = {0x11, 0x20, 0x30, 0x40};
    const auto x = ToBytes(DecodeHiddenText(first, 4, false));
    const auto y = ToBytes(DecodeHiddenText(changed, 4, false));
    // Byte 0 reaches outputs 0, 1 and 2, never 3.
    EXPECT_EQ(static_cast<uint8_t>(y[0] - x[0]), 1);
    EXPECT_EQ(static_cast<uint8_t>(y[1] - x[1]), 1);
    EXPECT_EQ(static_cast<uint8_t>(y[2] - x[2]), 1);
    EXPECT_EQ(y[3], x[3]);
    // Output 3 sums stored bytes 1, 2 and 3, and output 2 sums bytes 0, 1 and 2. The shared ones
    // cancel, leaving byte 3 minus byte 0: 0x40 - 0x10 = 0x30.
    EXPECT_EQ(static_cast<uint8_t>(x[3] - x[2]), 0x40 - 0x10);
}

TEST(HiddenTextTest, TerminatorsAndRoundTrip) {
    // The final 0xFF checks the widening below: it must become 0x00FF, and a sign-extended char
    // would give 0xFFFF.
    const std::string plain = "Debug/zz.log\xFF";
    const auto stored = EncodeHiddenText(reinterpret_cast<const uint8_t*>(plain.data()),
                                         static_cast<int32_t>(plain.size()));
    ASSERT_EQ(stored->length(), static_cast<int32_t>(plain.size()));
    EXPECT_NE(std::string(stored->data(), plain.size()), plain);

    // With true, decoding adds a terminating NUL that is counted in the length; with false the
    // length equals the stored one.
    const auto narrow = DecodeHiddenText(stored->bytes(), stored->length(), true);
    ASSERT_EQ(narrow->length(), stored->length() + 1);
    EXPECT_EQ(std::string(narrow->data(), plain.size()), plain);
    EXPECT_EQ(narrow->data()[plain.size()], '\0');
    EXPECT_EQ(DecodeHiddenText(stored->bytes(), stored->length(), false)->length(),
              stored->length());

    // The wide form has no such switch and ends in a NUL here too. Each decoded byte becomes one
    // character of the same value, with no code page involved.
    const auto wide = DecodeHiddenTextWide(stored->bytes(), stored->length());
    ASSERT_EQ(wide->length(), stored->length() + 1);
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(wide->data()[i], static_cast<uint8_t>(plain[i])) << i;
    }
    EXPECT_EQ(wide->data()[plain.size()], u'\0');

    // For null input the count of 3 is ignored, and only the terminator is left.
    EXPECT_EQ(DecodeHiddenText(nullptr, 3, true)->length(), 1);
    EXPECT_EQ(DecodeHiddenTextWide(nullptr, 3)->length(), 1);
}

}  // namespace
}  // namespace vastren
