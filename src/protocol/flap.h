// FLAP frames: the unit on the TCP stream. Frames the client sends, frames cut out of a
// receive buffer, encoding, and finding the SNAC or TLV a handler waits for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "protocol/snac.h"
#include "protocol/tlv.h"

namespace vastren {

constexpr uint8_t kFlapMarker = 0x2A;
constexpr size_t kFlapHeaderSize = 6;
constexpr uint8_t kChannelLogin = 1;
constexpr uint8_t kChannelSnac = 2;
constexpr uint8_t kChannelSignOff = 4;
constexpr uint16_t kCookieTlvType = 0x0006;

// The items of a frame in wire order. Nearly every frame carries one item, which is kept in
// place; only a frame with more puts them into an array of their own.
class ItemVector {
public:
    ItemVector() = default;
    ItemVector(ItemVector&& other) noexcept
        : one_(std::move(other.one_)),
          more_(std::move(other.more_)),
          size_(std::exchange(other.size_, 0)) {}
    ItemVector& operator=(ItemVector&&) = delete;

    const t_ptr<ITEM>* begin() const { return size_ > 1 ? more_.data() : &one_; }
    const t_ptr<ITEM>* end() const { return begin() + size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const t_ptr<ITEM>& front() const { return *begin(); }

    // item must not be null.
    void push_back(t_ptr<ITEM>&& item) {
        if (size_ == 0) {
            one_ = std::move(item);
        } else {
            pushMore(std::move(item));
        }
        ++size_;
    }

private:
    void pushMore(t_ptr<ITEM>&& item);

    t_ptr<ITEM> one_;
    std::vector<t_ptr<ITEM>, BlockAllocator<t_ptr<ITEM>>> more_;  // empty while one will do
    size_t size_ = 0;
};

// Serials for the frames one reader cuts from its stream, taken from the process-wide
// counter a few at a time, so that a busy stream does not take the shared counter for
// every frame. They stay unique, and rise frame by frame for that reader.
class FrameSerials {
public:
    explicit FrameSerials(uint32_t reserve = 64) : reserve_(reserve > 0 ? reserve : 1) {}
    uint32_t next();

private:
    uint32_t reserve_;
    uint32_t next_ = 0;
    uint32_t left_ = 0;
};

class FLAP : public BasePtr {
public:
    // A frame to send: a fresh serial, the channel, everything else empty.
    explicit FLAP(uint8_t channel);
    // A received frame: the payload is kept and read into items by channel.
    FLAP(uint8_t channel, uint16_t sequence, t_ptr<charvector> payload);
    ~FLAP() override = default;

    // A frame cut from a stream lives in the block of its own payload and frees nothing of
    // its own; it holds the payload until it goes.
    static void operator delete(FLAP* frame, std::destroying_delete_t, size_t size);
    // The pair a new-expression uses; its delete serves only a constructor that throws.
    static void* operator new(size_t size) { return AllocateBlock(size); }
    static void operator delete(void* block, size_t size) noexcept { FreeBlock(block, size); }

    // The whole frame, header included, in one buffer of exactly its size. Each item's
    // own encoding is zeroed once it has been copied in.
    virtual t_ptr<charvector> encode() const;
    // Diagnostics only: "FLAP on channel 2 0x1/0x3" and the like.
    virtual std::string describe() const;

    uint32_t serial() const { return serial_; }
    uint8_t channel() const { return channel_; }
    uint16_t sequence() const { return sequence_; }
    // Written by the sending connection just before it encodes the frame.
    void setSequence(uint16_t sequence) { sequence_ = sequence; }
    const t_ptr<charvector>& headData() const { return headData_; }
    const t_ptr<charvector>& receivedPayload() const { return receivedPayload_; }
    // The SNAC or TLVs in wire order; null when the frame carries none. They live as long
    // as the frame.
    const ItemVector* items() const { return items_.empty() ? nullptr : &items_; }

protected:
    void setHeadData(t_ptr<charvector> head) { headData_ = std::move(head); }
    void addItem(t_ptr<ITEM> item) {
        if (item) {
            items_.push_back(std::move(item));
        }
    }

private:
    friend t_ptr<FLAP> ExtractFLAP(std::span<const uint8_t> buffer, size_t& position,
                                   FrameSerials& serials);
    struct InPayloadBlock {};
    // A received frame made in the room of its payload's block; its items are read next.
    FLAP(InPayloadBlock, uint8_t channel, uint16_t sequence, t_ptr<charvector>&& payload,
         uint32_t serial)
        : serial_(serial),
          channel_(channel),
          inPayloadBlock_(true),
          sequence_(sequence),
          receivedPayload_(std::move(payload)) {}

    // bodyRoom: room of the payload's block for the SNAC body's view of it, or null.
    void readItems(void* bodyRoom) {
        if (channel_ != kChannelSnac) {
            readLoginItems();
        } else if (t_ptr<SNAC> snac = ReadSNAC(*receivedPayload_, bodyRoom)) {
            items_.push_back(std::move(snac));
            if (bodyRoom) {
                // The body, made in bodyRoom, holds the payload for as long as the frame holds
                // the SNAC, so the frame's own count is given up; the payload is not shared yet.
                AdjustUnsharedCount(*receivedPayload_, -1);
                payloadHeldByBody_ = true;
            }
        }
    }
    void readLoginItems();

