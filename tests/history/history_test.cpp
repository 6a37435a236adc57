/*
 * Drives History against real files in a temporary folder and compares the exact bytes it leaves
 * there. An append writes the text to a UTF-16 message file, then adds a 16-byte index record with
 * its time, direction, byte offset and byte length. Reading goes backwards from the newest index
 * record and fetches the text it points at, while check repairs a damaged pair and reports what it
 * found. Expected bytes come from Record, Utf16 and kHeader, so a change of format has to be made
 * there as well. Damage is planted with storeBoth, and contention comes from exclusively opened
 * files or from threads.
 */
#include "history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/temp_dir.h"

namespace vastren {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Le32;
using testing::TempDir;

// Does not set wDayOfWeek and wMilliseconds, since an index record has no room for them and a time
// read back could not match.
SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                uint16_t second) {
    SYSTEMTIME t;
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// Gives the little-endian bytes of each code unit, low byte first, without a byte order mark or
// line end: u"Hi" becomes 48 00 69 00.
Bytes Utf16(const std::u16string& text) {
    Bytes out;
    for (const char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// 16 bytes, the same size as a record, so record n (from 0) starts at byte 16 * (n + 1) and an
// intact index has a length divisible by 16.
const Bytes kHeader = Concat({Le32(1), Bytes(12, 0)});

// Builds the 16 bytes of one index record: year in two bytes, low byte first, five single bytes
// down to the second, the direction (1 incoming, 0 outgoing), then offset and length. Both count
// bytes in the message file; the length leaves out the closing CR LF. Out-of-range values are
// passed through unchanged, which is how the damaged records below are made.
Bytes Record(const SYSTEMTIME& t, uint8_t direction, uint32_t offset, uint32_t length) {
    return Concat({{static_cast<uint8_t>(t.wYear), static_cast<uint8_t>(t.wYear >> 8),
                    static_cast<uint8_t>(t.wMonth), static_cast<uint8_t>(t.wDay),
                    static_cast<uint8_t>(t.wHour), static_cast<uint8_t>(t.wMinute),
                    static_cast<uint8_t>(t.wSecond), direction},
                   Le32(offset),
                   Le32(length)});
}

// Gives each test its own temporary directory, so the fixed account and contact numbers cannot
// collide between tests.
class HistoryTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test builds paths from an empty
    // directory name.
    void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

    // Uses the default sharing retries; tests that expect a file to stay locked build their own
    // History with a short SharingRetry instead. Two calls with the same contact give separate
    // objects over the same two files.
    t_ptr<History> make(const std::u16string& contact = u"7654321") const {
        return make_t<History>(dir_, u"123456", contact);
    }

    // A file that cannot be opened yields empty bytes, exactly like an empty file, so existence
    // has to be tested separately where it matters.
    static Bytes load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces the whole content but does not create folders; the account folder must exist before
    // the call.
    static void store(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Writes both files of h directly, the account folder included.
    void storeBoth(const History& h, const Bytes& index, const Bytes& message) const {
        std::filesystem::create_directories(*h.folderPath());
        store(*h.indexFilePath(), index);
        store(*h.messageFilePath(), message);
    }

    // dir_ is initialised from temp_, so temp_ has to stay declared first. Names are appended to
    // dir_ without a separator, which relies on the path ending in a slash.
    TempDir temp_{"vastren-history"};
    const std::string dir_ = temp_.slashed();
};

// kT3 lies before the other two yet is appended last where all three are used, so ordering by time
// instead of by append would show up. The years need both of their bytes: 2024 is stored as E8 07.
const SYSTEMTIME kT1 = Time(2024, 3, 9, 14, 5, 59);
const SYSTEMTIME kT2 = Time(2025, 12, 31, 23, 59, 0);
const SYSTEMTIME kT3 = Time(1999, 1, 1, 0, 0, 1);

TEST_F(HistoryTest, PathsAreAccountFolderAndContactFiles) {
    const auto h = make();
    EXPECT_EQ(*h->folderPath(), dir_ + "123456");
    EXPECT_EQ(*h->indexFilePath(), dir_ + "123456/7654321_idx.dat");
    EXPECT_EQ(*h->messageFilePath(), dir_ + "123456/7654321_msg.txt");
}

TEST_F(HistoryTest, FirstAppendCreatesFolderAndExactFiles) {
    const auto h = make();
    ASSERT_TRUE(h->append(kT1, true, u"Hi"));
    EXPECT_EQ(load(*h->messageFilePath()),
              Concat({{0xFF, 0xFE}, Utf16(u"Hi"), {0x0D, 0x00, 0x0A, 0x00}}));
    // The text starts at offset 2, right after the byte order mark, and its two code units make a
    // length of 4.
    EXPECT_EQ(load(*h->indexFilePath()), Concat({kHeader, Record(kT1, 1, 2, 4)}));
}

TEST_F(HistoryTest, LaterAppendsFollowEachOtherByteForByte) {
    const auto h = make();
    // A surrogate pair counts as two code units, an empty text still gets its CR LF.
    const std::u16string emoji = u"\U0001F600!";
    ASSERT_TRUE(h->append(kT1, true, u"Hi"));
    ASSERT_TRUE(h->append(kT2, false, emoji));
    ASSERT_TRUE(h->append(kT3, true, u""));
    const Bytes crlf = {0x0D, 0x00, 0x0A, 0x00};
    EXPECT_EQ(load(*h->messageFilePath()),
              Concat({{0xFF, 0xFE}, Utf16(u"Hi"), crlf, Utf16(emoji), crlf, crlf}));
    // Each offset is the previous offset plus its length plus 4 for the CR LF: 2 + 4 + 4 = 10 for
    // the emoji text, whose three code units take 6 bytes, then 10 + 6 + 4 = 20 for the empty one.
    EXPECT_EQ(load(*h->indexFilePath()), Concat({kHeader, Record(kT1, 1, 2, 4),
                                                 Record(kT2, 0, 10, 6), Record(kT3, 1, 20, 0)}));
}

TEST_F(HistoryTest, ReadsBackTimeDirectionAndText) {
    const auto h = make();
    // Sets the two fields that the index cannot hold, so the comparison with plain kT2 shows them
    // being dropped.
    SYSTEMTIME withExtras = kT2;
    withExtras.wDayOfWeek = 3;
    withExtras.wMilliseconds = 999;
    ASSERT_TRUE(h->append(kT1, true, u"in"));
    ASSERT_TRUE(h->append(withExtras, false, u""));
    const auto records = h->read(0, 10);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    const HistoryRecord& newest = *(*records)[0];
    EXPECT_EQ(newest.time, kT2);  // day of week and milliseconds are not kept
    EXPECT_EQ(newest.incoming, 0);
    EXPECT_EQ(*newest.text, u"");
    EXPECT_FALSE(newest.displayCache);
    const HistoryRecord& oldest = *(*records)[1];
    EXPECT_EQ(oldest.time, kT1);
    EXPECT_EQ(oldest.incoming, 1);
    EXPECT_EQ(*oldest.text, u"in");
}

// Flattens a read result for comparison. Null and an empty list both become an empty vector, so
// tests that care about the difference check the pointer themselves.
std::vector<std::u16string> Texts(const s_ptr<HistoryRecordList>& records) {
    std::vector<std::u16string> texts;
    if (records) {
        for (const auto& r : *records) {
            texts.push_back(*r->text);
        }
    }
    return texts;
}

TEST_F(HistoryTest, ReadPagesNewestFirst) {
    const auto h = make();
    for (const char16_t* text : {u"m0", u"m1", u"m2"}) {
        ASSERT_TRUE(h->append(kT1, true, text));
    }
    using V = std::vector<std::u16string>;
    // Skip counts back from the newest message and a negative one acts as 0: {-5, 2} still gives
    // two messages, not a window that ends before the first. The pair of 0x7FFFFFFF would overflow
    // if skip and count were added as 32-bit signed numbers.
    const struct {
        int32_t skip, count;
        V expected;
    } cases[] = {
        {0, 5, {u"m2", u"m1", u"m0"}},
        {0, 3, {u"m2", u"m1", u"m0"}},
        {0, 2, {u"m2", u"m1"}},
        {1, 1, {u"m1"}},
        {2, 5, {u"m0"}},
        {3, 1, {}},
        {100, 1, {}},
        {0x7FFFFFFF, 0x7FFFFFFF, {}},
        {0, 0, {}},
        {0, -1, {}},
        {-5, 2, {u"m2", u"m1"}},
    };
    for (const auto& c : cases) {
        const auto records = h->read(c.skip, c.count);
        EXPECT_EQ(Texts(records), c.expected) << "skip " << c.skip << " count " << c.count;
        // Nothing read is "nothing", never an empty list.
        EXPECT_EQ(static_cast<bool>(records), !c.expected.empty());
    }
}

// Both files are needed for a read; an index alone, even with a well-formed record, gives null.
TEST_F(HistoryTest, ReadOfMissingFilesIsNothing) {
    const auto h = make();
    EXPECT_FALSE(h->read(0, 5));
    std::filesystem::create_directories(*h->folderPath());
    store(*h->indexFilePath(), Concat({kHeader, Record(kT1, 1, 2, 0)}));
    EXPECT_FALSE(h->read(0, 5));  // the message file is missing
}

TEST_F(HistoryTest, ReadSkipsInvalidRecordsButCountsTheirPositions) {
    const auto h = make();
    const Bytes message = Concat({{0xFF, 0xFE}, Utf16(u"ab"), {0x0D, 0, 0x0A, 0}});  // 10 bytes
    // Seen from the newest, position 0 is the odd-length record, 1 to 4 are the invalid ones and 5
    // is "ab". The message file ends at byte 10, so 8 + 4 = 12 and offset 11 both lie outside, and
    // 0xFFFFFFFF + 2 would pass as 1 if the sum were kept in 32 bits. The three bytes at the end
    // do not fill a record and take no position.
    storeBoth(*h,
              Concat({kHeader,
                      Record(kT1, 1, 2, 4),           // "ab"
                      Record(kT1, 2, 2, 4),           // bad direction
                      Record(kT1, 0, 8, 4),           // runs past the end
                      Record(kT1, 0, 11, 0),          // starts past the end
                      Record(kT1, 1, 0xFFFFFFFF, 2),  // offset + length wraps in 32 bits
                      Record(kT1, 0, 3, 3),           // odd length keeps whole code units
                      {1, 2, 3}}),                    // torn tail
              message);
    const auto all = h->read(0, 10);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    // Three bytes hold one whole code unit and the odd byte is dropped. The offset is odd too, so
    // the unit straddles two characters and only its count is checked.
    EXPECT_EQ((*all)[0]->text->size(), 1u);
    EXPECT_EQ(*(*all)[1]->text, u"ab");
    // Skip counts positions, invalid ones included; count counts messages.
    EXPECT_EQ(Texts(h->read(1, 1)), std::vector<std::u16string>{u"ab"});
    EXPECT_EQ(Texts(h->read(5, 1)), std::vector<std::u16string>{u"ab"});
    EXPECT_EQ(Texts(h->read(6, 1)), std::vector<std::u16string>{});
}

TEST_F(HistoryTest, HeaderIsNeverReadAsARecord) {
    const auto h = make();
    // A header that would pass as a valid record of length 0.
    storeBoth(*h, Concat({Bytes(16, 0)}), {0xFF, 0xFE});
    // The index is exactly one header long, so it holds no records, however plausible those 16
    // bytes look.
    EXPECT_FALSE(h->read(0, 5));
}

// The 40 bytes are cut to 32 before the new record goes in. Written at byte 40 instead, it would
// sit across two record slots, and so would those after it.
TEST_F(HistoryTest, AppendCutsATornIndexBeforeAddingItsRecord) {
    const auto h = make();
    const Bytes message = {0xFF, 0xFE, 'a', 0, 0x0D, 0, 0x0A, 0};
    storeBoth(*h, Concat({kHeader, Record(kT1, 1, 2, 2), Bytes(8, 0xEE)}), message);  // 40 bytes
    ASSERT_TRUE(h->append(kT2, false, u"b"));
    // The new record's offset is 8, the length of the message file before the append.
    EXPECT_EQ(load(*h->indexFilePath()),
              Concat({kHeader, Record(kT1, 1, 2, 2), Record(kT2, 0, 8, 2)}));
    EXPECT_EQ(Texts(h->read(0, 5)), (std::vector<std::u16string>{u"b", u"a"}));
}

// Eight bytes cannot contain the header, so nothing of them is kept: the header is written anew
// and the first record follows it at byte 16. The message file holds just its mark, hence offset
// 2.
TEST_F(HistoryTest, AppendToAnIndexShorterThanItsHeaderRestoresTheHeader) {
    const auto h = make();
    storeBoth(*h, Bytes(8, 0xEE), {0xFF, 0xFE});
    ASSERT_TRUE(h->append(kT1, true, u"x"));
    EXPECT_EQ(load(*h->indexFilePath()), Concat({kHeader, Record(kT1, 1, 2, 2)}));
    EXPECT_EQ(Texts(h->read(0, 5)), std::vector<std::u16string>{u"x"});
}

// An append creates the account folder but not the directory above it, so a missing program
// directory makes it return false and leaves nothing behind.
TEST_F(HistoryTest, AppendFailsCleanlyWhenTheFolderCannotBeMade) {
    const auto h = make_t<History>(dir_ + "missing/", u"1", u"2");
    EXPECT_FALSE(h->append(kT1, true, u"x"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "missing"));
}

TEST_F(HistoryTest, AppendToALockedFileGivesUpAfterItsRetriesAndChangesNothing) {
    // Three attempts a millisecond apart keep the expected failures quick.
    const auto h = make_t<History>(dir_, u"1", u"2", SharingRetry{3, std::chrono::milliseconds(1)});
    ASSERT_TRUE(h->append(kT1, true, u"a"));
    const Bytes index = load(*h->indexFilePath());
    const Bytes message = load(*h->messageFilePath());
    // Each file is held in turn because the two failures differ: with the message file locked
    // nothing can be written, while with the index locked the text may already have reached the
    // message file.
    for (const auto& held : {*h->messageFilePath(), *h->indexFilePath()}) {
        File lock = File::open(held, FileAccess::Read, FileShare::None, FileCreate::OpenExisting);
        ASSERT_TRUE(lock.isOpen());
        EXPECT_FALSE(h->append(kT2, false, u"b")) << held;
        bool readHeld = false;
        // The flag tells a null caused by a lock, where a later read may succeed, from a null
        // because there is nothing to read.
        EXPECT_FALSE(h->read(0, 5, &readHeld)) << held;
        EXPECT_TRUE(readHeld) << held << ": empty for now, not for good";
    }
    // Starts as true so that the read has to clear it; contact 3 has no files at all.
    bool readHeld = true;
    EXPECT_FALSE(make_t<History>(dir_, u"1", u"3")->read(0, 5, &readHeld));
    EXPECT_FALSE(readHeld) << "no files: nothing there";
    // The text of the append that found the index locked stays unreferenced; no record
    // points at anything it should not.
    EXPECT_EQ(load(*h->indexFilePath()), index);
    EXPECT_EQ(Texts(h->read(0, 5)), std::vector<std::u16string>{u"a"});
    const Bytes messageAfter = load(*h->messageFilePath());
    ASSERT_GE(messageAfter.size(), message.size());
    // The message file may have grown by the text that got no record, so only the part written
    // before the failures is compared, not the whole file.
    EXPECT_TRUE(std::equal(message.begin(), message.end(), messageAfter.begin()));
}

// The holder lets go after 150 ms, so the default retries used by make() have to last longer than
// that for the append to succeed.
TEST_F(HistoryTest, AppendWaitsForAShortHolder) {
    const auto h = make();
    ASSERT_TRUE(h->append(kT1, true, u"a"));
    File lock = File::open(*h->messageFilePath(), FileAccess::Read, FileShare::None,
                           FileCreate::OpenExisting);
    ASSERT_TRUE(lock.isOpen());
    // Nothing between the thread's start and its join can return early, as the fatal assertions
    // come before it. Destroying a thread that was not joined would end the program, and the
    // thread still uses lock by reference.
    std::thread release([&lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        lock.close();
    });
    const bool appended = h->append(kT2, false, u"b");
    release.join();
    EXPECT_TRUE(appended);
    EXPECT_EQ(Texts(h->read(0, 5)), (std::vector<std::u16string>{u"b", u"a"}));
}

// The files stay open between appends; an append after the files were removed, or
// replaced by others renamed over them, writes to what the paths name now.
TEST_F(HistoryTest, AppendsFollowFilesRemovedOrReplacedBetweenThem) {
    struct Case {
        const char* what;
        bool replace;
        std::vector<std::u16string> expected;
    };
    // "x" is missing from both results because it went into the files that were then removed or
    // replaced. The copies were taken after "a", so only the replaced case still has it.
    const Case cases[] = {
        {"removed", false, {u"b"}},
        {"replaced", true, {u"b", u"a"}},
    };
    for (const Case& c : cases) {
        // A contact for each case keeps the files of the first out of the second.
        const auto h = make(c.replace ? u"21" : u"20");
        ASSERT_TRUE(h->append(kT1, true, u"a"));
        const std::string paths[] = {*h->messageFilePath(), *h->indexFilePath()};
        for (const std::string& path : paths) {
            if (c.replace) {
                std::filesystem::copy_file(path, path + ".copy");
            }
        }
        // Comes after the copying, so that h has just used the old files when the paths change
        // underneath it.
        ASSERT_TRUE(h->append(kT2, true, u"x"));
        // Index and message file are exchanged together; a new index beside an old message file
        // would hold offsets that belong to other text.
        for (const std::string& path : paths) {
            if (c.replace) {
                std::filesystem::rename(path + ".copy", path);
            } else {
                std::filesystem::remove(path);
            }
        }
        ASSERT_TRUE(h->append(kT3, false, u"b")) << c.what;
        EXPECT_EQ(Texts(h->read(0, 5)), c.expected) << c.what;
    }
}

// Both threads share one History. If two appends picked the same offset or the same record slot, a
// text would be lost or doubled, and the final counts and sizes would not add up.
TEST_F(HistoryTest, TwoThreadsAppendingLoseNothing) {
    const auto h = make();
    constexpr int kEach = 20;
    auto writer = [&h](char16_t tag) {
        for (int i = 0; i < kEach; ++i) {
            // The tag plus one code unit from '0' upwards makes 40 different texts of equal
            // length, which the size sums below depend on.
            EXPECT_TRUE(h->append(kT1, tag == u'a', std::u16string(1, tag) + char16_t(u'0' + i)));
        }
    };
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    auto texts = Texts(h->read(0, 1000));
    ASSERT_EQ(texts.size(), 2u * kEach);
    std::sort(texts.begin(), texts.end());
    // After sorting, equal texts would be neighbours, so finding none together with the count of
    // 40 means that each text arrived exactly once.
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    // One header and 40 records make 16 * 41 = 656 bytes. Each message takes 4 bytes of text and 4
    // of CR LF, so the message file has 2 + 40 * 8 = 322.
    EXPECT_EQ(load(*h->indexFilePath()).size(), 16u * (2 * kEach + 1));
    EXPECT_EQ(load(*h->messageFilePath()).size(), 2u + 2 * kEach * 8);
}

// The files stay open through a burst, but each append holds them only while it writes:
// a reader in between gets whole messages, newest first, never a torn one.
TEST_F(HistoryTest, ReadsDuringABurstSeeWholeMessagesInOrder) {
    const auto h = make();
    constexpr int kMessages = 400;
    // The text of a message is its number in decimal, which lets the reader work out what must
    // stand below the newest one.
    const auto text = [](int i) {
        const std::string digits = std::to_string(i);
        return std::u16string(digits.begin(), digits.end());
    };
    std::atomic<bool> done{false};
    std::atomic<int> pages{0};
    std::thread writer([&] {
        for (int i = 0; i < kMessages; ++i) {
            EXPECT_TRUE(h->append(kT1, true, text(i)));
            // The second half runs only once a reader has met the burst.
            while (i == kMessages / 2 && pages == 0) {
                std::this_thread::yield();
            }
        }
        done = true;
    });
    while (!done) {
        const std::vector<std::u16string> page = Texts(h->read(0, 5));
        // Empty is expected before the first append, and also whenever the writer holds the files
        // during the read.
        if (page.empty()) {
            continue;
        }
        ++pages;
        const int newest = std::stoi(std::string(page.front().begin(), page.front().end()));
        for (size_t k = 0; k < page.size(); ++k) {
            // If the page starts with 57, it must go on with 56, 55 and so on without a gap. A
            // fatal assertion here would leave the function with the writer still running and
            // unjoined.
            EXPECT_EQ(page[k], text(newest - static_cast<int>(k)));
        }
    }
    writer.join();
    EXPECT_EQ(Texts(h->read(0, 1)), std::vector<std::u16string>{text(kMessages - 1)});
}

// A name made up of ASCII digits is kept. Otherwise the result is "x" and four hex digits for each
// UTF-16 code unit, digits included, so "a/b" becomes x 0061 002f 0062. No path separator or dot
// can survive, and the leading x keeps encoded names apart from plain numbers.
TEST(SafeFileName, KeepsDigitsAndEncodesEverythingElse) {
    const struct {
        std::u16string uin;
        std::string name;
    } cases[] = {
        {u"123456", "123456"},
        {u"007", "007"},
        {u"", "x"},
        {u"..", "x002e002e"},
        {u"../x", "x002e002e002f0078"},
        {u"a/b", "x0061002f0062"},
        {u"12 3", "x0031003200200033"},
        {u"\u0661", "x0661"},  // a digit, but not an ASCII one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.uin), c.name);
    }
}

TEST_F(HistoryTest, LongNamesAreShortenedToDistinctFilesThatHoldTheirMessages) {
    const std::u16string stem(60, u'n');
    // The first two share 60 characters, which already encode to 1 + 60 * 4 = 241, so cutting the
    // encoded form at 200 would give them the same file. The last one shows that plain digits are
    // subject to the limit too.
    const std::u16string names[] = {stem + u"-first-sender-with-a-long-name",
                                    stem + u"-second-sender-with-a-long-name",
                                    std::u16string(300, u'\u0416'), std::u16string(250, u'7')};
    std::set<std::string> seen;
    for (const std::u16string& name : names) {
        const std::string file = SafeFileName(name);
        // The suffix "_idx.dat" or "_msg.txt" adds 8 more, which keeps the file name below the 255
        // bytes that common file systems allow.
        EXPECT_LE(file.size(), 200u) << file;
        EXPECT_EQ(SafeFileName(name), file) << "the same UIN always gets the same name";
        seen.insert(file);
        const t_ptr<History> history = make_t<History>(dir_, u"1", name);
        ASSERT_TRUE(history->append(kT1, true, u"kept"));
        // A second History has to find the message through a newly computed name. Exactly one
        // record also means that no earlier name in the list was given the same file.
        const s_ptr<HistoryRecordList> read = make_t<History>(dir_, u"1", name)->read(0, 10);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), 1u);
    }
    EXPECT_EQ(seen.size(), std::size(names));
    // Names that fit keep the form their files already have.
    EXPECT_EQ(SafeFileName(std::u16string(200, u'7')), std::string(200, '7'));
    EXPECT_EQ(SafeFileName(std::u16string(49, u'a')).size(), 197u);
}

// Each value is used once as the account and once as the contact, because both become part of a
// path.
TEST_F(HistoryTest, HostileUinsStayInsideTheProgramDirectory) {
    const std::u16string hostile[] = {u"../x", u"a/b", u"", u"..", u"/tmp/evil", u"."};
    for (const auto& uin : hostile) {
        EXPECT_TRUE(make_t<History>(dir_, uin, u"1")->append(kT1, true, u"t"));
        EXPECT_TRUE(make_t<History>(dir_, u"1", uin)->append(kT1, true, u"t"));
    }
    // A name too long to encode whole is shortened, still inside its account's folder.
    EXPECT_TRUE(make_t<History>(dir_, u"1", std::u16string(300, u'/'))->append(kT1, true, u"t"));
    const std::filesystem::path root = std::filesystem::canonical(dir_);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto rel = std::filesystem::relative(entry.path(), root);
        EXPECT_EQ(rel.string().find(".."), std::string::npos) << rel;
        if (entry.is_regular_file()) {
            ++files;
            // Every file must sit exactly two levels down, account folder and then file; a
            // separator left in a name would change the depth.
            EXPECT_EQ(entry.path().parent_path().parent_path(), root) << rel;
        }
    }
    // Two files per append, each in its own account folder or under "1".
    EXPECT_EQ(files, 4u * std::size(hostile) + 2u);
    // dir_ ends in a slash, so the first parent_path only removes that and the second goes up one
    // level, to where an unencoded "../x" would have put its folder.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(dir_).parent_path().parent_path() / "x"));
}

