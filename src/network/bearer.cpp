/*
 * Reduces a bearer status to state 0, 1, 2, 4 or 8, with 0 for values no range names, and answers
 * connection requests locally.
 */
#include "network/bearer.h"

namespace vastren {

uint32_t BearerStateForStatus(uint32_t status) {
    if (status == 0 || (status >= 32 && status <= 36)) {
        return 8;
    }
    if (status == 16) {
        return 1;
    }
    if (status == 37 || status == 38 || (status >= 64 && status <= 66)) {
        return 2;
    }
    if (status == 128 || status == 129) {
        return 4;
    }
    return 0;
}

uintptr_t LocalBearerService::Establish(StatusPoster post) {
    if (post) {
        post(kBearerStatusWaitingConnection);
        post(kBearerStatusConnected);
    }
    // Counting starts at 1, so 0 stays free to mean failure.
    return ++next_;
}

bool LocalBearerService::Release(uintptr_t connection) {
    return connection != 0;
}

}  // namespace vastren
