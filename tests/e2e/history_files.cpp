/*
 * Rebuilds the bytes that a list of messages should have left in a contact's message and index
 * files, and reports the first mismatch as text. The message file is compared first, then the
 * index, then the times, and an empty string means that a step found nothing. The times cannot be
 * predicted, so they are read from the index under test and put into the expected index; the byte
 * comparison therefore passes over them, and a separate range check judges them.
 */
#include "history_files.h"

#include <cstdio>

#include "process.h"

namespace vastren::e2e {

namespace {

// A record takes 2 + 5 + 1 + 4 + 4 = 16 bytes, and the header is padded to the same size, so
// record i starts at 16 * (i + 1).
constexpr size_t kRecordSize = 16;

// Appends the lowest byte first: 22 in four bytes becomes 16 00 00 00 in hex. bytes must not
// exceed 4, the width of value.
void PutLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Plain char may be signed; without the cast a byte such as 0xEA would turn negative and spoil the
// bits it is combined with.
uint8_t ByteAt(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]);
}

std::time_t LocalSeconds(const RecordTime& time) {
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    // Lets mktime work out whether daylight saving time applied at that moment.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

// Checks the ranges of single fields, not the length of the month, so 31 February passes. Second
// 60 is allowed as a leap second, and an all-zero record fails.
bool ValidCalendar(const RecordTime& time) {
    return time.year >= 1980 && time.month >= 1 && time.month <= 12 && time.day >= 1 &&
           time.day <= 31 && time.hour < 24 && time.minute < 60 && time.second < 61;
}

std::string Describe(const RecordTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

std::string FirstDifference(const std::string& what, const std::string& actual,
                            const std::string& expected) {
    if (actual == expected) {
        return {};
    }
    size_t at = 0;
    // When one text is the beginning of the other, the loop stops at the shorter length, and that
    // is the position reported.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s: %zu bytes, expected %zu; first difference at byte %zu",
                  what.c_str(), actual.size(), expected.size(), at);
    return text;
}

std::string CheckTimes(const std::vector<ExpectedMessage>& messages,
                       const std::vector<RecordTime>& times) {
    for (size_t i = 0; i < messages.size() && i < times.size(); ++i) {
        if (!ValidCalendar(times[i])) {
            return "record " + std::to_string(i) + " has no valid time: " + Describe(times[i]);
        }
        const ExpectedMessage& message = messages[i];
        // Without a window the calendar check above is all that is asked of this record.
        if (message.earliest == 0) {
            continue;
        }
        const std::time_t at = LocalSeconds(times[i]);
        // Both ends are inclusive because a record holds whole seconds.
        if (at < message.earliest || at > message.latest) {
            return "record " + std::to_string(i) + " is dated " + Describe(times[i]) +
                   ", outside the time it was written";
        }
    }
    return {};
}

}  // namespace

HistoryPaths HistoryFilesOf(const std::string& programDirectory, const std::string& account,
                            const std::string& contact) {
    const std::string folder = programDirectory + "/" + account + "/" + contact;
    return {folder + "_idx.dat", folder + "_msg.txt"};
}

std::string ExpectedMessageFile(const std::vector<ExpectedMessage>& messages) {
    // The UTF-16 little-endian byte order mark; it is there even without messages, so a missing
    // file differs from an empty history.
    std::string bytes = "\xFF\xFE";
    for (const ExpectedMessage& message : messages) {
        for (const char16_t unit : message.text + u"\r\n") {
            PutLittle(bytes, unit, 2);
        }
    }
    return bytes;
}

std::string ExpectedIndexFile(const std::vector<ExpectedMessage>& messages,
                              const std::vector<RecordTime>& times) {
    std::string bytes;
    PutLittle(bytes, 1, 4);
    bytes.append(12, '\0');
    // The first text starts right after the two bytes of the byte order mark.
    uint32_t offset = 2;
    for (size_t i = 0; i < messages.size(); ++i) {
        // With too few times the record is filled with zeros; the number of records still follows
        // messages, so a short index shows up as a difference in size.
        const RecordTime time = i < times.size() ? times[i] : RecordTime{};
        const auto length = static_cast<uint32_t>(2 * messages[i].text.size());
        PutLittle(bytes, time.year, 2);
        for (const uint8_t field : {time.month, time.day, time.hour, time.minute, time.second}) {
            PutLittle(bytes, field, 1);
        }
        PutLittle(bytes, messages[i].incoming ? 1 : 0, 1);
        PutLittle(bytes, offset, 4);
        PutLittle(bytes, length, 4);
        // length leaves out the CR LF, which takes 4 bytes: a first text of 8 units has length 16,
        // and the next one starts at 2 + 16 + 4 = 22.
        offset += length + 4;
    }
    return bytes;
}

std::vector<RecordTime> RecordTimes(const std::string& indexBytes) {
    std::vector<RecordTime> times;
    // Starts behind the header and ignores an incomplete record at the end; the byte comparison
    // reports such a remainder.
    for (size_t at = kRecordSize; at + kRecordSize <= indexBytes.size(); at += kRecordSize) {
        RecordTime time;
        time.year = static_cast<uint16_t>(ByteAt(indexBytes, at) | ByteAt(indexBytes, at + 1) << 8);
        time.month = ByteAt(indexBytes, at + 2);
        time.day = ByteAt(indexBytes, at + 3);
        time.hour = ByteAt(indexBytes, at + 4);
        time.minute = ByteAt(indexBytes, at + 5);
        time.second = ByteAt(indexBytes, at + 6);
        times.push_back(time);
    }
    return times;
}

std::string CheckHistoryFiles(const HistoryPaths& paths,
                              const std::vector<ExpectedMessage>& messages) {
    const std::string message = ReadFile(paths.message);
    const std::string index = ReadFile(paths.index);
    std::string difference = FirstDifference(paths.message, message, ExpectedMessageFile(messages));
    if (difference.empty()) {
        const std::vector<RecordTime> times = RecordTimes(index);
        difference = FirstDifference(paths.index, index, ExpectedIndexFile(messages, times));
        if (difference.empty()) {
            difference = CheckTimes(messages, times);
        }
    }
    return difference;
}

}  // namespace vastren::e2e