// Collects the reports of check.
class Reports : public ICheckHistoryMessageHandler {
public:
    void onCheckHistoryMessage(const std::u16string& text) override { texts.push_back(text); }
    std::vector<std::u16string> texts;
};

using Texts16 = std::vector<std::u16string>;

TEST_F(HistoryTest, CheckOfAHistoryInOrderReportsNothing) {
    const auto h = make();
    Reports reports;
    // Having neither file counts as being in order, unlike an index without its message file,
    // which makes check fail.
    EXPECT_TRUE(h->check(&reports));  // no files at all
    std::filesystem::create_directories(*h->folderPath());
    store(*h->messageFilePath(), {0xFF, 0xFE});
    // An index of zero bytes is accepted as it is: check does not add the missing header.
    for (const Bytes& index : {Bytes{}, kHeader}) {
        store(*h->indexFilePath(), index);
        EXPECT_TRUE(h->check(&reports));
        EXPECT_EQ(load(*h->indexFilePath()), index);
    }
    ASSERT_TRUE(h->append(kT1, true, u"a"));
    ASSERT_TRUE(h->append(kT2, false, u"b"));
    const Bytes before = load(*h->indexFilePath());
    EXPECT_TRUE(h->check(&reports));
    // The handler is optional; without one check still runs and returns its result.
    EXPECT_TRUE(h->check(nullptr));
    EXPECT_EQ(load(*h->indexFilePath()), before);
    // The reports were not cleared in between, so this covers all the checks above that were given
    // the handler.
    EXPECT_EQ(reports.texts, Texts16{});
}

