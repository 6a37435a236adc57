// Family 0x15: classes and catalogue rows still to come.
#pragma once

#include "protocol/snac.h"
