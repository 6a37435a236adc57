/*
 * Tests a name unit by unit and, at the first control character, refuses it and writes an escaped
 * copy to the debug log.
 */
#include "session/wire_names.h"

#include <algorithm>
#include <cstdio>

#include "config/debug_log.h"

namespace vastren {
namespace {

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Printable ASCII as it is, everything else escaped, so the line stays one line.
std::string Escaped(std::u16string_view name) {
    std::string out;
    for (const char16_t c : name) {
        if (c >= 0x20 && c < 0x7F && c != u'\\') {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

}  // namespace

bool AcceptWireName(std::u16string_view name, std::string_view from) {
    if (std::none_of(name.begin(), name.end(), IsControl)) {
        return true;
    }
    WriteDebugLog(std::string(from) + ": name with a control character refused: \"" +
                  Escaped(name) + "\"");
    return false;
}

}  // namespace vastren
