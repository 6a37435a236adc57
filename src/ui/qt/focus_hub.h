// Focus changes made by the mouse reach the framework, and widgets repaint their focus
// frame when the focus comes or goes.
#pragma once

#include <QObject>
#include <functional>

#include "winsys/win_types.h"

namespace vastren::backend {

class FocusHub : public QObject {
public:
    explicit FocusHub(std::function<void(HWND)> focused) : focused_(std::move(focused)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(HWND)> focused_;
};

}  // namespace vastren::backend
