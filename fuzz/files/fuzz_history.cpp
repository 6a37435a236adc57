// Bytes split into an index file and a message file: read pages, check with a
// recording handler, read again. After the check every index record is valid, so
// the second reading must return one message per record.
#include <climits>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_env.h"
#include "history/history.h"

namespace vastren::fuzzing {
namespace {

constexpr int64_t kRecordSize = 16;
constexpr int32_t kPage = 7;

class RecordingHandler : public ICheckHistoryMessageHandler {
public:
    void onCheckHistoryMessage(const std::u16string& text) override { reports.push_back(text); }
    std::vector<std::u16string> reports;
};

// Walks the pages from the newest back (a page may reach past invalid records, so
// pages overlap) and returns how many messages one read of everything gives.
size_t ReadAll(const History& history, int64_t positions) {
    for (int64_t skip = 0; skip < positions + kPage; skip += kPage) {
        const s_ptr<HistoryRecordList> page = history.read(static_cast<int32_t>(skip), kPage);
        if (page && (page->empty() || page->size() > static_cast<size_t>(kPage))) {
            Fail("a page holds no message or more than asked for");
        }
    }
    const s_ptr<HistoryRecordList> all = history.read(0, INT32_MAX);
    if (!all) {
        return 0;
    }
    for (const t_ptr<HistoryRecord>& record : *all) {
        if (!record || !record->text || (record->incoming != 0 && record->incoming != 1)) {
            Fail("a message read back is malformed");
        }
    }
    return all->size();
}

int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace
}  // namespace vastren::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vastren;
    using namespace vastren::fuzzing;
    // Two length bytes say how much of the rest is the index; the remainder is the text.
    if (size < 2) {
        return 0;
    }
    const std::span<const uint8_t> rest(data + 2, size - 2);
    const size_t indexBytes = std::min<size_t>(data[0] | data[1] << 8, rest.size());

    History history(Scratch().programDirectory(), u"1000", u"2000", SharingRetry{1, {}});
    std::filesystem::create_directories(*history.folderPath());
    WriteBytes(*history.indexFilePath(), rest.first(indexBytes));
    WriteBytes(*history.messageFilePath(), rest.subspan(indexBytes));

    // A message file that lost its byte order mark gets it back first, which moves every
    // text and so may change which records point at whole texts.
    const std::span<const uint8_t> messageBytes = rest.subspan(indexBytes);
    const bool markMissing =
        !messageBytes.empty() &&
        (messageBytes.size() < 2 || messageBytes[0] != 0xFF || messageBytes[1] != 0xFE);
    const int64_t before = FileSize(*history.indexFilePath());
    const size_t readBefore = ReadAll(history, before / kRecordSize);
    constexpr std::pair<int32_t, int32_t> kOddReads[] = {
        {-1, 1}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 3}, {0, 0}, {0, INT32_MIN}};
    for (const auto& [skip, count] : kOddReads) {
        if (history.read(skip, count) && count <= 0) {
            Fail("a read of no messages returned some");
        }
    }

    RecordingHandler handler;
    if (!history.check(&handler)) {
        Fail("check fails on files it can open");
    }
    const int64_t after = FileSize(*history.indexFilePath());
    if (after < 0 || after > before || after % kRecordSize != 0) {
        Fail("check left an index of a bad length");
    }
    const int64_t records = after > kRecordSize ? after / kRecordSize - 1 : 0;
    const size_t readAfter = ReadAll(history, records + 1);
    if (readAfter != static_cast<size_t>(records) || (!markMissing && readAfter != readBefore)) {
        Fail("after check a record does not read as one message");
    }

    // Exactly one report per event: the cut of a torn index, each dropped record, and
    // the cut after the kept ones.
    const int64_t whole = before - before % kRecordSize;
    const int64_t dropped = whole > kRecordSize ? whole / kRecordSize - 1 - records : 0;
    std::vector<std::u16string> expected;
    if (markMissing) {
        expected.emplace_back(u"MSG: byte order mark missing, restoring it");
    }
    if (before % kRecordSize != 0) {
        expected.emplace_back(u"IDX: bad length, truncating");
    }
    expected.insert(expected.end(), static_cast<size_t>(dropped), u"IDX: invalid record");
    if (dropped > 0) {
        expected.emplace_back(u"IDX: truncating");
    }
    if (handler.reports != expected) {
        Fail("check reported other events than it acted on");
    }

    // An append to whatever the check left must read back as the newest message.
    SYSTEMTIME time;
    time.wYear = static_cast<uint16_t>(2000 + data[0]);
    time.wMonth = static_cast<uint16_t>(1 + data[1] % 12);
    time.wDay = 28;
    time.wHour = 23;
    time.wMinute = 59;
    time.wSecond = 58;
    const std::u16string text(static_cast<size_t>(data[1] % 5),
                              static_cast<char16_t>(0xD800 | data[0]));
    const bool incoming = (data[0] & 1) != 0;
    if (!history.append(time, incoming, text)) {
        Fail("an append to a checked history failed");
    }
    const s_ptr<HistoryRecordList> newest = history.read(0, 1);
    if (!newest || newest->size() != 1 || *newest->front()->text != text ||
        newest->front()->time != time || newest->front()->incoming != (incoming ? 1 : 0)) {
        Fail("an appended message does not read back as the newest");
    }

    RecordingHandler again;
    if (!history.check(&again) || !again.reports.empty()) {
        Fail("a checked history does not check clean");
    }
    return 0;
}
