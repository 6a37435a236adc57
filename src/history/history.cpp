#include "history/history.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace vastren {
namespace {

constexpr int64_t kRecordSize = 16;
constexpr int64_t kMaxOffset = UINT32_MAX;
constexpr std::array<uint8_t, 2> kByteOrderMark = {0xFF, 0xFE};
constexpr int64_t kLineEndBytes = 4;  // CR LF as two code units
// The encoding buffer is kept between appends unless a rare long text made it large.
constexpr size_t kKeptScratchBytes = 16 * 1024;

using RecordBytes = std::array<uint8_t, kRecordSize>;

const char16_t* const kIdxCantOpen = u"IDX: can't open file";
const char16_t* const kMsgMissing = u"MSG: file does not exist";
const char16_t* const kMsgCantOpen = u"MSG: can't open file";
const char16_t* const kIdxBadLength = u"IDX: bad length, truncating";
const char16_t* const kIdxCantHandle = u"IDX: can't handle the file";
const char16_t* const kIdxCantTruncate = u"IDX: can't truncate the file";
const char16_t* const kIdxCantRead = u"IDX: can't read the file";
const char16_t* const kIdxCantWrite = u"IDX: can't write the file";
const char16_t* const kIdxInvalid = u"IDX: invalid record";
const char16_t* const kIdxTruncating = u"IDX: truncating";
const char16_t* const kMsgNoByteOrderMark = u"MSG: byte order mark missing, restoring it";
const char16_t* const kMsgCantWrite = u"MSG: can't write the file";

// The two files of a contact share their name up to these endings.
// A page read runs while the chat window paints: it waits out an append's brief hold, but
// no longer than this, whatever the history's own pace.
constexpr int kMaxReadAttempts = 5;
constexpr std::chrono::milliseconds kMaxReadDelay{10};

constexpr std::string_view kIndexSuffix = "_idx.dat";
constexpr std::string_view kMessageSuffix = "_msg.txt";

std::string_view StemOf(const std::string& path, std::string_view suffix) {
    return std::string_view(path).substr(0, path.size() - suffix.size());
}

bool AllDigits(const std::u16string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Every name stays well below the file system's limit of 255 bytes, suffix included.
constexpr size_t kMaxFileName = 200;
constexpr size_t kHashDigits = 16;
// A shortened name: "x", the code units that fit, "-" and the hash of the whole UIN. The
// "-" never appears in a full encoding, so the two forms cannot meet.
constexpr size_t kKeptUnits = (kMaxFileName - 2 - kHashDigits) / 4;

size_t EncodedSize(const std::u16string& uin) {
    return 1 + 4 * uin.size();
}

bool KeptAsItIs(const std::u16string& uin) {
    return AllDigits(uin) && uin.size() <= kMaxFileName;
}

size_t SafeFileNameSize(const std::u16string& uin) {
    if (KeptAsItIs(uin)) {
        return uin.size();
    }
    return EncodedSize(uin) <= kMaxFileName ? EncodedSize(uin) : 2 + 4 * kKeptUnits + kHashDigits;
}

// 64-bit FNV-1a over the code units.
uint64_t NameHash(const std::u16string& uin) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char16_t c : uin) {
        for (const uint8_t byte : {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)}) {
            hash = (hash ^ byte) * 0x100000001B3ULL;
        }
    }
    return hash;
}

void AppendHex(std::string& out, uint64_t value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out.push_back(kHex[(value >> shift) & 0xF]);
    }
}

void AppendSafeFileName(std::string& out, const std::u16string& uin) {
    if (KeptAsItIs(uin)) {
        out.append(uin.begin(), uin.end());
        return;
    }
    const bool shortened = EncodedSize(uin) > kMaxFileName;
    const size_t units = shortened ? kKeptUnits : uin.size();
    out.push_back('x');
    for (size_t i = 0; i < units; ++i) {
        AppendHex(out, uin[i], 4);
    }
    if (shortened) {
        out.push_back('-');
        AppendHex(out, NameHash(uin), static_cast<int>(kHashDigits));
    }
}

// Every contact builds its paths when it is created, so each is assembled in one buffer:
// folder, separator, the UIN's file name and suffix.
s_ptr<std::string> PathOf(std::string_view folder, std::string_view separator,
                          const std::u16string& uin, std::string_view suffix) {
    auto path = make_s<std::string>();
    path->reserve(folder.size() + separator.size() + SafeFileNameSize(uin) + suffix.size());
    path->append(folder).append(separator);
    AppendSafeFileName(*path, uin);
    path->append(suffix);
    return path;
}

