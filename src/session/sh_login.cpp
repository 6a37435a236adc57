/*
 * Takes one login attempt from the login server's hello to the end of negotiation on the BOS
 * connection. The hello is answered with the UIN and password, or with a key request and later a
 * hash. The reply yields the BOS address and cookie, which wait in members until the login
 * connection gives way to the BOS one. There the cookie answers a second hello, and the family and
 * rate exchange ends with SHStartup taking this handler's place. The progress flags are not reset
 * here, so each attempt needs a new handler.
 */
#include "session/sh_login.h"

#include <algorithm>
#include <limits>

#include "config/config.h"
#include "engine/events.h"
#include "protocol/family01.h"
#include "protocol/family17.h"
#include "protocol/flap.h"
#include "protocol/tlv.h"
#include "session/sh_startup.h"

namespace vastren {

namespace {

constexpr uint16_t kTlvBOSAddress = 0x0005;
constexpr uint16_t kTlvBOSCookie = 0x0006;
constexpr uint16_t kTlvErrorCode = 0x0008;

// The code is two big-endian bytes: 00 18 gives 0x0018. A missing or odd-sized value gives 0,
// which LoginRefusalText answers with its general text.
uint16_t RefusalCode(const t_ptr<TLV>& code) {
    if (!code || code->valueBytes().size() != 2) {
        return 0;
    }
    return static_cast<uint16_t>((code->valueBytes()[0] << 8) | code->valueBytes()[1]);
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Base-10 strtol with the range of the device's 32-bit long: saturates instead of
// wrapping, 0 when no digit comes.
int32_t ReadLong(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // One above the largest int32_t, so that the magnitude of the smallest one, 2147483648, still
    // fits while the sign is pending.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Clamping at each digit keeps value * 10 far inside 64 bits however long the text is.
        // "99999999999" stops at 2147483648 and is returned as 2147483647, or as -2147483648 after
        // a minus sign.
        value = std::min(value * 10 + (text[i] - '0'), kLimit);
    }
    if (negative) {
        return static_cast<int32_t>(-value);
    }
    return static_cast<int32_t>(std::min(value, kLimit - 1));
}

// A received channel-1 frame that is only the 00 00 00 01 hello.
bool IsHello(const FLAP& frame) {
    const t_ptr<charvector>& payload = frame.receivedPayload();
    if (frame.channel() != kChannelLogin || !frame.headData() || !payload ||
        payload->length() != 4) {
        return false;
    }
    const uint8_t* b = payload->bytes();
    return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1;
}

// The TLV value as text, cut at its first zero byte.
std::string NarrowText(const TLV& tlv) {
    const auto bytes = tlv.valueBytes();
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return {bytes.begin(), end};
}

std::u16string OrEmpty(const s_ptr<std::u16string>& text) {
    return text ? *text : std::u16string();
}

}  // namespace

BOSAddress SplitBOSAddress(const std::string& text) {
    // The last colon separates the port, so "a:b:5190" gives host "a:b" and port 5190.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return {text, ReadLong(text)};
    }
    return {text.substr(0, colon), ReadLong(text.substr(colon + 1))};
}

// Both ways of logging in send this list, so a change here alters the ident frame and the MD5
// login alike.
TLVVector ClientTlvs() {
    return {
        MakeTextTLV(0x0003, u"ICQ Inc. - Product of ICQ (TM).2003b.5.56.1.3916.85"),
        MakeTLV16(0x0016, 266),
        MakeTLV16(0x0017, 5),
        MakeTLV16(0x0018, 37),
        MakeTLV16(0x0019, 1),
        MakeTLV16(0x001A, 3728),
        MakeTLV32(0x0014, 85),
        MakeTextTLV(0x000F, u"en"),
        MakeTextTLV(0x000E, u"us"),
    };
}

t_ptr<FLAP> MakeIdentFrame(const std::u16string& uin, const std::u16string& password) {
    TLVVector tlvs = {MakeTextTLV(0x0001, uin), MakePasswordTLV(password)};
    const TLVVector client = ClientTlvs();
    tlvs.insert(tlvs.end(), client.begin(), client.end());
    return make_t<FLAP_CLI_IDENT>(tlvs);
}

