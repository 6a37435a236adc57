// Server frames built with the codec's own writers: the seed corpus of the fuzz targets
// and the traffic of the protocol benchmark. Each function returns one whole frame.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol/family13.h"

namespace vastren::samples {

using Bytes = std::vector<uint8_t>;

Bytes Hello();
Bytes LoginReply(const std::string& bosAddress, const Bytes& cookie);
Bytes LoginRefused(uint16_t errorCode);
Bytes Families();
Bytes RateInfo();
Bytes OwnInfo(const std::u16string& uin, uint16_t status);
Bytes UserOnline(const std::u16string& uin, uint16_t status);
Bytes UserOffline(const std::u16string& uin);
Bytes MessageCh1(uint64_t cookie, const std::u16string& uin, const std::u16string& text,
                 bool unicode);
Bytes MessageCh2(uint64_t cookie, const std::u16string& uin, const std::string& text, bool utf8);
Bytes MessageCh4(uint64_t cookie, const std::u16string& uin, const std::string& text);
Bytes ServerAck(uint64_t cookie, const std::u16string& uin);
Bytes Typing(const std::u16string& uin, uint16_t state);
// One part of the server-stored list; more marks every part but the last.
Bytes ListPart(const SSIRecordList& records, bool more);
Bytes AuthRequest(const std::u16string& uin, const std::string& reason);
Bytes OfflineMessage(uint32_t owner, uint32_t sender, const std::string& text);
Bytes EndOfOffline(uint32_t owner);
Bytes BasicInfo(uint32_t owner);
Bytes MoreInfo(uint32_t owner);
Bytes NotesInfo(uint32_t owner, const std::string& notes);
Bytes MetaError(uint16_t code);
// A frame whose SNAC carries the skipped 0x8000 block before its body.
Bytes WithSkippedBlock();

// A small contact list: groups and contacts with nicknames, one awaiting authorization.
SSIRecordList SampleRecords(int contacts);

// Every sample above with a short name, for the seed corpus.
std::vector<std::pair<std::string, Bytes>> AllFrames();

}  // namespace vastren::samples
