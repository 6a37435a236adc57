#include "ui/qt/scroll_indicator.h"

#include <QPainter>
#include <algorithm>

namespace vastren::backend {

ScrollIndicator::ScrollIndicator(QWidget* parent) : QWidget(parent) {
    // It paints all of itself; otherwise each repaint of it would repaint the list below
    // it, whose paint repaints the indicator again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScrollIndicator::set(int low, int high, int pos) {
    low_ = low;
    high_ = std::max(low, high);
    pos_ = std::clamp(pos, low_, high_);
    update();
}

void ScrollIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(205, 215, 230));
    const int h = height();
    const long long span = static_cast<long long>(high_) - low_;
    const int thumb = std::clamp(static_cast<int>(h / (span + 1)), std::min(h, width() * 2), h);
    const int top =
        span > 0 ? static_cast<int>((h - thumb) * (static_cast<long long>(pos_) - low_) / span) : 0;
    p.fillRect(QRect(0, top, width(), thumb), QColor(64, 96, 160));
}

}  // namespace vastren::backend
