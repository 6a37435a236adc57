/*
 * Turns bytes into FLAP frames and frames back into bytes. On the way in, ExtractFLAP checks the
 * marker and length, copies the payload once and has the frame read it into a SNAC or TLVs by
 * channel. On the way out, a constructor gathers head data and items, and encode() writes them
 * behind the header. Serials come from one shared atomic counter, singly or in reserved runs. The
 * Find functions then search a frame's items in wire order.
 */
#include "protocol/flap.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "protocol/writer.h"

namespace vastren {

namespace {

// Frames are built on several threads at once; the serial tells a handler which
// frame-sent event belongs to the frame it queued.
std::atomic<uint32_t> g_frameSerial{0};

uint32_t NextSerial() {
    // fetch_add returns the old value, so the first serial is 1. Relaxed order is enough because
    // only the number itself has to be unique.
    return g_frameSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

constexpr uint32_t kMaxFlapPayload = 0xFFFF;

t_ptr<charvector> ProtocolVersionHead() {
    auto head = make_t<charvector>(4);
    AppendUInt32BE(*head, 1);
    return head;
}

}  // namespace

uint32_t FrameSerials::next() {
    if (left_ == 0) {
        // With a reserve of 64 and the counter at 10, this reader hands out 11 to 74 and other
        // threads continue from 75. Serials still unused when the object goes are skipped.
        next_ = g_frameSerial.fetch_add(reserve_, std::memory_order_relaxed) + 1;
        left_ = reserve_;
    }
    --left_;
    return next_++;
}

FLAP::FLAP(uint8_t channel) : serial_(NextSerial()), channel_(channel) {}

FLAP::FLAP(uint8_t channel, uint16_t sequence, t_ptr<charvector> payload)
    : serial_(NextSerial()),
      channel_(channel),
      sequence_(sequence),
      receivedPayload_(payload ? std::move(payload) : make_t<charvector>()) {
    // Without body room the SNAC gets a copied body, so the frame keeps its own count on the
    // payload.
    readItems(nullptr);
}

void FLAP::operator delete(FLAP* frame, std::destroying_delete_t, size_t size) {
    if (!frame->payloadHeldByBody_) {
        DeleteRiderOrBlock(frame, frame->receivedPayload_, frame->inPayloadBlock_, size);
        return;
    }
    // The block goes with the payload, which goes with the SNAC's body: the SNAC is let go of
    // only once the frame is gone. A frame in the block is never of a subclass.
    const ItemVector items = std::move(frame->items_);
    // readItems already gave up the frame's count, so the pointer is dropped without a release;
    // otherwise the destructor would give back a count the frame does not own.
    static_cast<void>(frame->receivedPayload_.detach());
    frame->FLAP::~FLAP();
}

// Runs for every channel but 2. The hello test looks only at the length and the first two bytes,
// and headData_ then shares the payload instead of copying it.
void FLAP::readLoginItems() {
    const charvector& payload = *receivedPayload_;
    const uint8_t* bytes = payload.bytes();
    if (payload.length() == 4 && bytes[0] == 0 && bytes[1] == 0) {
        // The 00 00 00 01 hello that opens a connection.
        headData_ = receivedPayload_;
        return;
    }
    SpanReader reader(payload);
    for (t_ptr<TLV>& tlv : ReadTLVChain(reader)) {
        addItem(std::move(tlv));
    }
}

// The second push moves one_ over first, giving more_ = [first, second], because begin() switches
// to more_ once push_back has raised size_ above 1.
void ItemVector::pushMore(t_ptr<ITEM>&& item) {
    if (more_.empty()) {
        more_.reserve(4);
        more_.push_back(std::move(one_));
    }
    more_.push_back(std::move(item));
}

// Items are encoded before anything is written, since the header needs their total. A 10-byte SNAC
// on channel 2 with sequence 5 gives 2A 02 00 05 00 0A and then the 10 bytes, 16 in all.
t_ptr<charvector> FLAP::encode() const {
    std::vector<t_ptr<charvector>> encodings;
    uint64_t total = headData_ ? static_cast<uint64_t>(headData_->length()) : 0;
    for (const t_ptr<ITEM>& item : items_) {
        if (item) {
            encodings.push_back(item->encode());
            total += static_cast<uint64_t>(encodings.back()->length());
        }
    }
    // The length field holds 16 bits; a longer payload is cut so that the length and
    // the bytes that follow agree and the peer's stream stays in step.
    const auto n = static_cast<int32_t>(std::min<uint64_t>(total, kMaxFlapPayload));
    auto out = make_t<charvector>(n + static_cast<int32_t>(kFlapHeaderSize));
    out->appendByte(kFlapMarker);
    out->appendByte(channel_);
    AppendUInt16BE(*out, sequence_);
    AppendUInt16BE(*out, static_cast<uint16_t>(n));
    const int32_t end = n + static_cast<int32_t>(kFlapHeaderSize);
    auto copyIn = [&](const charvector& part) {
        // The room left shrinks to 0 once the frame is full, so later parts add nothing.
        out->append(part.data(), std::min(part.length(), end - out->length()));
    };
    if (headData_) {
        copyIn(*headData_);
    }
    for (const t_ptr<charvector>& encoding : encodings) {
        copyIn(*encoding);
        // Only these temporary buffers are wiped; headData_ belongs to the frame and is needed
        // again if it is encoded twice.
        encoding->zero();
    }
    return out;
}

std::string FLAP::describe() const {
    std::string text = "FLAP on channel " + std::to_string(channel_);
    if (channel_ != kChannelSnac) {
        return text;
    }
    const SNAC* snac = nullptr;
    if (!items_.empty()) {
        snac = dynamic_cast<const SNAC*>(items_.front().get());
    }
    if (!snac) {
        return text + " no snac";
    }
    char pair[32];
    std::snprintf(pair, sizeof pair, " 0x%x/0x%x", snac->family(), snac->subtype());
    return text + pair;
}

FLAP_GENERAL::FLAP_GENERAL(t_ptr<SNAC> snac) : FLAP(kChannelSnac) {
    addItem(std::move(snac));
}

// The TLVs are shared with the caller's list, and null ones are dropped by addItem. Head data
// precedes the items on the wire whatever the order of these calls.
FLAP_CLI_IDENT::FLAP_CLI_IDENT(const TLVVector& tlvs) : FLAP(kChannelLogin) {
    setHeadData(ProtocolVersionHead());
    for (const t_ptr<TLV>& tlv : tlvs) {
        addItem(tlv);
    }
}

FLAP_CLI_IDENT::FLAP_CLI_IDENT(const TLVList& tlvs) : FLAP(kChannelLogin) {
    setHeadData(ProtocolVersionHead());
    for (const t_ptr<TLV>& tlv : tlvs) {
        addItem(tlv);
    }
}

FLAP_CLI_COOKIE::FLAP_CLI_COOKIE(t_ptr<charvector> cookie) : FLAP(kChannelLogin) {
    setHeadData(ProtocolVersionHead());
    addItem(MakeTLV(kCookieTlvType, std::move(cookie)));
}

t_ptr<FLAP> ExtractFLAP(std::span<const uint8_t> buffer, size_t& position, FrameSerials& serials) {
    if (position > buffer.size()) {
        return nullptr;
    }
    SpanReader reader(buffer, position);
    SpanReader header(reader.bytes(kFlapHeaderSize));  // one check for the fixed fields
    // With fewer than six bytes left the header span is empty and u8() yields 0, so a short header
    // is turned away here just like a wrong marker.
    if (header.u8() != kFlapMarker) {
        return nullptr;
    }
    const uint8_t channel = header.u8();
    const uint16_t sequence = header.u16();
    const uint16_t length = header.u16();
    const std::span<const uint8_t> bytes = reader.bytes(length);
    if (reader.truncated()) {
        return nullptr;
    }
    position = reader.position();
    // One block for the payload, the frame and the SNAC body's view of the payload.
    static_assert(alignof(FLAP) <= alignof(void*) && sizeof(FLAP) % alignof(void*) == 0);
    void* room = nullptr;
    t_ptr<charvector> payload =
        charvector::copyOf(bytes.data(), length, sizeof(FLAP) + sizeof(charvector), &room);
    // Drawn only once the frame is known to be whole, so retries on an incomplete buffer use up no
    // serials.
    const uint32_t serial = serials.next();
    if (!room) {
        return make_t<FLAP>(channel, sequence, std::move(payload));
    }
    t_ptr<FLAP> frame = HoldNew(
        ::new (room) FLAP(FLAP::InPayloadBlock{}, channel, sequence, std::move(payload), serial));
    // The body's view goes right behind the frame in the room; the size assertion above keeps that
    // address aligned.
    frame->readItems(static_cast<char*>(room) + sizeof(FLAP));
    return frame;
}

t_ptr<FLAP> ExtractFLAP(std::span<const uint8_t> buffer, size_t& position) {
    FrameSerials serials(1);
    return ExtractFLAP(buffer, position, serials);
}

// position is written back only on success, and the new value fits because it cannot exceed the
// buffer's int32_t length.
t_ptr<FLAP> ExtractFLAP(const charvector& buffer, int32_t& position) {
    if (position < 0) {
        return nullptr;
    }
    size_t at = static_cast<size_t>(position);
    t_ptr<FLAP> frame = ExtractFLAP(BytesOf(buffer), at);
    if (frame) {
        position = static_cast<int32_t>(at);
    }
    return frame;
}

t_ptr<SNAC> FindSNAC(const FLAP& frame, int32_t catalogueIndex) {
    if (!frame.items()) {
        return nullptr;
    }
    for (const t_ptr<ITEM>& item : *frame.items()) {
        // The kind is compared as well because every TLV has catalogue index 1, which could equal
        // a SNAC's number.
        if (item && item->itemKind() == kItemKindSnac && item->catalogueIndex() == catalogueIndex) {
            if (t_ptr<SNAC> snac = t_ptr_cast<SNAC>(item)) {
                return snac;
            }
        }
    }
    return nullptr;
}

t_ptr<TLV> FindTLV(const FLAP& frame, uint16_t type) {
    if (!frame.items()) {
        return nullptr;
    }
    for (const t_ptr<ITEM>& item : *frame.items()) {
        if (item && item->itemKind() == kItemKindTlv) {
            t_ptr<TLV> tlv = t_ptr_cast<TLV>(item);
            if (tlv && tlv->type() == type) {
                return tlv;
            }
        }
    }
    return nullptr;
}

std::ostream& operator<<(std::ostream& out, const FLAP& frame) {
    return out << frame.describe() << " seq " << frame.sequence();
}

}  // namespace vastren
