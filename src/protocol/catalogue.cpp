#include "protocol/catalogue.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vastren {

namespace catalogue_detail {

IndexTable BuildRows() {
    IndexTable table{};
    const std::span<const CatalogueEntry> families[] = {
        Family01Entries(), Family02Entries(), Family03Entries(), Family04Entries(),
        Family07Entries(), Family09Entries(), Family0BEntries(), Family13Entries(),
        Family15Entries(), Family17Entries()};
    for (const auto& entries : families) {
        for (const CatalogueEntry& entry : entries) {
            const bool inRange = entry.index >= 1 && entry.index <= kCatalogueSize;
            if (inRange && !table[static_cast<size_t>(entry.index)]) {
                table[static_cast<size_t>(entry.index)] = &entry;
            }
        }
    }
    return table;
}

}  // namespace catalogue_detail

namespace {

struct PairIndex {
    uint32_t key;
    int32_t index;
};

const std::vector<PairIndex>& Pairs() {
    static const std::vector<PairIndex> pairs = [] {
        std::vector<PairIndex> table;
        // Asks every index the catalogue could have; those beyond the table give nothing.
        for (int32_t index = 1; index <= 999; ++index) {
            uint16_t family = 0;
            uint16_t subtype = 0;
            if (GetCatalogueEntry(index, &family, &subtype) && family != 0 && subtype != 0) {
                table.push_back({(uint32_t{family} << 16) | subtype, index});
            }
        }
        // Stable, so a pair claimed twice keeps its lower index.
        std::stable_sort(table.begin(), table.end(),
                         [](const PairIndex& a, const PairIndex& b) { return a.key < b.key; });
        return table;
    }();
    return pairs;
}

// Every family and subtype the catalogue knows is small, so most lookups are one read of a
// square table; the sorted pairs answer the rest.
constexpr uint16_t kDirectFamilies = 32;
constexpr uint16_t kDirectSubtypes = 64;
using DirectTable = std::array<std::array<uint8_t, kDirectSubtypes>, kDirectFamilies>;

// What reading a received SNAC needs, made once: the pair table, and per index the row with
// the shared object of its default form.
struct ReceivedTables {
    DirectTable direct{};
    std::array<t_ptr<SNAC>, kCatalogueSize + 1> prototypes{};
    std::array<ReceivedKind, kCatalogueSize + 1> kinds{};
};

ReceivedTables BuildReceived() {
    ReceivedTables tables;
    for (const PairIndex& pair : Pairs()) {
        const uint32_t family = pair.key >> 16;
        const uint32_t subtype = pair.key & 0xFFFF;
        if (family < kDirectFamilies && subtype < kDirectSubtypes && pair.index <= 0xFF &&
            tables.direct[family][subtype] == 0) {
            tables.direct[family][subtype] = static_cast<uint8_t>(pair.index);
        }
    }
    for (int32_t i = 1; i <= kCatalogueSize; ++i) {
        const auto at = static_cast<size_t>(i);
        const CatalogueEntry* entry = FindCatalogueEntry(i);
        if (entry && entry->makeDefault) {
            tables.prototypes[at] = entry->makeDefault();
        }
        tables.kinds[at] = {entry, tables.prototypes[at].get()};
    }
    return tables;
}

const ReceivedTables& Received() {
    static const ReceivedTables tables = BuildReceived();
    return tables;
}

}  // namespace

const SNAC* CataloguePrototype(int32_t index) {
    if (index < 1 || index > kCatalogueSize) {
        return nullptr;
    }
    return Received().prototypes[static_cast<size_t>(index)].get();
}

bool GetCatalogueEntry(int32_t index, uint16_t* family, uint16_t* subtype, t_ptr<SNAC>* object) {
    const CatalogueEntry* entry = FindCatalogueEntry(index);
    if (!entry) {
        return false;
    }
    if (family) {
        *family = entry->family;
    }
    if (subtype) {
        *subtype = entry->subtype;
    }
    if (object && entry->makeDefault) {
        *object = entry->makeDefault();
    }
    return true;
}

namespace {

int32_t LookupIn(const ReceivedTables& tables, uint16_t family, uint16_t subtype) {
    if (family < kDirectFamilies && subtype < kDirectSubtypes) {
        return tables.direct[family][subtype];
    }
    const std::vector<PairIndex>& pairs = Pairs();
    const uint32_t key = (uint32_t{family} << 16) | subtype;
    const auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                                     [](const PairIndex& p, uint32_t k) { return p.key < k; });
    return it != pairs.end() && it->key == key ? it->index : 0;
}

}  // namespace

int32_t CatalogueLookup(uint16_t family, uint16_t subtype) {
    return LookupIn(Received(), family, subtype);
}

const ReceivedKind* FindReceivedKind(uint16_t family, uint16_t subtype) {
    // Every received SNAC comes here: its own check for the tables is inlined.
    static const ReceivedTables& tables = Received();
    const int32_t index = LookupIn(tables, family, subtype);
    const ReceivedKind& kind = tables.kinds[static_cast<size_t>(index)];
    return kind.entry ? &kind : nullptr;
}

}  // namespace vastren
