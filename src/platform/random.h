// The C run-time rand/srand contract (values 0 to 0x7FFF) on a per-process generator.
#pragma once

#include <cstdint>

namespace vastren {

int Rand();
void SRand(uint32_t seed);

}  // namespace vastren
