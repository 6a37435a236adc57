// The notice window: word wrapping, paragraphs at CR LF as blocks of dark red lines, and
// the way back to the main window.
#include "ui/warning_window.h"

#include "ui_fixture.h"

namespace vastren::testing {
namespace {

class WrapTextTest : public UiFixture {
protected:
    WrapTextTest() : dc_(CreateCompatibleDC(nullptr)) {
        SelectObject(dc_.get(), CreateCompatibleBitmap(dc_.get(), 176, 182));
        SelectObject(dc_.get(), CreateFont(14, FW_NORMAL));
    }
    // Measures with the same DC, and so the same font, that WrapText is given; otherwise the
    // widths would not be comparable.
    int Width(std::u16string_view text) {
        SIZE size;
        GetTextExtentPoint32(dc_.get(), text, size);
        return size.cx;
    }
    MemoryDC dc_;
};

TEST_F(WrapTextTest, BreaksAtBlanksAndCutsLongWords) {
    // Exactly the width of "alpha beta", so a line that just fits must not be broken. "gamma" then
    // starts the next line without the blank before it, and empty text still gives one empty line.
    const int width = Width(u"alpha beta");
    struct Row {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const Row rows[] = {
        {u"", {u""}},
        {u"alpha", {u"alpha"}},
        {u"alpha beta", {u"alpha beta"}},
        {u"alpha beta gamma", {u"alpha beta", u"gamma"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WrapText(dc_.get(), row.text, width), row.lines);
    }
    // A word wider than a line is cut between characters; every piece fits.
    const std::u16string longWord(60, u'm');
    const std::vector<std::u16string> pieces = WrapText(dc_.get(), longWord, width);
    // Makes sure the word really was cut before the pieces are checked.
    ASSERT_GT(pieces.size(), 1u);
    std::u16string joined;
    for (const std::u16string& piece : pieces) {
        EXPECT_LE(Width(piece), width);
        joined += piece;
    }
    EXPECT_EQ(joined, longWord);
}

TEST_F(WrapTextTest, NeverSplitsASurrogatePairAndEndsOnTinyWidths) {
    const std::u16string emoji = u"\U0001F600\U0001F600\U0001F600\U0001F600";
    // Negative, zero and one pixel leave no room for an emoji, yet each step must still use up a
    // whole pair, or the wrapping would never end.
    for (const int width : {-5, 0, 1, 12}) {
        std::u16string joined;
        for (const std::u16string& piece : WrapText(dc_.get(), emoji, width)) {
            // A piece ending in a high surrogate has lost its low half to the next piece.
            const bool endsInHighHalf =
                !piece.empty() && piece.back() >= 0xD800 && piece.back() <= 0xDBFF;
            EXPECT_FALSE(endsInHighHalf) << width;
            joined += piece;
        }
        EXPECT_EQ(joined, emoji) << width;
    }
}

TEST_F(WrapTextTest, ParagraphsAreDrawnAsBlocksOfDarkRedLines) {
    OpenMain();
    Contacts().SetNotice(make_s<std::u16string>(u"First\r\nSecond"));
    const t_ptr<WarningWindow> window = WarningWindow::Open(&Main());
    ASSERT_TRUE(window);
    Pump();
    const ScreenImage screen = Grab();
    // Lines are h + 1 apart, h the height of "A" in the window's own (default) font.
    const MemoryDC plain = CreateCompatibleDC(nullptr);
    SIZE letter;
    GetTextExtentPoint32(plain.get(), u"A", letter);
    const int h = letter.cy;
    const Area first(0, kClientTop, 176, h);
    // With h = 16 the lines start at rows 0 and 17 of the client area, and the part that must be
    // empty starts at 2 * 17 = 34.
    const Area second(0, kClientTop + h + 1, 176, h);
    EXPECT_TRUE(HasInk(screen, first, kBackgroundRgb));
    EXPECT_TRUE(HasInk(screen, second, kBackgroundRgb));
    EXPECT_FALSE(HasInk(screen, Area(0, kClientTop + 2 * h + 2, 176, 60), kBackgroundRgb));
    // Distance adds the differences of the three channels. The limit of 90 leaves room for
    // smoothed glyph edges, while black text would be 200 away and fail.
    EXPECT_LT(Distance(InkOf(screen, first), RgbOf(RGB(200, 0, 0))), 90);
    EXPECT_LT(Distance(InkOf(screen, second), RgbOf(RGB(200, 0, 0))), 90);
    DestroyWindow(window->GetHandle());
}

}  // namespace
}  // namespace vastren::testing
