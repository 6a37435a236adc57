/*
 * Implements GDI-style drawing on top of QPainter. Drawing functions turn their HDC into a
 * QtDeviceContext with ToQt, read the selected font, brush, pen, colours and modes from it, and
 * paint through its painter; without a usable context or painter they fail without drawing.
 * Coordinates are logical pixels, while bitmaps and icons hold scale times as many real pixels in
 * each direction, so code that touches image pixels directly has to multiply by the scale.
 * Measuring text needs only the context, not a painter.
 */
#include <QFontMetrics>
#include <algorithm>

#include "resources/icons.h"
#include "ui/qt/qt_dc.h"

namespace vastren {

namespace {

constexpr int kDefaultFontHeight = 12;

// A RECT whose right or bottom lies before its left or top becomes an empty rectangle at the same
// corner instead of one with negative size.
QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, std::max(0, r.width()), std::max(0, r.height()));
}

bool IsNinaLike(std::u16string_view face) {
    return face.empty() || face == kNinaFace || face == u"System";
}

// Centre wins over right when both are set. Vertical centring and bottom alignment count only
// together with DT_SINGLELINE; otherwise text starts at the top. DT_SINGLELINE also switches off
// word wrapping.
int Alignment(UINT format) {
    int flags = 0;
    if (format & DT_CENTER) {
        flags |= Qt::AlignHCenter;
    } else if (format & DT_RIGHT) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) {
        flags |= Qt::AlignVCenter;
    } else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) {
        flags |= Qt::AlignBottom;
    } else {
        flags |= Qt::AlignTop;
    }
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
    } else if (format & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

// Text is drawn in the selected font and colour with the transform of the context.
void PrepareText(QtDeviceContext& dc, QPainter& p) {
    // Changes the painter's font and pen, so callers wrap it in save and restore.
    p.setFont(dc.font());
    p.setPen(ToQColor(dc.textColor_));
}

}  // namespace

// ---- conversions ----

QFont ToQFont(const Font& font) {
    QFont f(IsNinaLike(font.face()) ? QStringLiteral("DejaVu Sans") : ToQString(font.face()));
    // A height of zero or less selects the default of 12 pixels. The weight is treated likewise
    // below: 0 becomes normal, and other values are held within 100 to 900, so 1000 becomes 900.
    f.setPixelSize(font.height() > 0 ? font.height() : kDefaultFontHeight);
    f.setWeight(static_cast<QFont::Weight>(
        std::clamp(font.weight() == 0 ? FW_NORMAL : font.weight(), 100, 900)));
    return f;
}

QFont DefaultFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(kDefaultFontHeight);
    return f;
}

