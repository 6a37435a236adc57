// The login server the settings name, for the engine's loginServer option.
#pragma once

#include "engine/client_core.h"

namespace vastren {

// The configured login host and port, read from a fresh Config at each call.
LoginServer ConfiguredLoginServer();

}  // namespace vastren
