// Family 0x04: classes and catalogue rows still to come.
#pragma once

#include "protocol/snac.h"
