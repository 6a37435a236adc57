// A contact's message history: a UTF-16LE message file holding the texts and an index
// file of 16-byte records saying where each text lies, when and in which direction.
// Threads are kept apart by the files' share-mode locks: the files of the last append
// stay open for the next one, but their locks are held only while an append runs.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/refcount.h"
#include "platform/file_retry.h"
#include "platform/systemtime.h"

namespace vastren {

// One message read back from the files.
class HistoryRecord : public BasePtr {
public:
    // Day of the week and milliseconds are not stored and read back as 0.
    SYSTEMTIME time;
    // 1 for received, 0 for sent.
    int32_t incoming = 0;
    s_ptr<std::u16string> text;
    // Lines laid out by the chat window; absent until it lays the message out.
    std::optional<std::vector<s_ptr<std::u16string>>> displayCache;
};

using HistoryRecordList = std::vector<t_ptr<HistoryRecord>>;

// Receives one text per event of History::check.
class ICheckHistoryMessageHandler {
public:
    virtual ~ICheckHistoryMessageHandler() = default;
    virtual void onCheckHistoryMessage(const std::u16string& text) = 0;
};

class History : public BasePtr {
public:
    // programDirectory is the account's data folder ending in "/". The account UIN
    // names the folder, the contact UIN the two files; a UIN that is not all digits is
    // encoded (see SafeFileName) so that it cannot lead outside the program directory.
    History(const std::string& programDirectory, const std::u16string& accountUin,
            const std::u16string& contactUin, SharingRetry retry = {});

    // Appends one message; true when both the text and its index record were written.
    bool append(const SYSTEMTIME& time, bool incoming, const std::u16string& text);
    // Closes the files kept open since the last append.
    void closeFiles();

    // Up to count messages, newest first, leaving out the skip newest index positions.
    // Empty when count <= 0, a file cannot be opened or nothing was read. A file held by
    // a writer is waited for briefly; held (when given) says whether that is why the
    // read came back empty, so a later read may still find more.
    s_ptr<HistoryRecordList> read(int32_t skip, int32_t count, bool* held = nullptr) const;

    // Checks both files and compacts away invalid index records, reporting each event to
    // handler (which may be null). False when the history could not be checked.
    bool check(ICheckHistoryMessageHandler* handler);

    // The account folder (no trailing "/") and the two files inside it.
    s_ptr<std::string> folderPath() const { return folderPath_; }
    s_ptr<std::string> indexFilePath() const { return indexFilePath_; }
    s_ptr<std::string> messageFilePath() const { return messageFilePath_; }

private:
    // Locks the kept file at path, or opens it (with its lock) when none is kept or the
    // kept one lost its name meanwhile; the file's size, or -1 when it is not held.
    int64_t acquire(File& kept, const std::string& path, FileError* err);
    bool appendLocked(const SYSTEMTIME& time, bool incoming, const std::u16string& text);

    // Paths depend only on the constructor's values, so they are fixed once there and
    // can be read from any thread without a lock.
    const s_ptr<std::string> folderPath_;
    const s_ptr<std::string> indexFilePath_;
    const s_ptr<std::string> messageFilePath_;
    const SharingRetry retry_;
    std::mutex filesMutex_;  // guards the two kept files and the buffer
    File message_;
    File index_;
    std::vector<uint8_t> scratch_;  // one append's bytes for the message file
};

// The name a UIN gets in the file system: all-digit UINs as they are, anything else
// (empty, "..", "a/b", ...) as "x" followed by the hex of its UTF-16 code units. A name
// that would pass 200 bytes keeps the hex of its first units and ends in "-" and a
// 64-bit hash of the whole UIN, so every UIN has a file of its own.
std::string SafeFileName(const std::u16string& uin);

}  // namespace vastren
