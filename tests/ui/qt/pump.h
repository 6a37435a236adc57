// Runs the Qt loop until the window framework's queue is empty (bounded), for window tests.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include "winsys/window_system.h"

namespace vastren::testing {

inline void PumpUntilIdle(WindowSystem& system) {
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (system.PendingMessageCount() == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
    }
}

}  // namespace vastren::testing
