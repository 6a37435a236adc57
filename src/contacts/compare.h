// The two comparisons behind the contact orders: UINs by numeric value and names
// case-insensitively in the user's locale.
#pragma once

#include <string>

namespace vastren {

// Orders UIN texts by their base-10 value (the leading digits, of any length).
// Texts of equal value are then ordered by their code units, so only identical
// texts compare equal and a lookup never returns a contact with another UIN.
int CompareUins(const std::u16string& a, const std::u16string& b);

// Locale-aware comparison ignoring case (collator of the default locale at
// secondary strength); negative, zero or positive.
int CompareNamesIgnoreCase(const std::u16string& a, const std::u16string& b);

}  // namespace vastren