QColor ToQColor(COLORREF color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF ToColorRef(QColor color) {
    return RGB(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
               static_cast<uint8_t>(color.blue()));
}

QString ToQString(std::u16string_view text) {
    // The length is passed along, so the view needs no terminating NUL. The characters are copied,
    // and the view may end before the string does.
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

// ---- objects ----

QImage Icon::Images::at(int id, int scale) {
    // Keeps one rendered image and draws it anew only when the scale changes. The id is not
    // compared, because each Icon owns its own Images and passes its one id.
    if (scale_ != scale || image_.isNull()) {
        const resources::IconImage icon = resources::RenderIcon(id, resources::kIconSize * scale);
        image_ = QImage(icon.width, icon.height, QImage::Format_ARGB32);
        for (int y = 0; y < icon.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < icon.width; ++x) {
                line[x] = icon.Pixel(x, y);
            }
        }
        scale_ = scale;
    }
    return image_;
}

Icon::Icon(int id) : id_(id), images_(std::make_unique<Images>()) {}
Icon::~Icon() = default;
int Icon::width() const {
    return resources::kIconSize;
}
int Icon::height() const {
    return resources::kIconSize;
}

// Width and height are logical; the image is scale times larger, so 20 by 10 at scale 2 holds 40
// by 20 pixels. Negative sizes become 0 and a scale below 1 becomes 1. The fill is needed because
// a new QImage has undefined contents.
Bitmap::Bitmap(int width, int height, int scale)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      scale_(std::max(scale, 1)),
      pixels_(std::make_unique<Pixels>()) {
    pixels_->image = QImage(width_ * scale_, height_ * scale_, QImage::Format_RGB32);
    pixels_->image.fill(Qt::black);
}
Bitmap::~Bitmap() = default;

HFONT CreateFont(int height, int weight, std::u16string_view face) {
    return make_t<Font>(height, weight, std::u16string(face));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return make_t<Brush>(color);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    return make_t<Pen>(style, width, color);
}

// An unknown id gives null, which DrawIcon accepts and answers with false.
HICON LoadIcon(int id) {
    return resources::FindIcon(id) ? make_t<Icon>(id) : nullptr;
}

// Gives null for a null context and for one that is not a QtDeviceContext; the functions below
// test for that and return their failure value.
QtDeviceContext* ToQt(HDC dc) {
    return dynamic_cast<QtDeviceContext*>(dc);
}

// ---- selecting and settings ----

HFONT SelectObject(HDC dc, const HFONT& font) {
    QtDeviceContext* q = ToQt(dc);
    // Returns the previous font, so a caller can select it again when done. The brush and pen
    // versions, the colours and the background mode work the same way.
    return q ? std::exchange(q->font_, font) : nullptr;
}

HBRUSH SelectObject(HDC dc, const HBRUSH& brush) {
    QtDeviceContext* q = ToQt(dc);
    return q ? std::exchange(q->brush_, brush) : nullptr;
}

HPEN SelectObject(HDC dc, const HPEN& pen) {
    QtDeviceContext* q = ToQt(dc);
    return q ? std::exchange(q->pen_, pen) : nullptr;
}

HBITMAP SelectObject(HDC dc, const HBITMAP& bitmap) {
    QtDeviceContext* q = ToQt(dc);
    return q ? q->selectBitmap(bitmap) : nullptr;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    QtDeviceContext* q = ToQt(dc);
    return q ? std::exchange(q->textColor_, color) : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    QtDeviceContext* q = ToQt(dc);
    return q ? std::exchange(q->bkColor_, color) : 0;
}

int SetBkMode(HDC dc, int mode) {
    QtDeviceContext* q = ToQt(dc);
    // An unknown mode is refused and leaves the current one in place.
    if (!q || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    return std::exchange(q->bkMode_, mode);
}

// ---- shapes ----

bool FillRect(HDC dc, const RECT& rect, const HBRUSH& brush) {
    QtDeviceContext* q = ToQt(dc);
    if (!q || !q->painter() || !brush) {
        return false;
    }
    // Uses the brush passed in; the one selected in the context plays no part and stays selected.
    q->painter()->fillRect(ToQRect(rect), ToQColor(brush->color()));
    return true;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
    QtDeviceContext* q = ToQt(dc);
    if (!q || !q->painter()) {
        return false;
    }
    QPainter& p = *q->painter();
    const QRect outer(left, top, std::max(0, right - left), std::max(0, bottom - top));
    // Solid outline by default, as a fresh context's black pen would draw.
    const bool outlined = !q->pen_ || q->pen_->style() != PS_NULL;
    // The outline lies inside the rectangle. For 0, 0, 10, 6 and a width of 1, the interior filled
    // is 8 by 4 starting at 1, 1. Without an outline w is 0 and the brush fills the whole area;
    // without a brush the interior is left as it was.
    const int w = outlined ? (q->pen_ ? q->pen_->width() : 1) : 0;
    if (q->brush_) {
        p.fillRect(outer.adjusted(w, w, -w, -w), ToQColor(q->brush_->color()));
    }
    if (outlined) {
        const QColor c = q->pen_ ? ToQColor(q->pen_->color()) : QColor(Qt::black);
        p.fillRect(QRect(outer.left(), outer.top(), outer.width(), w), c);
        // QRect's bottom() is the last row inside, hence the + 1. With height 6 it is 5, so a
        // width of 2 starts at row 4 and covers rows 4 and 5. The right edge works the same way.
        p.fillRect(QRect(outer.left(), outer.bottom() - w + 1, outer.width(), w), c);
        p.fillRect(QRect(outer.left(), outer.top(), w, outer.height()), c);
        p.fillRect(QRect(outer.right() - w + 1, outer.top(), w, outer.height()), c);
    }
    return true;
}

bool MoveToEx(HDC dc, int x, int y) {
    QtDeviceContext* q = ToQt(dc);
    if (!q) {
        return false;
    }
    q->position_ = POINT{x, y};
    return true;
}

bool LineTo(HDC dc, int x, int y) {
    QtDeviceContext* q = ToQt(dc);
    if (!q || !q->painter()) {
        return false;
    }
    const POINT from = q->position_;
    // Moved before the pen is looked at, so a line with a PS_NULL pen still advances the position
    // for the next one.
    q->position_ = POINT{x, y};
    if (q->pen_ && q->pen_->style() == PS_NULL) {
        return true;
    }
    const QColor c = q->pen_ ? ToQColor(q->pen_->color()) : QColor(Qt::black);
    const int w = q->pen_ ? q->pen_->width() : 1;
    QPainter& p = *q->painter();
    // Straight lines exclude their end point, exactly on the pixel grid.
    if (from.y == y) {
        // Width grows downwards from y here and to the right of x for vertical lines. A line from
        // 2 to 10 covers pixels 2 to 9, and one that ends where it starts draws nothing.
        p.fillRect(QRect(std::min(from.x, x), y, std::abs(x - from.x), w), c);
    } else if (from.x == x) {
        p.fillRect(QRect(x, std::min(from.y, y), w, std::abs(y - from.y)), c);
    } else {
        p.setPen(QPen(c, w));
        p.drawLine(QPoint(from.x, from.y), QPoint(x, y));
    }
    return true;
}

// ---- text ----

bool GetTextExtentPoint32(HDC dc, std::u16string_view text, SIZE& size) {
    QtDeviceContext* q = ToQt(dc);
    if (!q) {
        return false;
    }
    const QFontMetrics& metrics = q->metrics();
    size.cx = metrics.horizontalAdvance(ToQString(text));
    // The font's line height, whatever the text, so an empty string still measures one line high.
    size.cy = metrics.height();
    return true;
}

bool ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, std::u16string_view text) {
    QtDeviceContext* q = ToQt(dc);
    if (!q || !q->painter()) {
        return false;
    }
    QPainter& p = *q->painter();
    p.save();
    if (rect && (options & ETO_CLIPPED)) {
        p.setClipRect(ToQRect(*rect), Qt::IntersectClip);
    }
    // ETO_OPAQUE fills the given rectangle, whereas the OPAQUE mode further down fills only the
    // box of the text. They are independent, and with both set both are painted before the text.
    if (rect && (options & ETO_OPAQUE)) {
        p.fillRect(ToQRect(*rect), ToQColor(q->bkColor_));
    }
    const QString s = ToQString(text);
    const QFontMetrics metrics(q->font());
    if (q->bkMode_ == OPAQUE) {
        p.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()),
                   ToQColor(q->bkColor_));
    }
    PrepareText(*q, p);
    // y is the top of the line, but Qt places text by its baseline, so the ascent is added: y 20
    // with an ascent of 12 draws at 32.
    p.drawText(QPoint(x, y + metrics.ascent()), s);
    p.restore();
    return true;
}

