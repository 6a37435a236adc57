// Shared pieces of the session tests: a temporary program directory with an account,
// a fake engine that also holds a contact list, builders for received frames and
// readers for the frames a handler posted.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/temp_home.h"
#include "config/config.h"
#include "config/program_directory.h"
#include "contacts/contact_list.h"
#include "fake_engine.h"
#include "protocol/flap.h"
#include "protocol/snac.h"
#include "protocol/writer.h"

namespace vastren::testing {

// A frame as the receiving connection cuts it out.
inline t_ptr<FLAP> Received(uint8_t channel, const Bytes& payload) {
    return make_t<FLAP>(channel, 0, Buffer(payload));
}
inline t_ptr<FLAP> Hello() {
    return Received(kChannelLogin, Hex("00 00 00 01"));
}
inline Bytes SnacBytes(uint16_t family, uint16_t subtype, uint16_t flags, const Bytes& body,
                       uint32_t requestId = 0) {
    return Concat({Be16(family), Be16(subtype), Be16(flags), Be32(requestId), body});
}
inline t_ptr<FLAP> SnacFrame(uint16_t family, uint16_t subtype, const Bytes& body = {},
                             uint16_t flags = 0) {
    return Received(kChannelSnac, SnacBytes(family, subtype, flags, body));
}

// One server-stored item in its wire form.
inline Bytes SsiItem(const std::string& name, uint16_t groupId, uint16_t itemId, uint16_t type,
                     const Bytes& tlvs = {}) {
    return Concat({Be16(static_cast<uint16_t>(name.size())), Ascii(name), Be16(groupId),
                   Be16(itemId), Be16(type), Be16(static_cast<uint16_t>(tlvs.size())), tlvs});
}
// A 13/06 part carrying the items.
inline t_ptr<FLAP> SsiReply(const std::vector<Bytes>& items, uint16_t flags) {
    Bytes body = Concat({{0x00}, Be16(static_cast<uint16_t>(items.size()))});
    for (const Bytes& item : items) {
        body.insert(body.end(), item.begin(), item.end());
    }
    body = Concat({body, Be32(0)});
    return SnacFrame(0x13, 0x06, body, flags);
}
// 01/0F for the UIN with the status TLV.
inline t_ptr<FLAP> SelfInfo(const std::string& uin = "123", uint16_t status = 0) {
    const Bytes tlv = Tlv(0x0006, Concat({Be16(0), Be16(status)}));
    return SnacFrame(
        0x01, 0x0F,
        Concat({{static_cast<uint8_t>(uin.size())}, Ascii(uin), Be16(0), Be16(1), tlv}));
}

inline Bytes Encoded(const FLAP& frame) {
    const t_ptr<charvector> bytes = frame.encode();
    return {bytes->bytes(), bytes->bytes() + bytes->length()};
}
// The frame's bytes after the six-byte header.
inline Bytes Payload(const FLAP& frame) {
    const Bytes all = Encoded(frame);
    return all.size() < kFlapHeaderSize ? Bytes() : Bytes(all.begin() + kFlapHeaderSize, all.end());
}

struct SentSnac {
    uint16_t family;
    uint16_t subtype;
    uint32_t requestId;
    Bytes body;
    friend bool operator==(const SentSnac&, const SentSnac&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const SentSnac& s) {
    out << std::hex << s.family << "/" << s.subtype << " id " << s.requestId << " body "
        << HexBytes(s.body);
    return out << std::dec;
}

inline SentSnac Sent(const SNAC& snac) {
    const t_ptr<charvector>& body = snac.body();
    Bytes bytes = body ? Bytes(body->bytes(), body->bytes() + body->length()) : Bytes();
    return {snac.family(), snac.subtype(), snac.requestId(), std::move(bytes)};
}

// A fake engine that can also hold the current contact list.
class SessionFakeEngine : public FakeEngine {
public:
    t_ptr<ContactList> contactList;
    int recreateCalls = 0;

    t_ptr<IAccountList> GetContactList() override { return contactList; }
    void RecreateContactList() override { ++recreateCalls; }

    template <typename T>
    std::vector<const T*> PostedOf() const {
        std::vector<const T*> out;
        for (const auto& e : posted) {
            if (e->template Is<T>()) {
                out.push_back(&e->template As<T>());
            }
        }
        return out;
    }
    // The frames posted for a connection, in order.
    std::vector<t_ptr<FLAP>> OutputFrames(int32_t type) const {
        std::vector<t_ptr<FLAP>> out;
        for (const auto& e : posted) {
            if (e->type() == type) {
                out.push_back(e->As<EventOutputFLAP>().frame());
            }
        }
        return out;
    }
    // The SNACs of the channel-2 frames posted for the BOS connection.
    std::vector<SentSnac> SentBOSSnacs() const {
        std::vector<SentSnac> out;
        for (const auto& frame : OutputFrames(EventOutputFLAPBOS::kType)) {
            if (frame->channel() == kChannelSnac && frame->items() && !frame->items()->empty()) {
                out.push_back(Sent(static_cast<const SNAC&>(*frame->items()->front())));
            }
        }
        return out;
    }
    bool InChain(const SequenceHandler* handler) const {
        return std::find(handlers.begin(), handlers.end(), handler) != handlers.end();
    }
    int CountInChain(const SequenceHandler* handler) const {
        return static_cast<int>(std::count(handlers.begin(), handlers.end(), handler));
    }
};

// A program directory and key folders of its own, with a configured account.
class SessionHome {
public:
    SessionHome() = default;
    SessionHome(const SessionHome&) = delete;
    SessionHome& operator=(const SessionHome&) = delete;

    std::string directory() const { return ProgramDirectory(); }

    void SetAccount(const std::u16string& uin, const std::u16string& password,
                    const std::function<void(Config&)>& more = {}) {
        const auto config = make_t<Config>();
        config->load();
        config->setUIN(make_s<std::u16string>(uin));
        config->setPassword(make_s<std::u16string>(password));
        if (more) {
            more(*config);
        }
        config->save();
    }

private:
    TempHome home_{"vastren-session", "1252"};
};

}  // namespace vastren::testing
