// Device contexts on off-screen bitmaps: fills, outlines, text with opaque and
// transparent background, clipping of hostile text, icons and the one-step copy.
#include "ui/qt/gdi.h"
#include "qt_test_support.h"
#include "resources/icons.h"

namespace vastren::testing {
namespace {

// Bitmaps in GdiTest start filled with this colour, so a pixel that differs from it has been drawn
// on.
constexpr COLORREF kBackground = RGB(235, 245, 255);

// Gives each test a fresh memory context with a 176 by 60 bitmap selected and cleared to
// kBackground, so tests can check single pixels without a window.
class GdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(dc_.get(), 176, 60);
        ASSERT_TRUE(bitmap_);
        // Drawing needs a selected bitmap; without one even FillRect fails, as the block copy test
        // shows.
        SelectObject(dc_.get(), bitmap_);
        Fill(RECT{0, 0, 176, 60}, kBackground);
    }

    HDC dc() { return dc_.get(); }
    void Fill(const RECT& r, COLORREF color) {
        const HBRUSH brush = CreateSolidBrush(color);
        ASSERT_TRUE(FillRect(dc(), r, brush));
    }
    // True when a pixel of the logical area differs from the colour.
    bool Ink(const RECT& r, COLORREF color) {
        // Right and bottom are exclusive: {18, 20, 120, 37} covers columns 18 to 119 and rows 20
        // to 36. Keep the area inside the bitmap, since GetPixel's value for a pixel outside it
        // would count as ink.
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (GetPixel(dc(), x, y) != color) {
                    return true;
                }
            }
        }
        return false;
    }

    MemoryDC dc_;
    HBITMAP bitmap_;
};

TEST_F(GdiTest, FillAndRectangleHitTheirPixelsExactly) {
    Fill(RECT{10, 10, 20, 15}, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc(), 10, 10), RGB(255, 0, 0));
    // The last filled pixel is 19, 14, because right 20 and bottom 15 lie just outside the
    // rectangle.
    EXPECT_EQ(GetPixel(dc(), 19, 14), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc(), 20, 14), kBackground);
    EXPECT_EQ(GetPixel(dc(), 19, 15), kBackground);

    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(64, 96, 160));
    const HBRUSH brush = CreateSolidBrush(RGB(205, 235, 255));
    SelectObject(dc(), pen);
    SelectObject(dc(), brush);
    ASSERT_TRUE(Rectangle(dc(), 30, 0, 176, 17));
    EXPECT_EQ(GetPixel(dc(), 30, 0), RGB(64, 96, 160));
    // The outline lies inside the given edges: right 176 and bottom 17 put its last corner at 175,
    // 16. The brush fills from 31, 1 inwards.
    EXPECT_EQ(GetPixel(dc(), 175, 16), RGB(64, 96, 160));
    EXPECT_EQ(GetPixel(dc(), 31, 1), RGB(205, 235, 255));
    EXPECT_EQ(GetPixel(dc(), 30, 17), kBackground);
    // Column 200 is beyond the 176 wide bitmap, and the answer is a value that no RGB colour can
    // have.
    EXPECT_EQ(GetPixel(dc(), 200, 0), 0xFFFFFFFFu);
}

TEST_F(GdiTest, TextIsMeasuredInTheSelectedFont) {
    SIZE small;
    SIZE large;
    SelectObject(dc(), CreateFont(12, FW_NORMAL));
    ASSERT_TRUE(GetTextExtentPoint32(dc(), u"Vastren", small));
    SelectObject(dc(), CreateFont(25, FW_SEMIBOLD));
    ASSERT_TRUE(GetTextExtentPoint32(dc(), u"Vastren", large));
    EXPECT_GT(small.cx, 0);
    EXPECT_GE(small.cy, 12);
    // The font is about twice as high, but widths depend on the installed font, so only one and a
    // half times the width is required.
    EXPECT_GT(large.cx, small.cx * 3 / 2);
    EXPECT_GE(large.cy, 25);
    SIZE none;
    ASSERT_TRUE(GetTextExtentPoint32(dc(), u"", none));
    EXPECT_EQ(none.cx, 0);
}