TEST_F(HistoryTest, CheckCutsABadLengthAndChecksTheRest) {
    const auto h = make();
    const Bytes message = {0xFF, 0xFE, 'a', 0, 0x0D, 0, 0x0A, 0};
    storeBoth(*h, Concat({kHeader, Record(kT1, 1, 2, 2), Bytes(8, 0xEE)}), message);
    Reports reports;
    EXPECT_TRUE(h->check(&reports));
    // Cutting the 40 bytes to 32 gives this one report; "IDX: truncating" appears only when whole
    // records are dropped.
    EXPECT_EQ(reports.texts, Texts16{u"IDX: bad length, truncating"});
    EXPECT_EQ(load(*h->indexFilePath()), Concat({kHeader, Record(kT1, 1, 2, 2)}));
    EXPECT_EQ(load(*h->messageFilePath()), message);
}

TEST_F(HistoryTest, CheckDropsInvalidRecordsAndKeepsTheOrderOfTheOthers) {
    const auto h = make();
    ASSERT_TRUE(h->append(kT1, true, u"one"));          // offset 2, 6 bytes
    ASSERT_TRUE(h->append(kT2, false, u"two"));         // offset 12, 6 bytes
    const Bytes message = load(*h->messageFilePath());  // 22 bytes
    // Of the five records the second, third and fifth are invalid: 20 + 4 = 24 lies past the 22
    // bytes, 2 is no direction, and 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits.
    storeBoth(*h,
              Concat({kHeader, Record(kT1, 1, 2, 6), Record(kT3, 0, 20, 4), Record(kT2, 2, 12, 6),
                      Record(kT2, 0, 12, 6), Record(kT3, 1, 0xFFFFFFF0, 0x20)}),
              message);
    Reports reports;
    EXPECT_TRUE(h->check(&reports));
    EXPECT_EQ(reports.texts, (Texts16{u"IDX: invalid record", u"IDX: invalid record",
                                      u"IDX: invalid record", u"IDX: truncating"}));
    // The fourth record moves up into the second slot and the index shrinks from 96 to 48 bytes.
    // Offsets stay as they were, because the message file is not rearranged.
    EXPECT_EQ(load(*h->indexFilePath()),
              Concat({kHeader, Record(kT1, 1, 2, 6), Record(kT2, 0, 12, 6)}));
    EXPECT_EQ(load(*h->messageFilePath()), message);
    EXPECT_EQ(Texts(h->read(0, 5)), (Texts16{u"two", u"one"}));
}

