#include "protocol/snac.h"

#include <algorithm>
#include <cstdio>

#include "protocol/catalogue.h"
#include "protocol/reader.h"
#include "protocol/tlv.h"
#include "protocol/writer.h"

namespace vastren {

namespace {

constexpr size_t kSnacHeaderSize = 10;
// Refinement goes class -> subclass -> sub-subclass; a longer run means a refine that
// keeps answering, which must not hang the reader.
constexpr int kMaxRefineSteps = 8;

// The object a received pair reads as, before its header fields and body are set.
t_ptr<SNAC> MakeReceived(uint16_t family, uint16_t subtype, const charvector& body) {
    const ReceivedKind* const kind = FindReceivedKind(family, subtype);
    if (!kind || !kind->prototype) {
        return make_t<SNAC_UNKNOWN>(family, subtype);
    }
    // Asking the shared default object first spares making one that refine replaces.
    if (t_ptr<SNAC> refined = kind->prototype->refine(body)) {
        return RefineSNAC(std::move(refined), body);
    }
    return kind->entry->makeDefault();
}

}  // namespace

SNAC::SNAC(int32_t catalogueIndex, uint16_t family, uint16_t subtype)
    : ITEM(kItemKindSnac, catalogueIndex), family_(family), subtype_(subtype) {}

// Most SNACs get their own body at once (a received one from its payload), so none is made
// for them before that.
const t_ptr<charvector>& SNAC::EmptyBody() {
    static const t_ptr<charvector> empty = make_t<charvector>();
    return empty;
}

t_ptr<charvector> SNAC::encode() const {
    return encodeWith(*body());
}

t_ptr<charvector> SNAC::encodeWith(const charvector& body) const {
    auto out = make_t<charvector>(body.length() + static_cast<int32_t>(kSnacHeaderSize));
    AppendUInt16BE(*out, family_);
    AppendUInt16BE(*out, subtype_);
    AppendUInt16BE(*out, flags_);
    AppendUInt32BE(*out, requestId_);
    AppendBytes(*out, body);
    return out;
}

std::span<const uint8_t> SNAC::bodyBytes() const {
    return BytesOf(*body());
}

t_ptr<SNAC> SNAC::refine(const charvector&) const {
    return nullptr;
}

std::string SNAC::describe() const {
    const CatalogueEntry* entry = FindCatalogueEntry(catalogueIndex());
    char head[96];
    std::snprintf(head, sizeof head, "SNAC %02x/%02x #%d flags %04x id %u body %d bytes", family_,
                  subtype_, catalogueIndex(), flags_, requestId_, body()->length());
    std::string text = head;
    if (entry && catalogueIndex() != 0) {
        text += " ";
        text += entry->className;
    }
    return text;
}

t_ptr<SNAC> RefineSNAC(t_ptr<SNAC> snac, const charvector& body) {
    for (int step = 0; snac && step < kMaxRefineSteps; ++step) {
        t_ptr<SNAC> refined = snac->refine(body);
        if (!refined) {
            break;
        }
        snac = std::move(refined);
    }
    return snac;
}

t_ptr<SNAC> ReadSNAC(const charvector& payload) {
    return ReadSNAC(payload, nullptr);
}

t_ptr<SNAC> ReadSNAC(const charvector& payload, void* bodyRoom) {
    SpanReader reader(payload);
    SpanReader header(reader.bytes(kSnacHeaderSize));  // one check for the fixed fields
    const uint16_t family = header.u16();
    const uint16_t subtype = header.u16();
    const uint16_t flags = header.u16();
    const uint32_t requestId = header.u32();
    if (flags & kSnacFlagSkippedBlock) {
        reader.skip(reader.u16());
    }
    if (reader.truncated()) {
        return nullptr;
    }
    const auto bodyStart = static_cast<int32_t>(reader.position());
    t_ptr<charvector> body =
        bodyRoom ? charvector::viewOf(bodyRoom, payload, bodyStart, payload.length() - bodyStart)
                 : reader.copy(reader.remaining());

    t_ptr<SNAC> result = MakeReceived(family, subtype, *body);
    result->flags_ = flags;
    result->requestId_ = requestId;
    result->body_ = std::move(body);
    return result;
}

bool operator==(const SNAC& a, const SNAC& b) {
    const auto ab = BytesOf(*a.body());
    const auto bb = BytesOf(*b.body());
    return a.catalogueIndex() == b.catalogueIndex() && a.family() == b.family() &&
           a.subtype() == b.subtype() && a.flags() == b.flags() && a.requestId() == b.requestId() &&
           std::equal(ab.begin(), ab.end(), bb.begin(), bb.end());
}

std::ostream& operator<<(std::ostream& out, const SNAC& snac) {
    return out << snac.describe() << " [" << HexBytes(BytesOf(*snac.body())) << "]";
}

}  // namespace vastren