    uint32_t serial_;
    uint8_t channel_;
    bool inPayloadBlock_ = false;
    // receivedPayload_ counts nothing: the SNAC's body, a view of the payload, holds it.
    bool payloadHeldByBody_ = false;
    uint16_t sequence_ = 0;
    t_ptr<charvector> headData_;
    t_ptr<charvector> receivedPayload_;
    ItemVector items_;
};

// Channel 2 carrying one SNAC.
class FLAP_GENERAL : public FLAP {
public:
    explicit FLAP_GENERAL(t_ptr<SNAC> snac);
};

// Channel 1: protocol version 1, then the login identification TLVs in order.
class FLAP_CLI_IDENT : public FLAP {
public:
    explicit FLAP_CLI_IDENT(const TLVVector& tlvs);
    explicit FLAP_CLI_IDENT(const TLVList& tlvs);
};

// Channel 1: protocol version 1 and the cookie (shared, not copied) as TLV 0x0006.
class FLAP_CLI_COOKIE : public FLAP {
public:
    explicit FLAP_CLI_COOKIE(t_ptr<charvector> cookie);
};

// Channel 1 with an empty payload.
class FLAP_CLI_EMPTY_LOGIN_ACK : public FLAP {
public:
    FLAP_CLI_EMPTY_LOGIN_ACK() : FLAP(kChannelLogin) {}
};

// Cuts one whole frame out of a receive buffer at position and moves position past it.
// Nothing (position unchanged) when the frame is incomplete or no 0x2A is there. The
// payload is copied once: the SNAC body is a view of it. A reader of a stream passes its
// own serials.
t_ptr<FLAP> ExtractFLAP(std::span<const uint8_t> buffer, size_t& position, FrameSerials& serials);
t_ptr<FLAP> ExtractFLAP(std::span<const uint8_t> buffer, size_t& position);
t_ptr<FLAP> ExtractFLAP(const charvector& buffer, int32_t& position);

// First match in wire order, or nothing.
t_ptr<SNAC> FindSNAC(const FLAP& frame, int32_t catalogueIndex);
t_ptr<TLV> FindTLV(const FLAP& frame, uint16_t type);

// The first item of the kind and catalogue index, whatever its class, or null. Inline:
// handlers ask it of every frame that arrives, and most frames hold one item.
inline const ITEM* FindItem(const FLAP& frame, int32_t itemKind, int32_t catalogueIndex) {
    if (const ItemVector* const items = frame.items()) {
        for (const t_ptr<ITEM>& item : *items) {
            if (item && item->itemKind() == itemKind && item->catalogueIndex() == catalogueIndex) {
                return item.get();
            }
        }
    }
    return nullptr;
}

namespace detail {

// Whether type is Class's own, counted only where a Class is a T.
template <typename T, typename Class>
bool IsExactlyAT(const std::type_info& type) {
    if constexpr (std::is_base_of_v<T, Class>) {
        return &type == &typeid(Class);
    } else {
        return false;
    }
}

template <typename T, typename... Refined>
bool IsExactlyOneOf(const std::type_info& type, const std::tuple<Refined...>*) {
    return &type == &typeid(T) || (IsExactlyAT<T, Refined>(type) || ...);
}

// Whether the item's own class is T or one of the classes refine makes of it, which the
// index's class lists as Refined (a std::tuple of them; subclasses inherit the list, so only
// the listed classes that are a T count). Told by the address of the type's information
// alone: without the search of the class tree a cast makes, and without comparing names.
// False says nothing; the caller then casts.
template <typename T>
bool IsKnownClassOf(const ITEM& item) {
    const std::type_info& type = typeid(item);
    if constexpr (requires { typename T::Refined; }) {
        return IsExactlyOneOf<T>(type, static_cast<const typename T::Refined*>(nullptr));
    } else {
        return &type == &typeid(T);
    }
}

}  // namespace detail

// The SNAC of T's catalogue index, as T (null when absent or of another class), lent for as
// long as the caller holds the frame: for a handler that only reads it while it handles the
// frame, without counting it.
template <typename T>
const T* PeekSNACAs(const FLAP& frame) {
    // Handlers look for a SNAC in every frame that arrives: the classes the index is known
    // to make are recognised at once, anything else is cast once, straight from the item.
    const ITEM* const item = FindItem(frame, kItemKindSnac, T::kIndex);
    if (!item) {
        return nullptr;
    }
    if (detail::IsKnownClassOf<T>(*item)) {
        return static_cast<const T*>(item);
    }
    return dynamic_cast<const T*>(item);
}

// The same, counted, for a caller that keeps the SNAC beyond the frame.
template <typename T>
t_ptr<T> FindSNACAs(const FLAP& frame) {
    return t_ptr<T>(const_cast<T*>(PeekSNACAs<T>(frame)));
}

std::ostream& operator<<(std::ostream& out, const FLAP& frame);

}  // namespace vastren
