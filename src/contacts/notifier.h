// The announcement of a new message by sound and vibration; the desktop implementation
// lives with the windows.
#pragma once

#include <cstdint>

namespace vastren {

constexpr uint32_t kNotifySound = 1;    // bit 0
constexpr uint32_t kNotifyVibrate = 2;  // bit 1

class INotifier {
public:
    virtual ~INotifier() = default;
    // Starts the announcement of the kind's bits and returns at once; called on the
    // engine's worker thread.
    virtual void NotifyNewMessage(uint32_t kind) = 0;
};

}  // namespace vastren
