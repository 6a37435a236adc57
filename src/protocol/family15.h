// Family 0x15 (ICQ extensions): offline messages and user details as little-endian
// records inside TLV 0x0001, the requests that ask for them, the replies with their
// readers, and the error SNAC.
//  53 15/01 SNAC_15_01_SRV_ICQEXT_ERROR   in
//  54 15/02 SNAC_15_02_CLI_META_REQ       out (the request classes' own constructors)
//  55 15/03 SNAC_15_03_SRV_META_REPLY     in, refined by reply type and information subtype
// Received SNACs decode lazily and are read by one thread only (the engine's).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "protocol/catalogue.h"
#include "protocol/family04.h"
#include "protocol/snac.h"

namespace vastren {

constexpr uint16_t kMetaOfflineMessagesRequest = 0x003C;
constexpr uint16_t kMetaDeleteOfflineMessages = 0x003E;
constexpr uint16_t kMetaInfoRequest = 0x07D0;
constexpr uint16_t kMetaFullInfoSubtype = 0x04B2;
constexpr uint16_t kMetaFullInfoSubtype2 = 0x04D0;

constexpr uint16_t kMetaReplyOfflineMessage = 0x0041;
constexpr uint16_t kMetaReplyEndOfOffline = 0x0042;
constexpr uint16_t kMetaReplyInfo = 0x07DA;

constexpr uint16_t kInfoBasic = 0x00C8;
constexpr uint16_t kInfoWork = 0x00D2;
constexpr uint16_t kInfoMore = 0x00DC;
constexpr uint16_t kInfoNotes = 0x00E6;
constexpr uint16_t kInfoEmail = 0x00EB;
constexpr uint16_t kInfoInterests = 0x00F0;
constexpr uint16_t kInfoAffiliations = 0x00FA;
constexpr uint16_t kInfoHomepageCategory = 0x010E;
constexpr uint16_t kInfoLastUserFound = 0x01AE;

constexpr uint8_t kMetaResultSuccess = 0x0A;

// A UIN text read as an unsigned decimal number: digits up to the first other
// character, saturating at 0xFFFFFFFF; 0 when there are none.
uint32_t ParseUin(std::u16string_view text);

class SNAC_15_01_SRV_ICQEXT_ERROR : public SNAC {
public:
    static constexpr int32_t kIndex = 53;

    SNAC_15_01_SRV_ICQEXT_ERROR();

    // The first two body bytes; nothing when the body is shorter.
    std::optional<uint16_t> errorCode() const;
    // The text of the error table for that code.
    std::u16string errorText() const;
};

// The request layout: TLV 0x0001 around owner UIN, request type, sequence and data.
class SNAC_15_02_CLI_META_REQ : public SNAC {
public:
    static constexpr int32_t kIndex = 54;

protected:
    SNAC_15_02_CLI_META_REQ(uint32_t requestId, const std::u16string& ownerUin,
                            uint16_t requestType, uint16_t sequence, const charvector& data);
};

class SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ : public SNAC_15_02_CLI_META_REQ {
public:
    explicit SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ(const std::u16string& ownerUin);
};

class SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ : public SNAC_15_02_CLI_META_REQ {
public:
    explicit SNAC_15_02_CLI_DELETE_OFFLINE_MSGS_REQ(const std::u16string& ownerUin);
};

class SNAC_15_02_07D0_CLI_META_INFO_REQ : public SNAC_15_02_CLI_META_REQ {
protected:
    SNAC_15_02_07D0_CLI_META_INFO_REQ(uint32_t requestId, const std::u16string& ownerUin,
                                      uint16_t sequence, uint16_t subtype,
                                      const std::u16string& targetUin);
};

class SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST : public SNAC_15_02_07D0_CLI_META_INFO_REQ {
public:
    SNAC_15_02_07D0_04B2_CLI_FULLINFO_REQUEST(uint32_t requestId, const std::u16string& ownerUin,
                                              const std::u16string& targetUin);
};

class SNAC_15_02_07D0_04D0_CLI_FULLINFO_REQUEST2 : public SNAC_15_02_07D0_CLI_META_INFO_REQ {
public:
    SNAC_15_02_07D0_04D0_CLI_FULLINFO_REQUEST2(const std::u16string& ownerUin,
                                               const std::u16string& targetUin);
};

// 15/03 as the catalogue creates it; refined by reply type, and 0x07DA by subtype.
class SNAC_15_03_SRV_META_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 55;

