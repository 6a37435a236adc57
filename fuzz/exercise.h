// Drives everything the client does with a received frame or SNAC: every decoded-field
// accessor, the message, list and extension readers, the replies built from what was
// read, and the diagnostics. A broken invariant aborts, so the fuzzer reports it.
#pragma once

#include "protocol/flap.h"
#include "protocol/snac.h"

namespace vastren::fuzz {

void ExerciseFrame(const FLAP& frame);
void ExerciseSnac(const SNAC& snac);

// Aborts with the text when the condition fails; the fuzzer keeps the input.
void Check(bool condition, const char* what);

}  // namespace vastren::fuzz
