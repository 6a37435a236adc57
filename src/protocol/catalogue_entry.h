// A row of the SNAC catalogue and the lookup of a row by index, apart from the rest of the
// catalogue so that every SNAC constructor can read its row inline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "foundation/refcount.h"

namespace vastren {

class SNAC;

constexpr int32_t kCatalogueSize = 59;

enum class SnacDirection : uint8_t { Out, In, Both };

struct CatalogueEntry {
    int32_t index;
    uint16_t family;
    uint16_t subtype;
    const char* className;
    SnacDirection direction;
    t_ptr<SNAC> (*makeDefault)();  // nullptr: no default form
};

namespace catalogue_detail {

using IndexTable = std::array<const CatalogueEntry*, kCatalogueSize + 1>;
IndexTable BuildRows();

// Built on first use (a function-local static is safe against two first callers) and read
// by every SNAC constructor, so the check for it is inlined at each caller.
inline const IndexTable& Rows() {
    static const IndexTable rows = BuildRows();
    return rows;
}

}  // namespace catalogue_detail

// The row of an index, or nullptr outside 1 to 59 or when no family provides it.
inline const CatalogueEntry* FindCatalogueEntry(int32_t index) {
    if (index < 1 || index > kCatalogueSize) {
        return nullptr;
    }
    return catalogue_detail::Rows()[static_cast<size_t>(index)];
}

}  // namespace vastren
