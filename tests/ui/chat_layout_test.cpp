// Laying out one message: the date line, the names, CR LF paragraphs and word wrap with
// long words cut, measured here with a fixed 6 pixels per code unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history.h"
#include "ui/chat_window.h"

namespace vastren {
namespace {

// Feeds hand-built history records to LayOutMessage with measuring functions made for the purpose,
// so that line breaks follow from arithmetic and not from a font. Record makes the message, Lay
// sets the options and turns the returned pointers into plain strings, and the table compares
// whole results. The long-word tests look at the same function from two more sides: they compare
// it with the slow scan in ScanCuts, under widths that do not simply add up, and they count how
// many code units get measured.
int32_t SixEach(std::u16string_view text) {
    return static_cast<int32_t>(text.size()) * 6;
}

// The fixed time, 5 March 2007 9:07, has a one-digit day, month, hour and minute, so the expected
// " 5.03.07  9:07" shows which fields are padded with a blank and which with a zero.
HistoryRecord Record(bool incoming, const std::u16string& text) {
    HistoryRecord record;
    record.time.wYear = 2007;
    record.time.wMonth = 3;
    record.time.wDay = 5;
    record.time.wHour = 9;
    record.time.wMinute = 7;
    record.incoming = incoming ? 1 : 0;
    record.text = make_s<std::u16string>(text);
    return record;
}

// Copies the text out of each returned pointer, so that a whole layout can be compared with ==.
// The contact is always Bob here; his name shows up just for received records.
std::vector<std::u16string> Lay(const HistoryRecord& record, bool dt, bool names,
                                int32_t width = 176) {
    MessageLayoutOptions options;
    options.showDateTime = dt;
    options.showNames = names;
    options.width = width;
    options.contactName = u"Bob";
    std::vector<std::u16string> out;
    for (const auto& line : LayOutMessage(record, options, SixEach)) {
        out.push_back(*line);
    }
    return out;
}

// One case of the table. The name becomes part of the GoogleTest name, so it must be unique and
// made of letters, digits or underscores.
struct LayoutRow {
    const char* name;
    bool incoming;
    bool dt;
    bool names;
    int32_t width;
    std::u16string text;
    std::vector<std::u16string> lines;
};

class LayoutTable : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(LayoutTable, GivesTheLinesTopToBottom) {
    const LayoutRow& row = GetParam();
    EXPECT_EQ(Lay(Record(row.incoming, row.text), row.dt, row.names, row.width), row.lines);
}

// The widths are picked against 6 pixels per code unit. At 60, "hello big " is 10 units and fits
// exactly, trailing blank included. At 18, "ab" takes 12 and the emoji, two units, another 12, so
// the pair moves down whole, where with "c" it fills 18. At 3 not even one letter fits, yet one is
// taken per line, or the loop would not end.
INSTANTIATE_TEST_SUITE_P(
    Messages, LayoutTable,
    ::testing::Values(
        LayoutRow{"DateAndNameOverSentText",
                  false,
                  true,
                  true,
                  176,
                  u"hi",
                  {u" 5.03.07  9:07 You:", u"hi"}},
        LayoutRow{
            "DateAloneOverReceivedText", true, true, false, 176, u"hi", {u" 5.03.07  9:07", u"hi"}},
        LayoutRow{"TextAloneWhenBothOff", true, false, false, 176, u"hi", {u"hi"}},
        LayoutRow{"NickBeforeReceivedText", true, false, true, 176, u"hi", {u"Bob: hi"}},
        LayoutRow{"YouBeforeSentText", false, false, true, 176, u"hi", {u"You: hi"}},
        LayoutRow{"DateLineIsNeverWrapped",
                  false,
                  true,
                  true,
                  30,
                  u"hi",
                  {u" 5.03.07  9:07 You:", u"hi"}},
        LayoutRow{"LongWordCutIntoFullPieces",
                  true,
                  false,
                  false,
                  30,
                  u"abcdefghijkl",
                  {u"abcde", u"fghij", u"kl"}},
        LayoutRow{"WordsWrapKeepingTheBlank",
                  true,
                  false,
                  false,
                  60,
                  u"hello big world",
                  {u"hello big ", u"world"}},
        LayoutRow{"WordAfterLineThenCut",
                  true,
                  false,
                  false,
                  30,
                  u"ab cdefghij",
                  {u"ab ", u"cdefg", u"hij"}},
        LayoutRow{"TwoCrLfKeepAnEmptyLine",
                  true,
                  false,
                  false,
                  176,
                  u"one\r\n\r\ntwo",
                  {u"one", u"", u"two"}},
        LayoutRow{"TrailingCrLfDropped", true, false, false, 176, u"one\r\n", {u"one"}},
        LayoutRow{"LoneCrOrLfStays", true, false, false, 176, u"a\rb\nc", {u"a\rb\nc"}},
        LayoutRow{"EachParagraphWrapsOnItsOwn",
                  true,
                  false,
                  false,
                  30,
                  u"abcdefg\r\nxy",
                  {u"abcde", u"fg", u"xy"}},
        LayoutRow{"SurrogatePairStaysWhole",
                  true,
                  false,
                  false,
                  18,
                  u"ab\U0001F600c",
                  {u"ab", u"\U0001F600c"}},
        LayoutRow{"NarrowerThanOneCharacterStillProgresses",
                  true,
                  false,
                  false,
                  3,
                  u"abc",
                  {u"a", u"b", u"c"}},
        LayoutRow{"EmptyTextHasNoLines", true, false, false, 176, u"",
                  std::vector<std::u16string>{}}),
    [](const auto& info) { return std::string(info.param.name); });

// 34 full pieces hold 986 characters and the 35th the last 14, which is why the size check leaves
// the last line out.
TEST(MessageLayout, AThousandCharacterWordBecomesEqualPiecesInOrder) {
    const std::u16string word(1000, u'w');
    const std::vector<std::u16string> lines = Lay(Record(true, word), false, false, 176);
    ASSERT_EQ(lines.size(), 35u);  // 29 characters of 6 pixels per 176
    std::u16string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].size(), 29u);
        }
        joined += lines[i];
    }
    EXPECT_EQ(joined, word);
}

