/*
 * Builds the test server's account data: fluent calls append items to an account's stored list,
 * which can be searched or cut into parts for sending. Separately, a user's details are encoded as
 * four kinds of information record that share one header and differ in the filler that writes
 * their fields. The fields carry no tags, so their order and width are the format.
 */
#include "accounts.h"

#include <algorithm>

namespace vastren::testserver {

namespace {

constexpr uint8_t kResultSuccess = 0x0A;

// The length counts the closing zero: "ann" becomes 04 00 61 6e 6e 00, and an empty text still
// takes three bytes, 01 00 00. Texts must stay under 65535 bytes for the length to fit.
void LeString(Builder& out, const std::string& text) {
    out.u16le(static_cast<uint16_t>(text.size() + 1)).text(text).u8(0);
}

// Subtype and result; a failed reply carries nothing more.
Bytes InfoReply(uint16_t subtype, const UserInfo& info, void (*fill)(Builder&, const UserInfo&)) {
    Builder out;
    out.u16le(subtype).u8(info.result);
    // The filler is skipped on failure, so a failed record is three bytes long whatever the
    // details hold.
    if (info.result == kResultSuccess) {
        fill(out, info);
    }
    return out.take();
}

void FillBasic(Builder& out, const UserInfo& info) {
    for (const std::string* text :
         {&info.nick, &info.first, &info.last, &info.email, &info.city, &info.state, &info.phone,
          &info.fax, &info.street, &info.cellular, &info.zip}) {
        LeString(out, *text);
    }
    // The authorization byte is inverted: 1 means that no authorization is needed.
    out.u16le(info.country).u8(info.timezone).u8(info.authRequired ? 0 : 1).u8(0).u8(0).u8(0);
}

// Not a prefix of the basic record: names, email and cellular are absent, so zip directly follows
// street.
void FillWork(Builder& out, const UserInfo& info) {
    for (const std::string* text :
         {&info.city, &info.state, &info.phone, &info.fax, &info.street, &info.zip}) {
        LeString(out, *text);
    }
    out.u16le(info.country);
    LeString(out, info.company);
    // Unused fields are written empty rather than left out, because a reader finds the later ones
    // by position.
    LeString(out, std::string());  // department
    LeString(out, std::string());  // position
    out.u16le(0);                  // occupation
    LeString(out, std::string());  // web page
}

void FillMore(Builder& out, const UserInfo& info) {
    out.u16le(info.age).u8(info.gender);
    LeString(out, info.homepage);
    out.u16le(info.birthYear).u8(info.birthMonth).u8(info.birthDay);
    out.u8(0).u8(0).u8(0).u16le(0);  // languages, unused
    LeString(out, std::string());    // city of origin
    LeString(out, std::string());    // state of origin
    out.u16le(0).u8(0);
}

void FillNotes(Builder& out, const UserInfo& info) {
    LeString(out, info.notes);
}

}  // namespace

// Groups use item id 0. Returning the account lets calls be chained, and the list keeps call
// order.
Account& Account::group(uint16_t groupId, const std::string& name) {
    list.push_back(SsiItem{name, groupId, 0, kItemGroup, {}});
    return *this;
}

// An empty nick adds no TLV at all. The awaiting-authorization TLV has no value; its presence is
// the signal.
Account& Account::contact(const std::string& contactUin, uint16_t groupId, uint16_t itemId,
                          const std::string& nick, bool awaitingAuth) {
    SsiItem item{contactUin, groupId, itemId, kItemContact, {}};
    if (!nick.empty()) {
        item.tlvs.emplace_back(kTlvNick, ToBytes(nick));
    }
    if (awaitingAuth) {
        item.tlvs.emplace_back(kTlvAwaitingAuth, Bytes{});
    }
    list.push_back(std::move(item));
    return *this;
}

// The settings item has no name and sits in group 0; the mode is a one-byte TLV.
Account& Account::privacy(uint16_t itemId, uint8_t mode) {
    list.push_back(SsiItem{{}, 0, itemId, kItemSettings, {{kTlvPrivacyMode, Bytes{mode}}}});
    return *this;
}

std::vector<std::string> Account::contactUins() const {
    std::vector<std::string> uins;
    for (const SsiItem& item : list) {
        if (item.type == kItemContact && !item.name.empty()) {
            uins.push_back(item.name);
        }
    }
    return uins;
}

bool Account::lists(const std::string& contactUin) const {
    return std::any_of(list.begin(), list.end(), [&](const SsiItem& item) {
        return item.type == kItemContact && item.name == contactUin;
    });
}

std::vector<std::vector<SsiItem>> Account::listInParts() const {
    std::vector<std::vector<SsiItem>> parts;
    size_t next = 0;
    for (const size_t count : listParts) {
        // Clamping to the list size means a part that asks for too much takes what is left, and
        // parts after it come out empty.
        const size_t end = std::min(list.size(), next + count);
        parts.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(next),
                           list.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
    }
    // Five items with counts {2, 2} give parts of 2, 2 and 1. With no counts the entire list, even
    // an empty one, becomes a single part, so there is always a last part to send.
    if (parts.empty() || next < list.size()) {
        parts.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(next), list.end());
    }
    return parts;
}

// Each of these four functions ties a record subtype to its filler; the two must match, since the
// subtype tells the reader which layout follows.
Bytes BasicInfoData(const UserInfo& info) {
    return InfoReply(0x00C8, info, FillBasic);
}

Bytes WorkInfoData(const UserInfo& info) {
    return InfoReply(0x00D2, info, FillWork);
}

Bytes MoreInfoData(const UserInfo& info) {
    return InfoReply(0x00DC, info, FillMore);
}

Bytes NotesInfoData(const UserInfo& info) {
    return InfoReply(0x00E6, info, FillNotes);
}

}  // namespace vastren::testserver
