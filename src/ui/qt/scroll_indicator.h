// The thin vertical scroll bar of the lists: an indicator the list moves, with a thumb
// whose place shows the position in the range.
#pragma once

#include <QWidget>

namespace vastren::backend {

class ScrollIndicator : public QWidget {
public:
    explicit ScrollIndicator(QWidget* parent);
    void set(int low, int high, int pos);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int low_ = 0;
    int high_ = 100;
    int pos_ = 0;
};

}  // namespace vastren::backend
