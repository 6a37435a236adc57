// The history checker against files the client's own history code writes, and against
// the damage it must notice.
#include <gtest/gtest.h>

#include <fstream>

#include "history/history.h"
#include "history_files.h"
#include "process.h"

namespace vastren::e2e {
namespace {

// The fields not set here, such as the milliseconds, stay zero.
SYSTEMTIME At(int hour, int minute, int second) {
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = static_cast<uint16_t>(hour);
    time.wMinute = static_cast<uint16_t>(minute);
    time.wSecond = static_cast<uint16_t>(second);
    return time;
}

// Writes three messages through the client's History before each test: plain text, text beyond
// ASCII and an empty text. The expected list mirrors them and sets no time window, so any valid
// calendar time is accepted unless a test narrows it.
class HistoryFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        History history(dir.path() + "/", u"1000", u"2000");
        ASSERT_TRUE(history.append(At(9, 7, 1), true, u"hi there"));
        ASSERT_TRUE(history.append(At(9, 7, 30), false, u"\u0416\u00fc"));
        ASSERT_TRUE(history.append(At(9, 8, 0), true, u""));
    }

    // Flips the lowest bit of one byte, so a second call with the same position restores the file.
    void corrupt(const std::string& path, size_t at) const {
        std::string bytes = ReadFile(path);
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        ASSERT_TRUE(WriteFile(path, bytes));
    }

    TempDir dir{"vastren-e2e"};
    const HistoryPaths paths = HistoryFilesOf(dir.path(), "1000", "2000");
    std::vector<ExpectedMessage> expected{
        {true, u"hi there"}, {false, u"\u0416\u00fc"}, {true, u""}};
};

TEST_F(HistoryFilesTest, AcceptsWhatTheHistoryWrote) {
    EXPECT_EQ(CheckHistoryFiles(paths, expected), "");
    const std::vector<RecordTime> times = RecordTimes(ReadFile(paths.index));
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[1].year, 2026);
    EXPECT_EQ(times[1].second, 30);
}

TEST_F(HistoryFilesTest, KnowsTheLayoutByHeart) {
    const std::string message = ReadFile(paths.message);
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(message.substr(0, 6), std::string("\xFF\xFEh\0i\0", 6));
    const std::string index = ReadFile(paths.index);
    // The header and three records of 16 bytes each.
    ASSERT_EQ(index.size(), 64u);
    EXPECT_EQ(index.substr(0, 16), std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    // The second text starts after the first one's 8 units and its CR LF.
    EXPECT_EQ(index.substr(32, 16),
              std::string("\xEA\x07\x03\x05\x09\x07\x1E\x00\x16\0\0\0\x04\0\0\0", 16));
}

TEST_F(HistoryFilesTest, NoticesAChangedText) {
    expected[0].text = u"hi there!";
    EXPECT_NE(CheckHistoryFiles(paths, expected), "");
}

TEST_F(HistoryFilesTest, NoticesAWrongDirection) {
    // The message file does not record the direction, so only the index can reveal this.
    expected[1].incoming = true;
    EXPECT_NE(CheckHistoryFiles(paths, expected), "");
}

TEST_F(HistoryFilesTest, NoticesAMissingMessage) {
    // The dropped message has an empty text, yet its CR LF and its index record remain in the
    // files.
    expected.pop_back();
    EXPECT_NE(CheckHistoryFiles(paths, expected), "");
}

TEST_F(HistoryFilesTest, NoticesADamagedHeaderOffsetOrByteOrderMark) {
    corrupt(paths.index, 4);
    EXPECT_NE(CheckHistoryFiles(paths, expected), "");
    // Undoes the damage, so that the next check sees one fault at a time.
    corrupt(paths.index, 4);
    // Byte 8 of the first record is the low byte of its text offset, which changes from 2 to 3.
    corrupt(paths.index, 16 + 8);
    EXPECT_NE(CheckHistoryFiles(paths, expected), "");
    corrupt(paths.index, 16 + 8);
    corrupt(paths.message, 1);
    EXPECT_NE(CheckHistoryFiles(paths, expected), "");
}

TEST_F(HistoryFilesTest, NoticesATimeOutsideTheRun) {
    std::tm day{};
    day.tm_year = 2026 - 1900;
    // tm_mon counts from 0, so 2 is March.
    day.tm_mon = 2;
    day.tm_mday = 5;
    day.tm_hour = 9;
    day.tm_min = 7;
    day.tm_isdst = -1;
    const std::time_t start = std::mktime(&day);
    expected[0].earliest = start;
    expected[0].latest = start + 5;
    EXPECT_EQ(CheckHistoryFiles(paths, expected), "");
    // The record is dated 9:07:01, one second after start, so a window that ends at start just
    // misses it.
    expected[0].latest = start;
    EXPECT_NE(CheckHistoryFiles(paths, expected), "");
}

TEST(HistoryFiles, MissingFilesDiffer) {
    const TempDir dir{"vastren-e2e"};
    EXPECT_NE(CheckHistoryFiles(HistoryFilesOf(dir.path(), "1", "2"), {{true, u"x"}}), "");
}

}  // namespace
}  // namespace vastren::e2e