s_ptr<std::string> WithSuffix(std::string_view stem, std::string_view suffix) {
    auto path = make_s<std::string>();
    path->reserve(stem.size() + suffix.size());
    path->append(stem).append(suffix);
    return path;
}

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, static_cast<uint16_t>(v));
    PutU16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The fields of one index record that matter after it has been read.
struct IndexEntry {
    uint8_t direction;
    uint32_t offset;
    uint32_t length;
};

IndexEntry Decode(const RecordBytes& r) {
    return {r[7], ReadU32(&r[8]), ReadU32(&r[12])};
}

// Sums in 64 bits so that a huge offset and length cannot wrap into range.
bool IsValid(const IndexEntry& e, int64_t messageSize) {
    return e.direction <= 1 && e.offset <= messageSize &&
           static_cast<int64_t>(e.offset) + e.length <= messageSize;
}

RecordBytes Encode(const SYSTEMTIME& time, bool incoming, uint32_t offset, uint32_t length) {
    RecordBytes r{};
    PutU16(&r[0], time.wYear);
    r[2] = static_cast<uint8_t>(time.wMonth);
    r[3] = static_cast<uint8_t>(time.wDay);
    r[4] = static_cast<uint8_t>(time.wHour);
    r[5] = static_cast<uint8_t>(time.wMinute);
    r[6] = static_cast<uint8_t>(time.wSecond);
    r[7] = incoming ? 1 : 0;
    PutU32(&r[8], offset);
    PutU32(&r[12], length);
    return r;
}

RecordBytes Header() {
    RecordBytes h{};
    h[0] = 1;
    return h;
}

SYSTEMTIME TimeOf(const RecordBytes& r) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(r[0] | r[1] << 8);
    t.wMonth = r[2];
    t.wDay = r[3];
    t.wHour = r[4];
    t.wMinute = r[5];
    t.wSecond = r[6];
    return t;
}

// The text's code units and CR LF as little-endian bytes, after the byte order mark when
// the file is new, so that the whole append to the message file is one write.
void EncodeText(const std::u16string& text, bool withMark, std::vector<uint8_t>& bytes) {
    const size_t mark = withMark ? kByteOrderMark.size() : 0;
    bytes.resize(mark + 2 * text.size() + kLineEndBytes);
    std::copy(kByteOrderMark.begin(), kByteOrderMark.begin() + mark, bytes.begin());
    uint8_t* out = bytes.data() + mark;
    for (const char16_t c : text) {
        PutU16(out, c);
        out += 2;
    }
    PutU16(out, u'\r');
    PutU16(out + 2, u'\n');
}

s_ptr<std::u16string> DecodeText(const std::vector<uint8_t>& bytes) {
    auto text = make_s<std::u16string>(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text->size(); ++i) {
        (*text)[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return text;
}

// Cuts the file at size, leaving the position there.
bool CutAt(File& file, int64_t size) {
    return file.seek(size) && file.truncateHere();
}

class Reporter {
public:
    explicit Reporter(ICheckHistoryMessageHandler* handler) : handler_(handler) {}
    void operator()(const char16_t* text) const {
        if (handler_) {
            handler_->onCheckHistoryMessage(text);
        }
    }
    // Reports text and gives the procedure's failure result.
    bool fail(const char16_t* text) const {
        (*this)(text);
        return false;
    }

private:
    ICheckHistoryMessageHandler* handler_;
};

// Puts the byte order mark back in front of a message file that lost it: every index
// offset counts it, so without it each text reads two bytes off. The content moves up
// from the end, so no byte is overwritten before it has been copied.
bool RestoreByteOrderMark(File& message, int64_t size) {
    constexpr int64_t kChunk = 64 * 1024;
    const auto shift = static_cast<int64_t>(kByteOrderMark.size());
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(kChunk, size)));
    for (int64_t end = size; end > 0;) {
        const int64_t n = std::min(kChunk, end);
        const int64_t start = end - n;
        if (!message.seek(start) || message.read(chunk.data(), n) != n ||
            !message.writeAt(start + shift, chunk.data(), n)) {
            return false;
        }
        end = start;
    }
    return message.writeAt(0, kByteOrderMark.data(), shift) && message.flush();
}

