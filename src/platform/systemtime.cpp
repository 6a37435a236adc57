#include "platform/systemtime.h"

#include <chrono>

namespace vastren {
namespace {

SYSTEMTIME FromTm(const std::tm& tm, int milliseconds) {
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    st.wDay = static_cast<uint16_t>(tm.tm_mday);
    st.wHour = static_cast<uint16_t>(tm.tm_hour);
    st.wMinute = static_cast<uint16_t>(tm.tm_min);
    st.wSecond = static_cast<uint16_t>(tm.tm_sec);
    st.wMilliseconds = static_cast<uint16_t>(milliseconds);
    return st;
}

// The broken-down form of one second; within that second only the milliseconds move.
struct SecondMemo {
    std::time_t second = -1;
    SYSTEMTIME time;
};

SYSTEMTIME Now(bool local) {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    const auto second = static_cast<std::time_t>(ms.count() / 1000);
    // Every received message is stamped, and the zone conversion costs more than the rest
    // of reading a short message; one memo per thread and kind needs no lock.
    thread_local SecondMemo memos[2];
    SecondMemo& memo = memos[local ? 1 : 0];
    if (memo.second != second) {
        memo.time = FromUnixTime(second, local);
        memo.second = second;
    }
    SYSTEMTIME st = memo.time;
    st.wMilliseconds = static_cast<uint16_t>(ms.count() % 1000);
    return st;
}

}  // namespace

SYSTEMTIME FromUnixTime(std::time_t seconds, bool local) {
    std::tm tm{};
    if (local) {
        localtime_r(&seconds, &tm);
    } else {
        gmtime_r(&seconds, &tm);
    }
    return FromTm(tm, 0);
}

SYSTEMTIME GetLocalTime() {
    return Now(true);
}

SYSTEMTIME GetSystemTimeUtc() {
    return Now(false);
}

SYSTEMTIME UtcToLocal(const SYSTEMTIME& utc) {
    std::tm tm{};
    tm.tm_year = utc.wYear - 1900;
    tm.tm_mon = utc.wMonth - 1;
    tm.tm_mday = utc.wDay;
    tm.tm_hour = utc.wHour;
    tm.tm_min = utc.wMinute;
    tm.tm_sec = utc.wSecond;
    SYSTEMTIME local = FromUnixTime(timegm(&tm), true);
    local.wMilliseconds = utc.wMilliseconds;
    return local;
}

}  // namespace vastren