TEST_F(HistoryTest, CheckRestoresALostByteOrderMark) {
    const auto h = make();
    for (const char16_t* text : {u"first", u"second"}) {
        ASSERT_TRUE(h->append(kT1, true, text));
    }
    const Bytes whole = load(*h->messageFilePath());
    const Bytes index = load(*h->indexFilePath());
    // Drops the two mark bytes, so all text sits two bytes before its recorded offset and "first"
    // reads as "irst" plus a CR. Both records still lie within the file, so checking ranges alone
    // would not notice.
    store(*h->messageFilePath(), Bytes(whole.begin() + 2, whole.end()));
    ASSERT_NE(Texts(h->read(0, 5)), (Texts16{u"second", u"first"})) << "read two bytes off";

    Reports reports;
    EXPECT_TRUE(h->check(&reports));
    EXPECT_EQ(reports.texts, Texts16{u"MSG: byte order mark missing, restoring it"});
    // The mark is inserted in front rather than written over the first character; that moves the
    // text back to its recorded offsets, and the index needs no change.
    EXPECT_EQ(load(*h->messageFilePath()), whole);
    EXPECT_EQ(load(*h->indexFilePath()), index);
    EXPECT_EQ(Texts(h->read(0, 5)), (Texts16{u"second", u"first"}));
    reports.texts.clear();
    EXPECT_TRUE(h->check(&reports));
    EXPECT_EQ(reports.texts, Texts16{});
}