// Moves the valid records of the index down over the invalid ones and cuts off the rest.
bool Compact(File& index, int64_t size, int64_t messageSize, const Reporter& report) {
    int64_t write = kRecordSize;
    for (int64_t read = kRecordSize; read < size; read += kRecordSize) {
        RecordBytes record{};
        if (!index.seek(read)) {
            return report.fail(kIdxCantHandle);
        }
        if (index.read(record.data(), kRecordSize) != kRecordSize) {
            return report.fail(kIdxCantRead);
        }
        if (!IsValid(Decode(record), messageSize)) {
            report(kIdxInvalid);
            continue;
        }
        if (write < read) {
            if (!index.seek(write)) {
                return report.fail(kIdxCantHandle);
            }
            if (!index.write(record.data(), kRecordSize)) {
                return report.fail(kIdxCantWrite);
            }
        }
        write += kRecordSize;
    }
    if (write < size) {
        report(kIdxTruncating);
        if (!index.seek(write)) {
            return report.fail(kIdxCantHandle);
        }
        if (!index.truncateHere()) {
            return report.fail(kIdxCantTruncate);
        }
    }
    return true;
}

}  // namespace

std::string SafeFileName(const std::u16string& uin) {
    std::string name;
    name.reserve(SafeFileNameSize(uin));
    AppendSafeFileName(name, uin);
    return name;
}

History::History(const std::string& programDirectory, const std::u16string& accountUin,
                 const std::u16string& contactUin, SharingRetry retry)
    : folderPath_(PathOf(programDirectory, "", accountUin, "")),
      indexFilePath_(PathOf(*folderPath_, "/", contactUin, kIndexSuffix)),
      messageFilePath_(WithSuffix(StemOf(*indexFilePath_, kIndexSuffix), kMessageSuffix)),
      retry_(retry) {}

int64_t History::acquire(File& kept, const std::string& path, FileError* err) {
    if (kept.isOpen()) {
        if (!LockRetrying(kept, FileShare::None, err, retry_)) {
            kept.close();
            return -1;
        }
        if (const int64_t size = kept.linkedSize(); size >= 0) {
            return size;
        }
    }
    kept = OpenRetrying(path, FileAccess::ReadWrite, FileShare::None, FileCreate::OpenAlways, err,
                        retry_);
    return kept.isOpen() ? kept.size() : -1;
}

bool History::append(const SYSTEMTIME& time, bool incoming, const std::u16string& text) {
    const std::lock_guard<std::mutex> hold(filesMutex_);
    const bool written = appendLocked(time, incoming, text);
    // Unlocked, the files stay for the next append; after a failure they are opened afresh.
    for (File* file : {&message_, &index_}) {
        if (written) {
            file->unlock();
        } else {
            file->close();
        }
    }
    return written;
}

void History::closeFiles() {
    const std::lock_guard<std::mutex> hold(filesMutex_);
    message_.close();
    index_.close();
}

