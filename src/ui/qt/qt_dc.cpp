/*
 * Keeps a QPainter open on whatever the device context draws on, scaled so that callers work in
 * logical pixels. Selecting a bitmap ends that painter and starts one on the new image, while the
 * selected objects and text settings live in the context's own fields. save pushes those fields
 * next to the painter's state, and restore pops both level by level.
 */
#include "ui/qt/qt_dc.h"

#include <algorithm>
#include <memory>

namespace vastren {

QtDeviceContext::QtDeviceContext(QPaintDevice* device, int scale) : scale_(std::max(scale, 1)) {
    begin(device);
}

QtDeviceContext::QtDeviceContext(int scale) : scale_(std::max(scale, 1)) {}

QtDeviceContext::~QtDeviceContext() {
    if (painter_) {
        painter_->end();
    }
}

void QtDeviceContext::begin(QPaintDevice* device) {
    painter_ = std::make_unique<QPainter>(device);
    painter_->scale(scale_, scale_);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

const QImage* QtDeviceContext::image() const {
    return bitmap_ ? &bitmap_->pixels().image : nullptr;
}

const QFontMetrics& QtDeviceContext::metrics() {
    if (!metrics_ || !(metricsFont_ == font_)) {
        metrics_.emplace(font());
        metricsFont_ = font_;
    }
    return *metrics_;
}

HBITMAP QtDeviceContext::selectBitmap(const HBITMAP& bitmap) {
    HBITMAP previous = bitmap_;
    if (painter_) {
        // Ended before the bitmap changes hands, so the image handed back has no active painter on
        // it.
        painter_->end();
        painter_.reset();
    }
    bitmap_ = bitmap;
    if (bitmap_ && !bitmap_->pixels().image.isNull()) {
        begin(&bitmap_->pixels().image);
    }
    return previous;
}

int QtDeviceContext::save() {
    saved_.push_back(Saved{font_, brush_, pen_, textColor_, bkColor_, bkMode_});
    if (painter_) {
        painter_->save();
    }
    return static_cast<int>(saved_.size());
}

bool QtDeviceContext::restore(int saved) {
    const int depth = static_cast<int>(saved_.size());
    // A positive value is a depth that save returned, a negative one counts from the top: with
    // three states saved, 3 and -1 both give target 2 and pop one state, while 1 and -3 give 0 and
    // pop all three.
    const int target = saved < 0 ? depth + saved : saved - 1;
    if (saved == 0 || target < 0 || target >= depth) {
        return false;
    }
    while (static_cast<int>(saved_.size()) > target) {
        const Saved& s = saved_.back();
        font_ = s.font;
        brush_ = s.brush;
        pen_ = s.pen;
        textColor_ = s.textColor;
        bkColor_ = s.bkColor;
        bkMode_ = s.bkMode;
        saved_.pop_back();
        if (painter_) {
            painter_->restore();
        }
    }
    return true;
}

}  // namespace vastren