bool TextOut(HDC dc, int x, int y, std::u16string_view text) {
    return ExtTextOut(dc, x, y, 0, nullptr, text);
}

// Returns the text height. With DT_CALCRECT it draws nothing and instead moves the right and
// bottom of rect to fit the text, which works without a painter; left and top stay.
int DrawText(HDC dc, std::u16string_view text, RECT& rect, UINT format) {
    QtDeviceContext* q = ToQt(dc);
    if (!q) {
        return 0;
    }
    const QString s = ToQString(text);
    const QFontMetrics metrics(q->font());
    const int flags = Alignment(format);
    const QRect area = ToQRect(rect);
    if ((format & DT_CALCRECT) && (format & DT_SINGLELINE)) {
        rect.right = rect.left + metrics.horizontalAdvance(s);
        rect.bottom = rect.top + metrics.height();
        return metrics.height();
    }
    if (format & DT_CALCRECT) {
        // Word-broken text is measured at the rectangle's width, at least 1. Otherwise the width
        // is 1 << 20, wide enough that the rectangle does not limit the lines.
        const int width = (format & DT_WORDBREAK) ? std::max(area.width(), 1) : 1 << 20;
        const QRect bounds = metrics.boundingRect(QRect(area.left(), area.top(), width, 1 << 20),
                                                  flags & ~(Qt::AlignVCenter | Qt::AlignBottom), s);
        // Only the size of the bounds is used. Centred or right-aligned text is placed far off
        // within the wide measuring area, and its position must not leak into rect.
        rect.right = rect.left + bounds.width();
        rect.bottom = rect.top + bounds.height();
        return bounds.height();
    }
    if (!q->painter()) {
        return 0;
    }
    QPainter& p = *q->painter();
    p.save();
    if (!(format & DT_NOCLIP)) {
        p.setClipRect(area, Qt::IntersectClip);
    }
    // Measured with the same flags as the drawing, so an opaque background lies exactly behind the
    // aligned text and not across the whole area.
    const QRect bounds = metrics.boundingRect(area, flags, s);
    if (q->bkMode_ == OPAQUE) {
        p.fillRect(bounds, ToQColor(q->bkColor_));
    }
    PrepareText(*q, p);
    p.drawText(area, flags, s);
    p.restore();
    return bounds.height();
}

