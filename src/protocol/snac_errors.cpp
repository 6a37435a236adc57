/*
 * Turns numeric error codes into fixed texts by table position, with one fallback text; the body
 * variant only extracts the code and hands it to the same lookup.
 */
#include "protocol/snac_errors.h"

#include <array>

#include "protocol/reader.h"

namespace vastren {

namespace {

// Order is the mapping: the text for code n sits at index n - 1, so an entry inserted or removed
// midway shifts the meaning of every later code.
constexpr std::array<std::string_view, 24> kTexts = {
    "Invalid SNAC header",
    "Server rate limit exceeded",
    "Client rate limit exceeded",
    "Recipient is not logged in",
    "Requested service unavailable",
    "Requested service not defined",
    "You sent obsolete SNAC",
    "Not supported by server",
    "Not supported by client",
    "Refused by client",
    "Reply too big",
    "Responses lost",
    "Request denied",
    "Incorrect SNAC format",
    "Insufficient rights",
    "In local permit/deny (recipient blocked)",
    "Sender too evil",
    "Receiver too evil",
    "User temporarily unavailable",
    "No match",
    "List overflow",
    "Request ambiguous",
    "Server queue full",
    "Not while on AOL",
};

constexpr std::string_view kUnknown = "Unknown ICQ-specific error";

}  // namespace

std::string_view SnacErrorText(uint16_t code) {
    // Codes count from 1: 4 gives index 3, "Recipient is not logged in"; 24 is the last with a
    // text, and 0 would index before the table.
    if (code == 0 || code > kTexts.size()) {
        return kUnknown;
    }
    return kTexts[code - 1];
}

std::string_view SnacErrorTextFromBody(const charvector& body) {
    SpanReader reader(body);
    const uint16_t code = reader.u16();
    // Truncation shows only after the read, so it is checked before the code is used.
    return reader.truncated() ? kUnknown : SnacErrorText(code);
}

}  // namespace vastren