void SHLogin::Handle(t_ptr<Event> event) {
    switch (event->type()) {
        case EventInputFLAPLogin::kType:
            if (const auto& frame = event->As<EventInputFLAP>().frame()) {
                OnLoginFrame(*frame);
            }
            break;
        case EventFLAPSentLogin::kType:
            // Other login frames report their sending too; only the serial of the acknowledgement
            // starts the hand-over, and until a reply has come there is none to match.
            if (ackSerial_ && event->As<EventFLAPSent>().serial() == *ackSerial_) {
                HandOver();
            }
            break;
        case EventInputFLAPBOS::kType:
            if (const auto& frame = event->As<EventInputFLAP>().frame()) {
                OnBOSFrame(*frame);
            }
            break;
        case EventDisconnectedLogin::kType:
            if (event->As<EventDisconnected>().wasClosedLocally() || handedOver_) {
                break;  // our own close after the hand-over
            }
            // Servers close the login connection right after their reply, often before
            // the acknowledgement is written; the reply alone is enough to move on.
            if (bosCookie_) {
                HandOver();
            } else {
                Leave();
            }
            break;
        case EventNetworkDisconnected::kType:
        case EventDisconnectedBOS::kType:
        case EventLoginConnectionFailed::kType:
        case EventBOSConnectionFailed::kType:
            // The attempt is over. The connector adopts a new SHLogin for its next try, so this
            // one must not stay in the chain.
            Leave();
            break;
        default:
            break;
    }
}

void SHLogin::OnLoginFrame(const FLAP& frame) {
    if (IsHello(frame)) {
        const t_ptr<Config> config = make_t<Config>();
        if (config->passwordUnreadable()) {
            Refuse();  // never an empty password in place of one that could not be read
            return;
        }
        if (config->loginMD5) {
            // The version alone, then the key request; the password never travels.
            engine()->Post(make_t<EventOutputFLAPLogin>(make_t<FLAP_CLI_IDENT>(TLVVector{})));
            SendLogin(make_t<SNAC_17_06_CLI_AUTH_KEY_REQUEST>(OrEmpty(config->getUIN())));
        } else {
            engine()->Post(make_t<EventOutputFLAPLogin>(
                MakeIdentFrame(OrEmpty(config->getUIN()), OrEmpty(config->getPassword()))));
        }
    } else if (frame.channel() == kChannelSignOff) {
        // The plain login gets its reply on the sign-off channel; the MD5 login gets its key and
        // its reply as SNACs.
        OnLoginReply(frame);
    } else if (frame.channel() == kChannelSnac) {
        OnChallengeFrame(frame);
    }
}

void SHLogin::OnChallengeFrame(const FLAP& frame) {
    if (const auto* key = PeekSNACAs<SNAC_17_07_SRV_AUTH_KEY_RESPONSE>(frame)) {
        const t_ptr<Config> config = make_t<Config>();
        config->load();
        if (!config->loginMD5 || sentHash_) {
            return;  // a key nobody asked for, or a second one
        }
        // Marked before sending, so one handler answers at most one key.
        sentHash_ = true;
        const std::u16string uin = OrEmpty(config->getUIN());
        Md5Digest hash = Md5LoginHash(key->key(), OrEmpty(config->getPassword()));
        SendLogin(make_t<SNAC_17_02_CLI_MD5_LOGIN>(uin, hash, ClientTlvs()));
        hash.fill(0);
    } else if (const auto* reply = PeekSNACAs<SNAC_17_03_SRV_LOGIN_REPLY>(frame)) {
        OnLoginReply(reply->tlvs());
    }
}

void SHLogin::SendLogin(t_ptr<SNAC> snac) {
    engine()->Post(make_t<EventOutputFLAPLogin>(make_t<FLAP_GENERAL>(std::move(snac))));
}

void SHLogin::OnLoginReply(const FLAP& frame) {
    OnLoginReply(FindTLV(frame, kTlvBOSAddress), FindTLV(frame, kTlvBOSCookie),
                 FindTLV(frame, kTlvErrorCode));
}

void SHLogin::OnLoginReply(const TLVVector& tlvs) {
    OnLoginReply(FindTLV(tlvs, kTlvBOSAddress), FindTLV(tlvs, kTlvBOSCookie),
                 FindTLV(tlvs, kTlvErrorCode));
}

