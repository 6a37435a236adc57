// The common base of what a frame carries: a SNAC (kind 1) or a TLV (kind 2).
#pragma once

#include <cstdint>

#include "foundation/charvector.h"
#include "foundation/refcount.h"

namespace vastren {

constexpr int32_t kItemKindSnac = 1;
constexpr int32_t kItemKindTlv = 2;

class ITEM : public BasePtr {
public:
    ~ITEM() override = default;

    // The item's wire bytes, in a buffer of exactly their size.
    virtual t_ptr<charvector> encode() const = 0;

    int32_t itemKind() const { return itemKind_; }
    // A SNAC's class number in the catalogue (0 for SNAC_UNKNOWN); 1 for every TLV.
    int32_t catalogueIndex() const { return catalogueIndex_; }

protected:
    ITEM(int32_t itemKind, int32_t catalogueIndex)
        : itemKind_(itemKind), catalogueIndex_(catalogueIndex) {}

private:
    int32_t itemKind_;
    int32_t catalogueIndex_;
};

}  // namespace vastren
