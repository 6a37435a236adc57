// Family 0x13: classes and catalogue rows still to come.
#pragma once

#include "protocol/snac.h"