TEST_F(GdiTest, OpaqueTextFillsItsBoxTransparentTextDoesNot) {
    SelectObject(dc(), CreateFont(14, FW_NORMAL));
    SetTextColor(dc(), RGB(0, 0, 255));
    SetBkColor(dc(), RGB(255, 255, 0));
    SetBkMode(dc(), OPAQUE);
    ASSERT_TRUE(TextOut(dc(), 2, 2, u"i"));
    // Just right of the glyph, inside the text's box: the background colour.
    SIZE size;
    GetTextExtentPoint32(dc(), u"i", size);
    EXPECT_EQ(GetPixel(dc(), 2 + size.cx - 1, 3), RGB(255, 255, 0));

    SetBkMode(dc(), TRANSPARENT);
    ASSERT_TRUE(TextOut(dc(), 60, 2, u"i"));
    EXPECT_EQ(GetPixel(dc(), 60 + size.cx - 1, 3), kBackground);
    // Without this check, a TextOut that drew nothing would also pass the background test above.
    EXPECT_TRUE(Ink(RECT{60, 2, 60 + size.cx, 2 + size.cy}, kBackground));
}

struct HostileText {
    const char* name;
    std::u16string text;
};

// GdiTest already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class ClippedTextTest : public GdiTest, public ::testing::WithParamInterface<HostileText> {};

TEST_P(ClippedTextTest, DrawsOnlyInsideItsRectangle) {
    SelectObject(dc(), CreateFont(14, FW_NORMAL));
    SetTextColor(dc(), RGB(0, 0, 0));
    SetBkMode(dc(), TRANSPARENT);
    // DrawText takes the rectangle by reference and can change it, as with DT_CALCRECT, so the
    // checks below repeat the numbers instead of using r.
    RECT r{18, 20, 120, 37};
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE;
    DrawText(dc(), GetParam().text, r, format);
    EXPECT_TRUE(Ink(RECT{18, 20, 120, 37}, kBackground)) << GetParam().name;
    EXPECT_FALSE(Ink(RECT{120, 0, 176, 60}, kBackground)) << GetParam().name;
    EXPECT_FALSE(Ink(RECT{0, 0, 18, 60}, kBackground)) << GetParam().name;
    EXPECT_FALSE(Ink(RECT{0, 37, 176, 60}, kBackground)) << GetParam().name;

    // The same through an explicit clip and ExtTextOut, with an opaque box.
    Fill(RECT{0, 0, 176, 60}, kBackground);
    SaveDC(dc());
    IntersectClipRect(dc(), 18, 20, 120, 37);
    SetBkMode(dc(), OPAQUE);
    SetBkColor(dc(), RGB(255, 255, 0));
    // The text starts at 0, 15, left of and above the clip, so its opaque box would show in the
    // strip above row 20 if the clip failed.
    ExtTextOut(dc(), 0, 15, 0, nullptr, GetParam().text);
    // -1 means the latest saved state. It takes back the clip and the background settings but
    // leaves the drawn pixels for the checks.
    RestoreDC(dc(), -1);
    EXPECT_FALSE(Ink(RECT{120, 0, 176, 60}, kBackground)) << GetParam().name;
    EXPECT_FALSE(Ink(RECT{0, 0, 176, 20}, kBackground)) << GetParam().name;
}

