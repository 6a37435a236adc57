// Drawing for the windows: colours, pens, brushes, fonts, icons, text, clipping and
// off-screen bitmaps on the device contexts the Qt backend hands out. The header has no
// Qt in it, so window classes include it without depending on the toolkit.
//
// Coordinates are the phone screen's logical pixels; the backend scales them.
// GDI objects are counted: a window keeps its HFONT or HBRUSH in a member and drops it
// (DeleteObject or reset) when done; a device context keeps what is selected into it alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/refcount.h"
#include "winsys/win_types.h"

namespace vastren {

using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) {
    return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(COLORREF c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(COLORREF c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Font weights.
constexpr int FW_NORMAL = 400;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// BitBlt raster operation: plain copy is the only one.
constexpr DWORD SRCCOPY = 0x00CC0020;

// The face every window asks for; drawn with DejaVu Sans.
inline constexpr std::u16string_view kNinaFace = u"Nina";

class Font : public BasePtr {
public:
    Font(int height, int weight, std::u16string face)
        : height_(height), weight_(weight), face_(std::move(face)) {}
    // Cell height in logical pixels (the sign a caller gives is ignored).
    int height() const { return height_ < 0 ? -height_ : height_; }
    int weight() const { return weight_; }
    const std::u16string& face() const { return face_; }

private:
    int height_;
    int weight_;
    std::u16string face_;
};

class Brush : public BasePtr {
public:
    explicit Brush(COLORREF color) : color_(color) {}
    COLORREF color() const { return color_; }

private:
    COLORREF color_;
};

class Pen : public BasePtr {
public:
    Pen(int style, int width, COLORREF color) : style_(style), width_(width), color_(color) {}
    int style() const { return style_; }
    int width() const { return width_ < 1 ? 1 : width_; }
    COLORREF color() const { return color_; }

private:
    int style_;
    int width_;
    COLORREF color_;
};

// One of the program's icons; drawn at its own 16 x 16 size.
class Icon : public BasePtr {
public:
    explicit Icon(int id);
    ~Icon() override;
    int id() const { return id_; }
    int width() const;
    int height() const;

    // The image at a scale, made once; the backend's business.
    struct Images;
    Images& images() const { return *images_; }

private:
    int id_;
    std::unique_ptr<Images> images_;
};

// An off-screen bitmap; its pixels live at the screen's scale.
class Bitmap : public BasePtr {
public:
    struct Pixels;
    Bitmap(int width, int height, int scale);
    ~Bitmap() override;
    int width() const { return width_; }
    int height() const { return height_; }
    int scale() const { return scale_; }
    Pixels& pixels() const { return *pixels_; }

private:
    int width_;
    int height_;
    int scale_;
    std::unique_ptr<Pixels> pixels_;
};

using HFONT = t_ptr<Font>;
using HBRUSH = t_ptr<Brush>;
using HPEN = t_ptr<Pen>;
using HICON = t_ptr<Icon>;
using HBITMAP = t_ptr<Bitmap>;
// An off-screen device context; pass .get() where an HDC is wanted.
using MemoryDC = std::unique_ptr<IDeviceContext>;

// Height in logical pixels; weight 400 normal, 600 semi-bold, 700 bold.
HFONT CreateFont(int height, int weight, std::u16string_view face = kNinaFace);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
// Null when the program has no icon of that number.
HICON LoadIcon(int id);

template <typename T>
void DeleteObject(t_ptr<T>& object) {
    object.reset();
}

// Selecting returns what was selected before (null at first).
HFONT SelectObject(HDC dc, const HFONT& font);
HBRUSH SelectObject(HDC dc, const HBRUSH& brush);
HPEN SelectObject(HDC dc, const HPEN& pen);
// Off-screen contexts only: drawing goes into the bitmap from here on.
HBITMAP SelectObject(HDC dc, const HBITMAP& bitmap);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);

bool FillRect(HDC dc, const RECT& rect, const HBRUSH& brush);
// Outlined with the selected pen, filled with the selected brush (none: not filled).
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
bool MoveToEx(HDC dc, int x, int y);
bool LineTo(HDC dc, int x, int y);

// Width and height of a single line of text in the selected font.
bool GetTextExtentPoint32(HDC dc, std::u16string_view text, SIZE& size);
bool TextOut(HDC dc, int x, int y, std::u16string_view text);
bool ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, std::u16string_view text);
// Returns the height of the drawn text; DT_CALCRECT measures into rect without drawing.
int DrawText(HDC dc, std::u16string_view text, RECT& rect, UINT format);
bool DrawIcon(HDC dc, int x, int y, const HICON& icon);

// Clipping: narrows the drawing area until RestoreDC gives back the saved state.
bool IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int saved);

// An off-screen context at the screen's scale, with no bitmap selected yet.
MemoryDC CreateCompatibleDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Copies a block from one context to another in one step.
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop = SRCCOPY);
// The colour at a logical pixel of an off-screen context; 0xFFFFFFFF when outside.
COLORREF GetPixel(HDC dc, int x, int y);

}  // namespace vastren
