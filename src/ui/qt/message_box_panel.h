// Over the client area while a message box runs: its sign and its text, word-wrapped
// and clipped.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "winsys/win_types.h"

namespace vastren::backend {

class MessageBoxPanel : public QWidget {
public:
    MessageBoxPanel(QWidget* parent, int scale);
    void set(const std::u16string& text, UINT type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int scale_;
    QString text_;
    UINT icon_ = 0;
};

}  // namespace vastren::backend