// Widths that differ per letter and shrink for a kerned pair, as a real font does.
int32_t Kerned(std::u16string_view text) {
    // "AV" measures 6 + 6 - 2 = 10, so the width of a piece is not the sum of its letters measured
    // alone. A further letter still adds at least 2, so longer prefixes are always wider.
    int32_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        width += text[i] == u'i' ? 2 : text[i] == u'w' ? 9 : 6;
        if (i > 0 && text[i - 1] == u'A' && text[i] == u'V') {
            width -= 2;
        }
    }
    return width;
}

// The cuts a plain scan gives: the longest prefix that fits, at least one code point.
std::vector<std::u16string> ScanCuts(std::u16string_view word, int32_t width) {
    std::vector<std::u16string> lines;
    while (!word.empty()) {
        // Starting at 1 makes the loop move on even when nothing fits. One code unit is one code
        // point for the words used here.
        size_t cut = 1;
        for (size_t n = 1; n <= word.size(); ++n) {
            if (Kerned(word.substr(0, n)) <= width) {
                cut = n;
            }
        }
        lines.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
    }
    return lines;
}

TEST(MessageLayout, LongWordsCutWhereAScanWould) {
    // The third word changes from narrow to wide letters midway: at width 176 a line holds 88 "i"
    // but 19 "w", so a cut guessed from the previous line would miss.
    const std::u16string words[] = {u"AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV",
                                    u"wiwiwwwiiiiiiiwwwwwwwwiwiwiwiwiwiwiAVxxxxiiii",
                                    std::u16string(300, u'i') + std::u16string(40, u'w')};
    for (const std::u16string& word : words) {
        for (const int32_t width : {9, 30, 61, 176}) {
            // showDateTime keeps its default; the comparison needs it off, since ScanCuts gives no
            // date line.
            MessageLayoutOptions options;
            options.showNames = false;
            options.width = width;
            std::vector<std::u16string> lines;
            for (const auto& line : LayOutMessage(Record(true, word), options, Kerned)) {
                lines.push_back(*line);
            }
            EXPECT_EQ(lines, ScanCuts(word, width)) << "width " << width;
        }
    }
}

// Each line of a long word must not measure the whole rest of it again.
TEST(MessageLayout, MeasuresALongWordInLinearWork) {
    // Measuring the whole rest for each of the 2207 lines of the longer word would add up to some
    // 70 million units; the bound allows 512000.
    for (const size_t length : {size_t{8000}, size_t{64000}}) {
        size_t measured = 0;
        const auto counting = [&measured](std::u16string_view text) {
            measured += text.size();
            return SixEach(text);
        };
        MessageLayoutOptions options;
        options.showNames = false;
        options.width = 176;
        const auto lines =
            LayOutMessage(Record(true, std::u16string(length, u'x')), options, counting);
        // Rounds up: 8000 characters give 8028 / 29 = 276 lines.
        EXPECT_EQ(lines.size(), (length + 28) / 29);
        EXPECT_LE(measured, length * 8) << length << " characters";
    }
}

TEST(MessageFits, RefusesTextsBeyondOneMessageInEitherForm) {
    EXPECT_TRUE(MessageFitsProtocol(u"2000", std::u16string(3000, u'x')));
    // As UTF-16 this needs 8000 bytes for the text alone.
    EXPECT_FALSE(MessageFitsProtocol(u"2000", std::u16string(4000, u'x')));
    // 9000 characters would take 9000 bytes even at one byte each.
    EXPECT_FALSE(MessageFitsProtocol(u"2000", std::u16string(9000, u'x')));
}

}  // namespace
}  // namespace vastren
