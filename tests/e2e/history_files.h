// Reads a contact's two history files back independently of the client's own code and
// compares them byte for byte with what a list of messages must have produced.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace vastren::e2e {

struct ExpectedMessage {
    bool incoming = false;
    std::u16string text;
    // The record's local time must lie in [earliest, latest] (whole seconds); 0: any
    // valid calendar time.
    std::time_t earliest = 0;
    std::time_t latest = 0;
};

struct HistoryPaths {
    std::string index;    // DIR/ACCOUNT/CONTACT_idx.dat
    std::string message;  // DIR/ACCOUNT/CONTACT_msg.txt
};
HistoryPaths HistoryFilesOf(const std::string& programDirectory, const std::string& account,
                            const std::string& contact);

// The exact bytes of both files after appending these messages to fresh files, with
// each record's time taken from times (one per message: year, month, day, hour, minute,
// second).
struct RecordTime {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::string ExpectedMessageFile(const std::vector<ExpectedMessage>& messages);
std::string ExpectedIndexFile(const std::vector<ExpectedMessage>& messages,
                              const std::vector<RecordTime>& times);

// The time fields of every record of an index file, oldest first.
std::vector<RecordTime> RecordTimes(const std::string& indexBytes);

// Empty when both files hold exactly these messages, else what differs.
std::string CheckHistoryFiles(const HistoryPaths& paths,
                              const std::vector<ExpectedMessage>& messages);

}  // namespace vastren::e2e
