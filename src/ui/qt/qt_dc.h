// The Qt side of a device context: a QPainter on a widget, an image or a bitmap, plus
// the selected objects and text settings. Only the Qt backend includes this.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <memory>
#include <optional>
#include <vector>

#include "ui/qt/gdi.h"

namespace vastren {

struct Bitmap::Pixels {
    QImage image;
};

struct Icon::Images {
    // Rendered on first use at a scale; the icons are drawn from shapes, so each scale is sharp.
    QImage at(int id, int scale);

private:
    int scale_ = 0;
    QImage image_;
};

QFont ToQFont(const Font& font);
QFont DefaultFont();
QColor ToQColor(COLORREF color);
COLORREF ToColorRef(QColor color);
QString ToQString(std::u16string_view text);
std::u16string FromQString(const QString& text);

class QtDeviceContext : public IDeviceContext {
public:
    // Draws on a paint device (widget or image) whose pixels are `scale` times the
    // logical ones.
    QtDeviceContext(QPaintDevice* device, int scale);
    // Off-screen: draws once a bitmap is selected.
    explicit QtDeviceContext(int scale);
    ~QtDeviceContext() override;

    int scale() const { return scale_; }
    // Null while nothing can be drawn on (an off-screen context without a bitmap).
    QPainter* painter() { return painter_ ? painter_.get() : nullptr; }
    // The image below an off-screen context, or null.
    const QImage* image() const;

    HBITMAP selectBitmap(const HBITMAP& bitmap);
    // Saves the selected objects, text settings and clipping; returns the new depth.
    int save();
    // Back to the state saved at that depth (negative: that many levels up).
    bool restore(int saved);
    QFont font() const { return font_ ? ToQFont(*font_) : DefaultFont(); }
    // The metrics of the selected font, made once per font: text is measured line by line.
    const QFontMetrics& metrics();

    HFONT font_;
    HBRUSH brush_;
    HPEN pen_;
    COLORREF textColor_ = RGB(0, 0, 0);
    COLORREF bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    POINT position_;

private:
    struct Saved {
        HFONT font;
        HBRUSH brush;
        HPEN pen;
        COLORREF textColor;
        COLORREF bkColor;
        int bkMode;
    };
    void begin(QPaintDevice* device);

    std::vector<Saved> saved_;
    int scale_;
    HBITMAP bitmap_;
    std::unique_ptr<QPainter> painter_;
    // Held, so that the font measured cannot give its address to another one.
    HFONT metricsFont_;
    std::optional<QFontMetrics> metrics_;
};

// The Qt context behind an HDC, or null for a foreign one.
QtDeviceContext* ToQt(HDC dc);

}  // namespace vastren
