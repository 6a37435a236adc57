// Family 0x04 (ICBM): the message the client sends, received messages on channels 1, 2
// and 4 with their acknowledgements, the server's delivery acknowledgement, typing
// notices and the message parameters. ICQMessage is what every received message becomes.
//  23 04/02 SNAC_04_02_CLI_SET_ICBM_PARAMS   out (own constructor)
//  24 04/04 SNAC_04_04_CLI_ICBM_PARAM_REQ    out
//  25 04/05 SNAC_04_05_SRV_ICBM_PARAMS       in (not read)
//  26 04/06 SNAC_04_06_CLI_SEND_ICBM_CH1     out (Create only)
//  27 04/07 SNAC_04_07_SRV_CLIENT_ICBM       in, refined to _CH1, _CH2, _CH4 by channel
//  28 04/0B SNAC_04_0B_CLI_ICBM_SEND_ACK     both; _CH1 and _CH2 built from a message
//  29 04/0C SNAC_04_0C_SRV_MSG_ACK           in
//  30 04/14 SNAC_04_14_TYPING_NOTIFICATION   both
// Received SNACs decode lazily and are read by one thread only (the engine's).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "foundation/refcount.h"
#include "platform/systemtime.h"
#include "protocol/catalogue.h"
#include "protocol/snac.h"
#include "protocol/tlv.h"

