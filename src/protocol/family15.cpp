#include "protocol/family15.h"

#include "protocol/catalogue.h"

namespace vastren {

// Placeholder: no rows yet, so lookups of this family's pairs give 0.
std::span<const CatalogueEntry> Family15Entries() {
    return {};
}

}  // namespace vastren
