#include "history/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vastren {
namespace {

using Bytes = std::vector<uint8_t>;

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

Bytes U32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Utf16(const std::u16string& text) {
    Bytes out;
    for (const char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

const Bytes kHeader = Cat({U32(1), Bytes(12, 0)});

Bytes Record(const SYSTEMTIME& t, uint8_t direction, uint32_t offset, uint32_t length) {
    return Cat({{static_cast<uint8_t>(t.wYear), static_cast<uint8_t>(t.wYear >> 8),
                 static_cast<uint8_t>(t.wMonth), static_cast<uint8_t>(t.wDay),
                 static_cast<uint8_t>(t.wHour), static_cast<uint8_t>(t.wMinute),
                 static_cast<uint8_t>(t.wSecond), direction},
                U32(offset),
                U32(length)});
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vastren-history-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = std::string(tmpl) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    t_ptr<History> make(const std::u16string& contact = u"7654321") const {
        return make_t<History>(dir_, u"123456", contact);
    }

    static Bytes load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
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

    std::string dir_;
};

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
              Cat({{0xFF, 0xFE}, Utf16(u"Hi"), {0x0D, 0x00, 0x0A, 0x00}}));
    EXPECT_EQ(load(*h->indexFilePath()), Cat({kHeader, Record(kT1, 1, 2, 4)}));
}

}  // namespace
}  // namespace vastren