// Both forms of the reply end here. Without both an address and a cookie it counts as a refusal,
// whether or not an error code came with it.
void SHLogin::OnLoginReply(const t_ptr<TLV>& address, const t_ptr<TLV>& cookie,
                           const t_ptr<TLV>& errorCode) {
    if (!address || !cookie) {
        Refuse(RefusalCode(errorCode));
        return;
    }
    BOSAddress bos = SplitBOSAddress(NarrowText(*address));
    bosHost_ = std::move(bos.host);
    bosPort_ = bos.port;
    // A non-null bosCookie_ is also the sign that a good reply has arrived, so a TLV without a
    // value is stored as an empty vector, not as null.
    bosCookie_ = cookie->value() ? cookie->value() : make_t<charvector>();
    t_ptr<FLAP> ack = make_t<FLAP_CLI_EMPTY_LOGIN_ACK>();
    // Read before the frame is moved into the event; Handle compares it with the serial of each
    // sent frame.
    ackSerial_ = static_cast<int32_t>(ack->serial());
    engine()->Post(make_t<EventOutputFLAPLogin>(std::move(ack)));
}

// The desired status goes offline first, so the connector, which retries only while a status is
// wanted, does not repeat a login that was refused.
void SHLogin::Refuse(uint16_t code) {
    engine()->SetDesiredStatus(kStatusOffline);
    engine()->Post(make_t<EventDisconnect>());
    engine()->Post(make_t<EventAuthorizerConnectionRejected>(code));
}

// Reached when the acknowledgement has been sent or when the server closes first, whichever
// happens earlier; the flag makes the other one harmless. It is set before CloseLogin so that the
// report of that close is not taken for a lost login.
void SHLogin::HandOver() {
    if (handedOver_) {
        return;
    }
    handedOver_ = true;
    engine()->CloseLogin();
    if (!engine()->ConnectBOS(bosHost_, static_cast<uint16_t>(bosPort_))) {
        // No BOS connection will report anything; staying would leave a second login
        // handler in the chain once the connector tries again.
        Leave();
    }
}

void SHLogin::OnBOSFrame(const FLAP& frame) {
    if (IsHello(frame)) {
        if (bosCookie_) {
            engine()->Post(make_t<EventOutputFLAPBOS>(make_t<FLAP_CLI_COOKIE>(bosCookie_)));
        }
    } else if (frame.channel() == kChannelSnac) {
        OnNegotiation(frame);
    }
}

void SHLogin::SendBOS(t_ptr<SNAC> snac) {
    engine()->Post(make_t<EventOutputFLAPBOS>(make_t<FLAP_GENERAL>(std::move(snac))));
}

// The server's frames drive the steps: 01/03 is answered with 01/17, 01/18 with 01/06, and 01/07
// with 01/08. No state is kept between them, so a repeated frame gets its answer again.
void SHLogin::OnNegotiation(const FLAP& frame) {
    if (FindSNAC(frame, SNAC_01_03_SRV_FAMILIES::kIndex)) {
        SendBOS(make_t<SNAC_01_17_CLI_FAMILIES_VERSIONS>(FamilyTable()));
    } else if (FindSNAC(frame, SNAC_01_18_SRV_FAMILIES_VERSIONS::kIndex)) {
        SendBOS(make_t<SNAC_01_06_CLI_RATES_REQUEST>());
    } else if (const t_ptr<SNAC> rates = FindSNAC(frame, SNAC_01_07_SRV_RATE_LIMIT_INFO::kIndex)) {
        const charvector& body = *rates->body();
        // A body that is too short or starts with 00 00 lists no rate groups, and no
        // acknowledgement is sent; one starting with 00 05 is acknowledged.
        if (body.length() >= 2 && (body.bytes()[0] != 0 || body.bytes()[1] != 0)) {
            SendBOS(make_t<SNAC_01_08_CLI_RATES_ACK>(ReadRateGroupIds(body)));
        }
        // SHStartup joins the chain before the completion event is posted, so the event finds it
        // there.
        engine()->AdoptHandler(std::make_unique<SHStartup>(engine()));
        engine()->Post(make_t<EventProtocolNegotiationComplete>());
        Leave();
    }
}

// No caller touches a member after this returns, so nothing depends on the handler outliving its
// removal. Keep it the last step on every path.
void SHLogin::Leave() {
    engine()->RemoveHandler(this);
}

// Groups the codes by what the user can do about them; 0 and unlisted codes get the general text.
std::u16string LoginRefusalText(uint16_t code) {
    switch (code) {
        case 0x0004:
        case 0x0005:
            return u"Wrong password";
        case 0x0018:
        case 0x001D:
            return u"Too many logins: wait a few minutes, then try again";
        case 0x0001:
        case 0x0006:
        case 0x0007:
        case 0x0008:
            return u"Invalid UIN";
        case 0x0002:
        case 0x0014:
        case 0x0015:
        case 0x0016:
        case 0x0017:
            return u"Server busy: try again later";
        default:
            return u"ICQ connection refused";
    }
}

}  // namespace vastren
