// SNAC commands: the base class every family's classes derive from, the stand-in for
// pairs the catalogue does not create, and reading a SNAC from a channel-2 payload.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "protocol/catalogue_entry.h"
#include "protocol/item.h"

namespace vastren {

constexpr uint16_t kSnacFlagSkippedBlock = 0x8000;
constexpr uint16_t kSnacFlagMoreReplies = 0x0001;

class SNAC : public ITEM {
public:
    // Family and subtype come from the catalogue entry of the index; flags and request
    // id start at 0 and the body empty. Subclasses then set their own request id and body.
    // Inline: every SNAC made, received or sent, starts here.
    explicit SNAC(int32_t catalogueIndex) : ITEM(kItemKindSnac, catalogueIndex) {
        if (const CatalogueEntry* entry = FindCatalogueEntry(catalogueIndex)) {
            family_ = entry->family;
            subtype_ = entry->subtype;
        }
    }
    ~SNAC() override = default;

    // Family, subtype, flags, request id and body, in a buffer of exactly that size.
    t_ptr<charvector> encode() const override;
    // Picks a more specific class by looking into a received body; nothing when this
    // class is already the most specific one or the body is too short to tell.
    virtual t_ptr<SNAC> refine(const charvector& body) const;
    // One line for diagnostics and test failures; nothing depends on it.
    virtual std::string describe() const;

    uint16_t family() const { return family_; }
    uint16_t subtype() const { return subtype_; }
    uint16_t flags() const { return flags_; }
    uint32_t requestId() const { return requestId_; }
    // Never empty: a SNAC whose body was not set has the one shared empty body, which like
    // every body is not changed once the SNAC is built.
    const t_ptr<charvector>& body() const { return body_ ? body_ : EmptyBody(); }
    std::span<const uint8_t> bodyBytes() const;

protected:
    // For SNAC_UNKNOWN, which names its pair itself.
    SNAC(int32_t catalogueIndex, uint16_t family, uint16_t subtype);

    void setRequestId(uint32_t requestId) { requestId_ = requestId; }
    // The header of this SNAC followed by the given body; for classes that build their
    // body only when they are encoded.
    t_ptr<charvector> encodeWith(const charvector& body) const;
    void setBody(t_ptr<charvector> body) { body_ = std::move(body); }

private:
    friend t_ptr<SNAC> ReadSNAC(const charvector& payload, void* bodyRoom);
    static const t_ptr<charvector>& EmptyBody();

    uint16_t family_ = 0;
    uint16_t subtype_ = 0;
    uint16_t flags_ = 0;
    uint32_t requestId_ = 0;
    t_ptr<charvector> body_;
};

// A received pair that the catalogue does not create: header fields and body only.
class SNAC_UNKNOWN : public SNAC {
public:
    SNAC_UNKNOWN(uint16_t family, uint16_t subtype) : SNAC(0, family, subtype) {}
};

// Reads the SNAC of a channel-2 payload, skipping the 0x8000 block and refining the
// catalogue's class by the body. Nothing when the header or the skipped block is cut.
t_ptr<SNAC> ReadSNAC(const charvector& payload);
// The same with the body a view of the payload, made in bodyRoom: room of the payload's
// block that nothing else uses, sizeof(charvector) bytes, while the payload is not yet shared
// with another thread. A null bodyRoom copies the body.
t_ptr<SNAC> ReadSNAC(const charvector& payload, void* bodyRoom);

// Calls refine on snac, then on what it returned, until a class gives nothing; the
// last object obtained is the result.
t_ptr<SNAC> RefineSNAC(t_ptr<SNAC> snac, const charvector& body);

// Header fields and body bytes.
bool operator==(const SNAC& a, const SNAC& b);
std::ostream& operator<<(std::ostream& out, const SNAC& snac);

}  // namespace vastren