bool History::appendLocked(const SYSTEMTIME& time, bool incoming, const std::u16string& text) {
    FileError err = FileError::None;
    int64_t end = acquire(message_, *messageFilePath_, &err);
    if (end < 0 && err == FileError::NotFound &&
        CreateDirectory(*folderPath_) != DirResult::Failed) {
        end = acquire(message_, *messageFilePath_, &err);
    }
    if (end < 0) {
        return false;
    }
    // A new file gets its byte order mark in the same write as its first text.
    const bool fresh = end == 0;
    const int64_t offset = fresh ? static_cast<int64_t>(kByteOrderMark.size()) : end;
    const int64_t length = 2 * static_cast<int64_t>(text.size());
    // The record holds 32-bit offsets; a text it could not point to is not stored.
    if (offset + length + kLineEndBytes > kMaxOffset) {
        return false;
    }
    EncodeText(text, fresh, scratch_);
    const bool textWritten =
        message_.writeAt(end, scratch_.data(), static_cast<int64_t>(scratch_.size()));
    if (scratch_.capacity() > kKeptScratchBytes) {
        scratch_ = {};
    }
    if (!textWritten) {
        // Leave no partial text behind for the next append to build on.
        CutAt(message_, end);
        return false;
    }
    // The text's lock goes before the index's is taken, as when each file was opened
    // and closed in turn.
    message_.unlock();

    int64_t size = acquire(index_, *indexFilePath_, &err);
    if (size < 0) {
        return false;
    }
    // Cut a torn record first, so that an index shorter than its header gets one again
    // instead of a record standing where the header belongs.
    if (size % kRecordSize != 0) {
        size -= size % kRecordSize;
        if (!CutAt(index_, size)) {
            return false;
        }
    }
    // A new index gets its header in the same write as its first record.
    std::array<uint8_t, 2 * kRecordSize> bytes{};
    int64_t n = 0;
    if (size == 0) {
        const RecordBytes header = Header();
        std::copy(header.begin(), header.end(), bytes.begin());
        n = kRecordSize;
    }
    const RecordBytes record =
        Encode(time, incoming, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    std::copy(record.begin(), record.end(), bytes.begin() + n);
    n += kRecordSize;
    if (!index_.writeAt(size, bytes.data(), n)) {
        CutAt(index_, size);
        return false;
    }
    return true;
}

s_ptr<HistoryRecordList> History::read(int32_t skip, int32_t count, bool* held) const {
    if (held) {
        *held = false;
    }
    if (count <= 0) {
        return {};
    }
    const SharingRetry retry{std::min(retry_.attempts, kMaxReadAttempts),
                             std::min(retry_.delay, kMaxReadDelay)};
    FileError messageError = FileError::None;
    File message = OpenRetrying(*messageFilePath_, FileAccess::Read, FileShare::Read,
                                FileCreate::OpenExisting, &messageError, retry);
    const int64_t messageSize = message.isOpen() ? message.size() : -1;
    FileError indexError = FileError::None;
    File index = message.isOpen() ? OpenRetrying(*indexFilePath_, FileAccess::Read, FileShare::Read,
                                                 FileCreate::OpenExisting, &indexError, retry)
                                  : File();
    const int64_t indexSize = index.isOpen() ? index.size() : -1;
    if (messageSize < 0 || indexSize < 0) {
        if (held) {
            *held = messageError == FileError::SharingViolation ||
                    indexError == FileError::SharingViolation;
        }
        return {};
    }
    const int64_t last = indexSize - indexSize % kRecordSize - kRecordSize;
    // A negative skip only names positions past the end, which hold nothing.
    int64_t position = std::min(last, last - kRecordSize * static_cast<int64_t>(skip));
    auto records = make_s<HistoryRecordList>();
    for (; position >= kRecordSize && std::cmp_less(records->size(), count);
         position -= kRecordSize) {
        RecordBytes raw{};
        if (!index.seek(position) || index.read(raw.data(), kRecordSize) != kRecordSize) {
            continue;
        }
        const IndexEntry entry = Decode(raw);
        if (!IsValid(entry, messageSize)) {
            continue;
        }
        // The length was checked against the file's size, so this allocation is bounded.
        std::vector<uint8_t> bytes(entry.length);
        if (entry.length > 0 &&
            (!message.seek(entry.offset) ||
             message.read(bytes.data(), entry.length) != static_cast<int64_t>(entry.length))) {
            continue;
        }
        auto record = make_t<HistoryRecord>();
        record->time = TimeOf(raw);
        record->incoming = entry.direction;
        record->text = DecodeText(bytes);
        records->push_back(std::move(record));
    }
    if (records->empty()) {
        return {};
    }
    return records;
}

bool History::check(ICheckHistoryMessageHandler* handler) {
    const Reporter report(handler);
    FileError err = FileError::None;
    File index = OpenRetrying(*indexFilePath_, FileAccess::ReadWrite, FileShare::None,
                              FileCreate::OpenExisting, &err, retry_);
    if (err == FileError::NotFound) {
        return true;
    }
    if (!index.isOpen()) {
        return report.fail(kIdxCantOpen);
    }
    int64_t messageSize = -1;
    bool markMissing = false;
    {
        // Only read here: an exclusive read-only open keeps writers out while we look.
        File message = OpenRetrying(*messageFilePath_, FileAccess::Read, FileShare::None,
                                    FileCreate::OpenExisting, &err, retry_);
        if (err == FileError::NotFound) {
            return report.fail(kMsgMissing);
        }
        messageSize = message.isOpen() ? message.size() : -1;
        std::array<uint8_t, 2> start{};
        markMissing =
            messageSize > 0 && (message.read(start.data(), 2) != 2 || start != kByteOrderMark);
    }
    if (messageSize < 0) {
        return report.fail(kMsgCantOpen);
    }
    if (markMissing) {
        report(kMsgNoByteOrderMark);
        File message = OpenRetrying(*messageFilePath_, FileAccess::ReadWrite, FileShare::None,
                                    FileCreate::OpenExisting, &err, retry_);
        // The size again: a writer may have added a text between the two opens.
        const int64_t size = message.isOpen() ? message.size() : -1;
        if (size < 0 || !RestoreByteOrderMark(message, size)) {
            return report.fail(kMsgCantWrite);
        }
        messageSize = size + static_cast<int64_t>(kByteOrderMark.size());
    }
    int64_t size = index.size();
    if (size < 0) {
        return report.fail(kIdxCantHandle);
    }
    if (size % kRecordSize != 0) {
        report(kIdxBadLength);
        size -= size % kRecordSize;
        if (!index.seek(size)) {
            return report.fail(kIdxCantHandle);
        }
        if (!index.truncateHere()) {
            return report.fail(kIdxCantTruncate);
        }
    }
    if (size <= kRecordSize) {
        return true;
    }
    return Compact(index, size, messageSize, report);
}

}  // namespace vastren