bool DrawIcon(HDC dc, int x, int y, const HICON& icon) {
    QtDeviceContext* q = ToQt(dc);
    if (!q || !q->painter() || !icon) {
        return false;
    }
    // Rendered for the context's scale but drawn into the logical icon size, so a larger scale
    // gives a sharper icon, not a bigger one.
    const QImage image = icon->images().at(icon->id(), q->scale());
    q->painter()->drawImage(QRectF(x, y, icon->width(), icon->height()), image);
    return true;
}

// ---- clipping ----

bool IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    QtDeviceContext* q = ToQt(dc);
    if (!q || !q->painter()) {
        return false;
    }
    // Intersecting lets the visible area only shrink. With no clip active there is nothing to
    // intersect, so the rectangle becomes the clip.
    q->painter()->setClipRect(
        QRect(left, top, std::max(0, right - left), std::max(0, bottom - top)),
        q->painter()->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return true;
}

int SaveDC(HDC dc) {
    QtDeviceContext* q = ToQt(dc);
    return q ? q->save() : 0;
}

bool RestoreDC(HDC dc, int saved) {
    QtDeviceContext* q = ToQt(dc);
    return q && q->restore(saved);
}

// ---- off-screen ----

MemoryDC CreateCompatibleDC(HDC dc) {
    const QtDeviceContext* q = ToQt(dc);
    // Takes over the scale so that off-screen drawing has the same resolution as the given
    // context; without one the scale is 1.
    return std::make_unique<QtDeviceContext>(q ? q->scale() : 1);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    const QtDeviceContext* q = ToQt(dc);
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    return make_t<Bitmap>(width, height, q ? q->scale() : 1);
}

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    QtDeviceContext* to = ToQt(dest);
    QtDeviceContext* from = ToQt(source);
    // Copies only from a context that has an image, and only with SRCCOPY.
    if (!to || !from || !to->painter() || !from->image() || rop != SRCCOPY) {
        return false;
    }
    const int s = from->scale();
    QPainter& p = *to->painter();
    p.save();
    // Source mode replaces the target pixels, alpha included, instead of blending over them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The target is in logical units, the source in image pixels. At scale 2, sourceX 5 and width
    // 10 read 20 pixels starting at 10.
    p.drawImage(QRectF(x, y, width, height), *from->image(),
                QRectF(sourceX * s, sourceY * s, width * s, height * s));
    p.restore();
    return true;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    const QtDeviceContext* q = ToQt(dc);
    const QImage* image = q ? q->image() : nullptr;
    const int s = q ? q->scale() : 1;
    // Reads the top left real pixel of the logical one: 3, 4 at scale 2 is image pixel 6, 8. A
    // context without an image, or a point outside it, gives 0xFFFFFFFF, a value ToColorRef cannot
    // produce from three 8-bit channels.
    if (!image || !image->valid(x * s, y * s)) {
        return 0xFFFFFFFF;
    }
    return ToColorRef(image->pixelColor(x * s, y * s));
}

}  // namespace vastren