// The count is in UTF-16 units, not repetitions: 27 units asked for 500 are appended 19 times to
// 513, then cut. The piece must not be empty unless count is 0, or the loop would not end.
std::u16string Repeated(std::u16string_view piece, size_t count) {
    std::u16string s;
    while (s.size() < count) {
        s += piece;
    }
    return s.substr(0, count);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClippedTextTest,
    ::testing::Values(
        HostileText{"long", Repeated(u"Lorem ipsum dolor sit amet ", 500)},
        HostileText{"rtl",
                    Repeated(u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 ", 500)},
        HostileText{"override", u"\u202E" + Repeated(u"abc ", 200)},
        HostileText{"combining", u"e" + Repeated(u"\u0301\u0308", 300)},
        HostileText{"missing glyphs", Repeated(u"\U000E0100\U0010FFFD\uFFFF", 300)},
        HostileText{"broken surrogates", Repeated(u"\xD800x\xDFFF", 300)}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may not contain spaces, so "missing glyphs" becomes "missing_glyphs".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(GdiTest, CalcRectMeasuresWithoutDrawing) {
    SelectObject(dc(), CreateFont(14, FW_NORMAL));
    // Starting at one by one pixel, the rectangle can only match the text's extent if DT_CALCRECT
    // has rewritten it.
    RECT r{5, 5, 6, 6};
    const int height = DrawText(dc(), u"Hello", r, DT_SINGLELINE | DT_CALCRECT);
    SIZE size;
    GetTextExtentPoint32(dc(), u"Hello", size);
    EXPECT_EQ(r.width(), size.cx);
    EXPECT_EQ(height, r.height());
    EXPECT_FALSE(Ink(RECT{0, 0, 176, 60}, kBackground));
}

TEST_F(GdiTest, IconsDrawAtTheirOwnSize) {
    const HICON icon = LoadIcon(resources::icon::kOnline);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(LoadIcon(4242));
    ASSERT_TRUE(DrawIcon(dc(), 1, 1, icon));
    // An icon of 16 by 16 drawn at 1, 1 covers columns and rows 1 to 16, so 17 is the first that
    // must stay untouched.
    EXPECT_TRUE(Ink(RECT{1, 1, 17, 17}, kBackground));
    EXPECT_FALSE(Ink(RECT{17, 0, 176, 60}, kBackground));
    EXPECT_FALSE(Ink(RECT{0, 17, 176, 60}, kBackground));
}

TEST_F(GdiTest, BitBltCopiesABlockInOneStep) {
    Fill(RECT{0, 0, 10, 10}, RGB(1, 2, 3));
    MemoryDC other = CreateCompatibleDC(dc());
    const HBITMAP target = CreateCompatibleBitmap(dc(), 50, 50);
    SelectObject(other.get(), target);
    ASSERT_TRUE(BitBlt(other.get(), 5, 5, 10, 10, dc(), 0, 0));
    EXPECT_EQ(GetPixel(other.get(), 5, 5), RGB(1, 2, 3));
    // Source pixels 0 to 9 land on 5 to 14. At 15 the new bitmap still shows its initial black.
    EXPECT_EQ(GetPixel(other.get(), 14, 14), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(other.get(), 15, 15), RGB(0, 0, 0));
    // Nothing to copy from a context without a bitmap.
    MemoryDC empty = CreateCompatibleDC(dc());
    EXPECT_FALSE(BitBlt(other.get(), 0, 0, 5, 5, empty.get(), 0, 0));
    EXPECT_FALSE(FillRect(empty.get(), RECT{0, 0, 5, 5}, CreateSolidBrush(0)));
}

// A window composes off screen and copies the block to the screen.
class ComposingWindow : public WindowBase {
protected:
    // Fill and icon go into the memory bitmap, and BitBlt is the only call that draws on the
    // window's context. The bitmap must be selected before the first fill.
    LRESULT OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) override {
        MemoryDC memory = CreateCompatibleDC(dc);
        const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.width(), client.height());
        SelectObject(memory.get(), bitmap);
        FillRect(memory.get(), client, CreateSolidBrush(RGB(10, 200, 30)));
        DrawIcon(memory.get(), 1, 1, LoadIcon(resources::icon::kUnread));
        BitBlt(dc, 0, 0, client.width(), client.height(), memory.get(), 0, 0);
        return 1;
    }
};

class WindowPaintTest : public QtFixture {};

TEST_F(WindowPaintTest, OffScreenCompositionReachesTheScreen) {
    auto window = make_t<ComposingWindow>();
    WindowCreateInfo info;
    info.className = u"ComposingWindow";
    info.style = WS_VISIBLE;
    ASSERT_TRUE(window->Create(info));
    SetForegroundWindow(window->GetHandle());
    const QImage image = Grab();
    const int s = screen().scale();
    // The image keeps red in the high byte, unlike a COLORREF, so RGB(10, 200, 30) reads 0x0AC81E.
    // The mask drops the alpha byte.
    EXPECT_EQ(image.pixel(100 * s, 100 * s) & 0xFFFFFF, 0x0AC81Eu);
    // The client area begins 18 logical rows down. Column 175 and row 181 are its last, so this
    // shows that the copy reaches the far corner.
    EXPECT_EQ(image.pixel(175 * s + 1, 18 * s + 181 * s + 1) & 0xFFFFFF, 0x0AC81Eu);
    // The icon's 1, 1 in the client area is 1, 19 on the screen, below the 18 title rows.
    EXPECT_TRUE(HasInk(image, QRect(1 * s, 19 * s, 16 * s, 16 * s), 0xFF0AC81E));
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(GdiTest, RestoreDCGivesBackSelectionsAndSettings) {
    const HFONT font = CreateFont(14, FW_NORMAL);
    SelectObject(dc(), font);
    SetTextColor(dc(), RGB(1, 2, 3));
    const int saved = SaveDC(dc());
    ASSERT_GT(saved, 0);
    SelectObject(dc(), CreateFont(30, FW_BOLD));
    SetTextColor(dc(), RGB(9, 9, 9));
    SetBkMode(dc(), TRANSPARENT);
    IntersectClipRect(dc(), 0, 0, 1, 1);
    ASSERT_TRUE(RestoreDC(dc(), saved));
    // The setters return the previous value, so these calls read the restored settings while
    // replacing them.
    EXPECT_EQ(SetTextColor(dc(), 0), RGB(1, 2, 3));
    EXPECT_EQ(SetBkMode(dc(), OPAQUE), OPAQUE);
    EXPECT_EQ(SelectObject(dc(), font), font);
    // The clip is gone again.
    Fill(RECT{100, 40, 110, 50}, RGB(5, 5, 5));
    // This pixel lies far outside the one-pixel clip, so the fill reaches it only if the clip was
    // restored too.
    EXPECT_EQ(GetPixel(dc(), 105, 45), RGB(5, 5, 5));
    // Restoring used up the saved level, so the same number is refused the second time.
    EXPECT_FALSE(RestoreDC(dc(), saved));
}

class PaintOutsideTest : public QtFixture {};

TEST_F(PaintOutsideTest, PaintingOutsideAPaintEventDrawsNowhereAndAsksForOne) {
    const auto window = Open(0);
    PAINTSTRUCT paint;
    // Called straight from the test and not from a paint event, yet it must still give a context
    // that accepts drawing calls.
    const HDC dc = qt().BeginPaint(window->GetHandle(), paint);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(paint.paint, (RECT{0, 0, 176, 182}));
    EXPECT_TRUE(FillRect(dc, paint.paint, CreateSolidBrush(RGB(255, 0, 0))));
    qt().EndPaint(window->GetHandle(), paint);
    // Cleared so that a WM_PAINT found below must have arrived after this point, through the
    // repaint that was asked for.
    window->messages.clear();
    const QImage image = Grab();
    EXPECT_FALSE(window->Of(WM_PAINT).empty());
    // Setting the alpha bits makes the pixel comparable with the opaque constant. The client
    // colour here shows that the red fill went nowhere.
    EXPECT_EQ(image.pixel(50, 100) | 0xFF000000, PhoneScreen::kClientBackground);
}

}  // namespace
}  // namespace vastren::testing