TEST_F(HistoryTest, CheckAfterTheMessageFileWasCutDropsWhatItLost) {
    const auto h = make();
    for (const char16_t* text : {u"first", u"second", u"third"}) {
        ASSERT_TRUE(h->append(kT1, true, text));
    }
    // "first" ends at 12 and its CR LF at 16, where "second" starts; 16 + 12 = 28 is past the new
    // end, and "third" at 32 begins beyond it.
    std::filesystem::resize_file(*h->messageFilePath(), 20);  // inside "second"
    Reports reports;
    EXPECT_TRUE(h->check(&reports));
    EXPECT_EQ(reports.texts,
              (Texts16{u"IDX: invalid record", u"IDX: invalid record", u"IDX: truncating"}));
    EXPECT_EQ(load(*h->indexFilePath()).size(), 32u);
    EXPECT_EQ(Texts(h->read(0, 5)), Texts16{u"first"});
    // The next message goes after what is left and is found again.
    ASSERT_TRUE(h->append(kT2, false, u"4th"));
    EXPECT_EQ(Texts(h->read(0, 5)), (Texts16{u"4th", u"first"}));
}

TEST_F(HistoryTest, CheckFailuresReportWhyAndLeaveTheIndexAlone) {
    // Two attempts a millisecond apart, as one step below keeps the file locked for the whole
    // check.
    const auto h = make_t<History>(dir_, u"1", u"2", SharingRetry{2, std::chrono::milliseconds(1)});
    std::filesystem::create_directories(*h->folderPath());
    const Bytes index = Concat({kHeader, Record(kT1, 1, 2, 2)});
    Reports reports;

    store(*h->indexFilePath(), index);
    EXPECT_FALSE(h->check(&reports));
    EXPECT_EQ(reports.texts, Texts16{u"MSG: file does not exist"});

    reports.texts.clear();
    // The link names itself, so something exists at the path but opening it fails. That has to be
    // reported differently from a missing file.
    std::filesystem::create_symlink("2_msg.txt", *h->messageFilePath());  // a loop
    EXPECT_FALSE(h->check(&reports));
    EXPECT_EQ(reports.texts, Texts16{u"MSG: can't open file"});
    std::filesystem::remove(*h->messageFilePath());

    reports.texts.clear();
    store(*h->messageFilePath(), {0xFF, 0xFE});
    {
        // The holder still lets others read, yet check fails: it needs more access than that, as
        // it may have to repair the file. The block ends the lock before the next step.
        File lock = File::open(*h->messageFilePath(), FileAccess::Read, FileShare::Read,
                               FileCreate::OpenExisting);
        EXPECT_FALSE(h->check(&reports));  // still held after the retries
    }
    EXPECT_EQ(reports.texts, Texts16{u"MSG: can't open file"});
    EXPECT_EQ(load(*h->indexFilePath()), index);

    reports.texts.clear();
    // The message file is in order and free again by now, so check gets as far as the index and
    // the report names that instead.
    std::filesystem::remove(*h->indexFilePath());
    std::filesystem::create_symlink("2_idx.dat", *h->indexFilePath());
    EXPECT_FALSE(h->check(&reports));
    EXPECT_EQ(reports.texts, Texts16{u"IDX: can't open file"});
}

