// Takes an open login connection through identification (or the MD5 challenge), the move to the BOS
// server and the family and rate negotiation there, then hands over to SHStartup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/sequence_handler.h"
#include "foundation/charvector.h"
#include "protocol/tlv.h"

namespace vastren {

class FLAP;
class SNAC;

// The BOS address of a login reply: host before the last colon, port read after it
// like a base-10 strtol. Without a colon the whole text is the host and the port text.
struct BOSAddress {
    std::string host;
    int32_t port = 0;
};
BOSAddress SplitBOSAddress(const std::string& text);

// What the login server's error code (TLV 0x0008 of a refusal) means, for the user.
std::u16string LoginRefusalText(uint16_t code);

// The TLVs that name the client, after the account in the identification and the MD5 login.
TLVVector ClientTlvs();
// The identification frame for the configured account.
t_ptr<FLAP> MakeIdentFrame(const std::u16string& uin, const std::u16string& password);

class SHLogin : public EngineHandler<IEngine> {
public:
    using EngineHandler::EngineHandler;

    void Handle(t_ptr<Event> event) override;

    const std::string& bosHost() const { return bosHost_; }
    int32_t bosPort() const { return bosPort_; }
    const t_ptr<charvector>& bosCookie() const { return bosCookie_; }

private:
    void OnLoginFrame(const FLAP& frame);
    void OnLoginReply(const FLAP& frame);
    void OnLoginReply(const TLVVector& tlvs);
    void OnLoginReply(const t_ptr<TLV>& address, const t_ptr<TLV>& cookie,
                      const t_ptr<TLV>& errorCode);
    void OnChallengeFrame(const FLAP& frame);
    void SendLogin(t_ptr<SNAC> snac);
    void OnBOSFrame(const FLAP& frame);
    void OnNegotiation(const FLAP& frame);
    // code: the login server's error code, 0 when there is none.
    void Refuse(uint16_t code = 0);
    void HandOver();
    void Leave();
    void SendBOS(t_ptr<SNAC> snac);

    std::optional<int32_t> ackSerial_;
    std::string bosHost_;
    int32_t bosPort_ = 0;
    t_ptr<charvector> bosCookie_;
    // Set once ConnectBOS has been called, so a late second trigger does not repeat it.
    bool handedOver_ = false;
    bool sentHash_ = false;
};

}  // namespace vastren