namespace vastren {

class FLAP;

// One received message, online or from the offline store.
class ICQMessage : public BasePtr {
public:
    std::u16string senderUin;
    // Offline messages only: the recipient must be the own UIN.
    bool checkRecipient = false;
    std::u16string recipientUin;
    bool hasStatus = false;
    uint16_t senderStatus = 0;
    // Local time: when it was read (online), or the server's send time (offline).
    SYSTEMTIME time;
    std::u16string text;
};

bool operator==(const ICQMessage& a, const ICQMessage& b);
std::ostream& operator<<(std::ostream& out, const ICQMessage& message);

using Capability = std::array<uint8_t, 16>;

inline constexpr Capability kCapabilityServerRelay = {
    0x09, 0x46, 0x13, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
inline constexpr Capability kCapabilityUtf8Messages = {
    0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

// The braced text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} as 16 bytes in text order;
// nothing for any other text.
std::optional<Capability> ParseBracedGuid(std::u16string_view text);

// A fresh cookie from four Rand() results: low half r1 + r2 * 65536, high half
// r3 + r4 * 65536.
uint64_t MakeMessageCookie();

constexpr uint16_t kChannelPlain = 1;
constexpr uint16_t kChannelAdvanced = 2;
constexpr uint16_t kChannelIcq = 4;

// The largest message SNAC the client announces in 04/02; nothing larger is built.
constexpr int32_t kMaxMessageSnacSize = 8000;

// The server's refusal of a message (04/01): request id of the 04/06 and the error
// code of its body; nothing when the frame carries none.
struct IcbmError {
    uint32_t requestId = 0;
    uint16_t code = 0;
};
std::optional<IcbmError> FindIcbmError(const FLAP& frame);
// The reason of an 04/01 error code, for the user.
std::u16string IcbmErrorText(uint16_t code);

constexpr uint16_t kTypingFinished = 0;
constexpr uint16_t kTypingTextTyped = 1;
constexpr uint16_t kTypingBegun = 2;

class SNAC_04_02_CLI_SET_ICBM_PARAMS : public SNAC {
public:
    static constexpr int32_t kIndex = 23;

    SNAC_04_02_CLI_SET_ICBM_PARAMS(uint16_t channel, uint32_t flags);
};

class SNAC_04_04_CLI_ICBM_PARAM_REQ : public SNAC {
public:
    static constexpr int32_t kIndex = 24;

    SNAC_04_04_CLI_ICBM_PARAM_REQ();
};

class SNAC_04_05_SRV_ICBM_PARAMS : public SNAC {
public:
    static constexpr int32_t kIndex = 25;

    SNAC_04_05_SRV_ICBM_PARAMS();
};

class SNAC_04_06_CLI_SEND_ICBM : public SNAC {
public:
    static constexpr int32_t kIndex = 26;

protected:
    SNAC_04_06_CLI_SEND_ICBM();
};

// A plain-text message. It keeps its values and builds the body when it is encoded,
// so the text's bytes exist only while the frame is written.
class SNAC_04_06_CLI_SEND_ICBM_CH1 : public SNAC_04_06_CLI_SEND_ICBM {
    // Only Create can make a Key, so every instance has passed the size check.
    struct Key {
        explicit Key() = default;
    };

public:
    // Nothing when the UIN is longer than 255 bytes or the SNAC would be larger than
    // kMaxMessageSnacSize: such a message cannot be sent whole.
    // requestId comes back in the server's 04/01 error when the message is refused.
    static t_ptr<SNAC_04_06_CLI_SEND_ICBM_CH1> Create(uint64_t cookie,
                                                      const std::u16string& recipientUin,
                                                      const std::u16string& text, bool unicode,
                                                      uint32_t requestId = 0);
    SNAC_04_06_CLI_SEND_ICBM_CH1(Key, uint64_t cookie, std::u16string recipientUin,
                                 std::u16string text, bool unicode);

    t_ptr<charvector> encode() const override;

    uint64_t cookie() const { return cookie_; }
    const std::u16string& recipientUin() const { return recipientUin_; }
    // The request id that ties the server's 04/01 refusal to a message with this cookie.
    static uint32_t RequestIdFor(uint64_t cookie) {
        return static_cast<uint32_t>(cookie & 0x7FFFFFFF) | 1;
    }
    bool unicode() const { return unicode_; }

private:
    t_ptr<charvector> buildBody() const;

    uint64_t cookie_;
    std::u16string recipientUin_;
    std::u16string text_;
    bool unicode_;
};

class SNAC_04_07_SRV_CLIENT_ICBM_CH1;
class SNAC_04_07_SRV_CLIENT_ICBM_CH2;
class SNAC_04_07_SRV_CLIENT_ICBM_CH4;
class SNAC_04_0B_CLI_ICBM_SEND_ACK;

// 04/07 as the catalogue creates it; refined into the class of its message channel.
class SNAC_04_07_SRV_CLIENT_ICBM : public SNAC {
public:
    static constexpr int32_t kIndex = 27;
    // What refine makes of it, so that finding one in a frame needs no cast.
    using Refined = std::tuple<SNAC_04_07_SRV_CLIENT_ICBM_CH1, SNAC_04_07_SRV_CLIENT_ICBM_CH2,
                               SNAC_04_07_SRV_CLIENT_ICBM_CH4>;

    SNAC_04_07_SRV_CLIENT_ICBM();

    t_ptr<SNAC> refine(const charvector& body) const override;
    // The message this SNAC carries, read once and kept as long as the SNAC; nothing on
    // unknown channels, for other capabilities or plugins, or when the header is cut.
    const t_ptr<ICQMessage>& readMessage() const {
        if (!read_) {
            readOnce();
        }
        return message_;
    }

    // Bytes 8 and 9 of the body; 0 when it is too short.
    uint16_t channel() const;

protected:
    // The part every channel shares: cookie, channel, sender and the TLVs.
    struct Header {
        bool complete = false;
        uint64_t cookie = 0;
        uint16_t channel = 0;
        std::span<const uint8_t> senderUin;  // as received, in the ANSI code page
        // The sender's fixed user-info TLVs, as many as announced, then the message's own,
        // in place in the body; both use some of the same types, so they are kept apart.
        std::span<const uint8_t> userInfo;
        std::span<const uint8_t> tlvs;
        // The value of the first user-info TLV 0x0006 (the sender's presence), if any.
        std::optional<std::span<const uint8_t>> status;
    };
    const Header& header() const;
    // A message with sender, status and reading time filled in; nothing when the
    // header is cut.
    t_ptr<ICQMessage> startMessage() const;
    // Reads the message from the body; readMessage calls it once and keeps the result.
    virtual t_ptr<ICQMessage> decodeMessage() const;
    // The acknowledgement of the message read; nothing on a channel that has none.
    virtual t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> acknowledgement() const;

private:
    void readOnce() const;

    friend t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> BuildAcknowledgement(
        const SNAC_04_07_SRV_CLIENT_ICBM& message);

    mutable std::optional<Header> header_;
    mutable bool read_ = false;
    mutable t_ptr<ICQMessage> message_;
};

class SNAC_04_07_SRV_CLIENT_ICBM_CH1 : public SNAC_04_07_SRV_CLIENT_ICBM {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
    t_ptr<ICQMessage> decodeMessage() const override;

    // What the acknowledgement echoes: the sender's feature list (fragment 5) and the
    // charset and subset of the text, as read by readMessage.
    uint64_t cookie() const { return header().cookie; }
    std::span<const uint8_t> senderUinBytes() const { return header().senderUin; }
    std::span<const uint8_t> features() const {
        readMessage();
        return features_;
    }
    uint16_t charset() const {
        readMessage();
        return charset_;
    }
    uint16_t subset() const {
        readMessage();
        return subset_;
    }

protected:
    t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> acknowledgement() const override;

private:
    mutable std::span<const uint8_t> features_;  // in the body
    mutable uint16_t charset_ = 0;
    mutable uint16_t subset_ = 0;
};

class SNAC_04_07_SRV_CLIENT_ICBM_CH2 : public SNAC_04_07_SRV_CLIENT_ICBM {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
    t_ptr<ICQMessage> decodeMessage() const override;

    uint64_t cookie() const { return header().cookie; }
    std::span<const uint8_t> senderUinBytes() const { return header().senderUin; }
    // The TLV 0x2711 value and where its fixed part and its text end; the value is
    // empty when the message holds no readable TLV 0x2711. Each reads the message first.
    std::span<const uint8_t> extension() const;
    size_t extensionPrefixEnd() const;
    size_t extensionTextEnd() const;

protected:
    t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> acknowledgement() const override;

private:
    mutable std::span<const uint8_t> extension_;
    mutable size_t prefixEnd_ = 0;
    mutable size_t textEnd_ = 0;
};

class SNAC_04_07_SRV_CLIENT_ICBM_CH4 : public SNAC_04_07_SRV_CLIENT_ICBM {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;

protected:
    t_ptr<ICQMessage> decodeMessage() const override;
};

class SNAC_04_0B_CLI_ICBM_SEND_ACK : public SNAC {
public:
    static constexpr int32_t kIndex = 28;

    SNAC_04_0B_CLI_ICBM_SEND_ACK();
};

class SNAC_04_0B_CLI_ICBM_SEND_ACK_CH1 : public SNAC_04_0B_CLI_ICBM_SEND_ACK {
public:
    explicit SNAC_04_0B_CLI_ICBM_SEND_ACK_CH1(const SNAC_04_07_SRV_CLIENT_ICBM_CH1& message);
};

class SNAC_04_0B_CLI_ICBM_SEND_ACK_CH2 : public SNAC_04_0B_CLI_ICBM_SEND_ACK {
public:
    explicit SNAC_04_0B_CLI_ICBM_SEND_ACK_CH2(const SNAC_04_07_SRV_CLIENT_ICBM_CH2& message);
};

// The acknowledgement of a received channel 1 or 2 message; nothing for channel 4 and
// for a SNAC that carries no message.
t_ptr<SNAC_04_0B_CLI_ICBM_SEND_ACK> BuildAcknowledgement(const SNAC_04_07_SRV_CLIENT_ICBM& message);

class SNAC_04_0C_SRV_MSG_ACK : public SNAC {
public:
    static constexpr int32_t kIndex = 29;

    SNAC_04_0C_SRV_MSG_ACK();

    // The first 8 body bytes, high half first; nothing when the body is shorter.
    std::optional<uint64_t> cookie() const;
};

class SNAC_04_14_TYPING_NOTIFICATION : public SNAC {
public:
    static constexpr int32_t kIndex = 30;

    SNAC_04_14_TYPING_NOTIFICATION();
    // The notice the client sends: zero cookie, channel 1. A UIN longer than 255 bytes
    // is cut there, so the length byte always matches.
    SNAC_04_14_TYPING_NOTIFICATION(const std::u16string& recipientUin, uint16_t state);

    // Decoded from the body on first use; empty and 0 when it is cut.
    const std::u16string& uin() const;
    uint16_t state() const;

private:
    void decode() const;

    mutable bool decoded_ = false;
    mutable std::u16string uin_;
    mutable uint16_t state_ = 0;
};

}  // namespace vastren
