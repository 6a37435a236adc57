// SYSTEMTIME as the plain struct of eight 16-bit fields, with local time from the
// system zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace vastren {

struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;

    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

SYSTEMTIME GetLocalTime();
SYSTEMTIME GetSystemTimeUtc();
// A UTC time turned into local time by the zone's rules for that instant.
SYSTEMTIME UtcToLocal(const SYSTEMTIME& utc);
SYSTEMTIME FromUnixTime(std::time_t seconds, bool local);

}  // namespace vastren