TEST_F(HistoryTest, GarbageFilesNeitherCrashNorReadPastTheirEnds) {
    const auto h = make();
    // A header, 63 records and 5 stray bytes. The fixed seed yields the same content in every run,
    // so a failure can be repeated.
    Bytes garbage(16 * 64 + 5);
    uint32_t seed = 12345;
    for (auto& b : garbage) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // Half the records claim the whole 4 GiB range.
    for (size_t r = 16; r + 16 <= garbage.size(); r += 32) {
        // A valid direction is forced so that these records are not rejected for that alone, and
        // the bounds check has to deal with a length of 0xFFFFFFFF.
        garbage[r + 7] = 0;
        std::fill_n(garbage.begin() + static_cast<long>(r + 12), 4, 0xFF);
    }
    storeBoth(*h, garbage, Bytes(garbage.begin(), garbage.begin() + 100));
    const auto records = h->read(0, 1000);
    // A null result is replaced by an empty list; the loop keeps that temporary alive until it
    // ends.
    for (const auto& r : records ? *records : HistoryRecordList{}) {
        // The message file has 100 bytes, so no text within it can exceed 50 code units.
        EXPECT_LE(r->text->size(), 50u);
    }
    Reports reports;
    EXPECT_TRUE(h->check(&reports));
    ASSERT_GE(reports.texts.size(), 2u);
    // The message file is checked before the index, which fixes the order of the first two
    // reports.
    EXPECT_EQ(reports.texts[0], u"MSG: byte order mark missing, restoring it");
    EXPECT_EQ(reports.texts[1], u"IDX: bad length, truncating");
    EXPECT_EQ(load(*h->indexFilePath()).size() % 16, 0u);
    // What survived the check is all readable, and appending still works.
    const auto kept = (load(*h->indexFilePath()).size() - 16) / 16;
    const auto after = h->read(0, 1000);
    // Read skips what it finds invalid, so equal counts mean that check dropped at least
    // everything read would have. With no record left, read gives null, which counts as 0.
    EXPECT_EQ(after ? after->size() : 0u, kept);
    EXPECT_TRUE(h->append(kT1, true, u"ok"));
    EXPECT_EQ(*(*h->read(0, 1))[0]->text, u"ok");
}

TEST(OpenRetrying, GivesUpAfterItsAttemptsAndReportsTheSharingViolation) {
    const TempDir temp("vastren-retry");
    ASSERT_FALSE(temp.path().empty());
    const std::string path = temp.file("f");
    File held = File::open(path, FileAccess::ReadWrite, FileShare::None, FileCreate::CreateNew);
    ASSERT_TRUE(held.isOpen());
    // Starts as None, so the violation seen below must come from OpenRetrying; the later success
    // has to set it back.
    FileError err = FileError::None;
    const File second =
        OpenRetrying(path, FileAccess::Read, FileShare::Read, FileCreate::OpenExisting, &err,
                     SharingRetry{3, std::chrono::milliseconds(1)});
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(err, FileError::SharingViolation);
    held.close();
    const File third =
        OpenRetrying(path, FileAccess::Read, FileShare::Read, FileCreate::OpenExisting, &err);
    EXPECT_TRUE(third.isOpen());
    EXPECT_EQ(err, FileError::None);
}

}  // namespace
}  // namespace vastren