    SNAC_15_03_SRV_META_REPLY();

    t_ptr<SNAC> refine(const charvector& body) const override;

    // Bytes 10 and 11 of the body (little-endian); 0 when it is too short.
    uint16_t replyType() const;
};

class SNAC_15_03_0041_SRV_OFFLINE_MESSAGE : public SNAC_15_03_SRV_META_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;

    // The stored message with its send time in local time; read once and kept.
    // Nothing when the body is cut before the text length; a cut text reads as empty.
    t_ptr<ICQMessage> readMessage() const;

private:
    mutable bool read_ = false;
    mutable t_ptr<ICQMessage> message_;
};

class SNAC_15_03_0042_SRV_END_OF_OFFLINE_MSGS : public SNAC_15_03_SRV_META_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
};

class SNAC_15_03_07DA_SRV_META_INFO_REPLY : public SNAC_15_03_SRV_META_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;

    // Bytes 14 and 15 (little-endian) and byte 16; 0 when the body is too short.
    uint16_t infoSubtype() const;
    uint8_t result() const;
    bool succeeded() const { return result() == kMetaResultSuccess; }
};

// Texts are empty when the reply failed or the body ended before them.
struct BasicInfoReply {
    bool ok = false;
    std::u16string nick, firstName, lastName, email, city, state, phone, fax, street, cellular, zip;
    uint16_t country = 0;
    uint8_t timeZone = 0;
    uint8_t authorization = 0;
    uint8_t webAware = 0;
    uint8_t directConnection = 0;
    uint8_t publishEmail = 0;

    friend bool operator==(const BasicInfoReply&, const BasicInfoReply&) = default;
};

struct MoreInfoReply {
    bool ok = false;
    uint16_t age = 0;
    uint8_t gender = 0;
    // "Female", "Male" or empty for any other gender value.
    std::u16string genderText;
    std::u16string homepage;
    uint16_t birthYear = 0;
    uint8_t birthMonth = 0;
    uint8_t birthDay = 0;
    uint8_t languages[3] = {};
    std::u16string originCity, originState;
    uint16_t originCountry = 0;
    uint8_t timeZone = 0;

    friend bool operator==(const MoreInfoReply&, const MoreInfoReply&) = default;
};

struct NotesInfoReply {
    bool ok = false;
    std::u16string notes;

    friend bool operator==(const NotesInfoReply&, const NotesInfoReply&) = default;
};

std::ostream& operator<<(std::ostream& out, const BasicInfoReply& info);
std::ostream& operator<<(std::ostream& out, const MoreInfoReply& info);
std::ostream& operator<<(std::ostream& out, const NotesInfoReply& info);

class SNAC_15_03_07DA_00C8_SRV_META_BASIC_USERINFO : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
    // Read once and kept.
    const BasicInfoReply& info() const;

private:
    mutable std::optional<BasicInfoReply> info_;
};

class SNAC_15_03_07DA_00D2_SRV_META_WORK_USERINFO : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
};

class SNAC_15_03_07DA_00DC_SRV_META_MORE_USERINFO : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
    const MoreInfoReply& info() const;

private:
    mutable std::optional<MoreInfoReply> info_;
};

class SNAC_15_03_07DA_00E6_SRV_META_NOTES_USERINFO : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
    const NotesInfoReply& info() const;

private:
    mutable std::optional<NotesInfoReply> info_;
};

class SNAC_15_03_07DA_00EB_SRV_META_EMAIL_USERINFO : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
};

class SNAC_15_03_07DA_00F0_SRV_META_INTERESTS_USERINFO
    : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
};

class SNAC_15_03_07DA_00FA_SRV_META_AFFILATIONS_USERINFO
    : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
};

class SNAC_15_03_07DA_010E_SRV_META_HPAGECAT_USERINFO : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
};

class SNAC_15_03_07DA_01AE_SRV_LAST_USER_FOUND : public SNAC_15_03_07DA_SRV_META_INFO_REPLY {
public:
    t_ptr<SNAC> refine(const charvector& body) const override;
};

}  // namespace vastren
