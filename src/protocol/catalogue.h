// The SNAC catalogue: catalogue index (1 to 59) -> family, subtype and, for kinds that
// have one, a new object in its default form; and the reverse lookup of received pairs.
//
// How a family plugs in: its file pair (familyNN.{h,cpp}) defines a constant table of
// CatalogueEntry rows, one per SNAC kind it knows, and returns it from the FamilyNNEntries()
// function declared below. The catalogue combines all the family tables on first use;
// nothing else has to change when a family adds rows. A row's factory is MakeDefault<Class>
// when the kind has a default form, nullptr when it is built only through its own
// constructors (such a kind arriving from the server reads as SNAC_UNKNOWN).
#pragma once

#include <cstdint>
#include <span>

#include "protocol/catalogue_entry.h"
#include "protocol/snac.h"

namespace vastren {

template <typename T>
t_ptr<SNAC> MakeDefault() {
    return make_t<T>();
}

// Gives family, subtype and (when asked for and the row has a default form) a new object
// of the row's class. Each output is optional; for an unknown index nothing is written
// and false is returned.
bool GetCatalogueEntry(int32_t index, uint16_t* family, uint16_t* subtype,
                       t_ptr<SNAC>* object = nullptr);

// One shared object of the row's default form, made once, for asking refine without making
// a throwaway object per received SNAC; nothing when the row has no default form. Only
// const members may be called on it, and never from its constructor's callees.
const SNAC* CataloguePrototype(int32_t index);

// The index of a (family, subtype) pair, 0 when the catalogue does not know it.
int32_t CatalogueLookup(uint16_t family, uint16_t subtype);

// What a received pair is read as: its row and the shared object of its default form (null
// when the row has none).
struct ReceivedKind {
    const CatalogueEntry* entry;
    const SNAC* prototype;
};
// One lookup for a received pair; nothing when the catalogue does not know it.
const ReceivedKind* FindReceivedKind(uint16_t family, uint16_t subtype);

// The family tables the catalogue is built from, one per family file pair.
std::span<const CatalogueEntry> Family01Entries();
std::span<const CatalogueEntry> Family02Entries();
std::span<const CatalogueEntry> Family03Entries();
std::span<const CatalogueEntry> Family04Entries();
std::span<const CatalogueEntry> Family07Entries();
std::span<const CatalogueEntry> Family09Entries();
std::span<const CatalogueEntry> Family0BEntries();
std::span<const CatalogueEntry> Family13Entries();
std::span<const CatalogueEntry> Family15Entries();
std::span<const CatalogueEntry> Family17Entries();

}  // namespace vastren
