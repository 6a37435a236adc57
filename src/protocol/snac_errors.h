// Texts for the error codes that open a 15/01 body.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/charvector.h"

namespace vastren {

std::string_view SnacErrorText(uint16_t code);
// The text for the 16-bit code at the start of body; a shorter body reads as unknown.
std::string_view SnacErrorTextFromBody(const charvector& body);

}  // namespace vastren
