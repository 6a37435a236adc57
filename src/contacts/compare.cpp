#include "contacts/compare.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace vastren {
namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Up to 19 decimal digits always fit in 64 bits.
constexpr size_t kMaxValueDigits = 19;

// The significant digits of the leading number: leading zeros dropped.
std::u16string_view SignificantDigits(std::u16string_view text) {
    const auto end = std::find_if_not(text.begin(), text.end(), IsDigit);
    auto begin = text.begin();
    while (begin != end && *begin == u'0') {
        ++begin;
    }
    return text.substr(static_cast<size_t>(begin - text.begin()), static_cast<size_t>(end - begin));
}

uint64_t ValueOf(std::u16string_view digits) {
    if (digits.size() > kMaxValueDigits) {
        return 0;
    }
    uint64_t value = 0;
    for (const char16_t c : digits) {
        value = value * 10 + static_cast<uint64_t>(c - u'0');
    }
    return value;
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Code-unit order of two texts, four units compared at a time while they agree: UINs
// that are not numbers often share a long beginning.
int CompareUnits(std::u16string_view a, std::u16string_view b) {
    const size_t common = std::min(a.size(), b.size());
    size_t at = 0;
    for (; at + 4 <= common; at += 4) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a.data() + at, sizeof x);
        std::memcpy(&y, b.data() + at, sizeof y);
        if (x != y) {
            break;
        }
    }
    for (; at < common; ++at) {
        if (a[at] != b[at]) {
            return a[at] < b[at] ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The C and POSIX locales come out of ICU as en_US_POSIX, whose collation tells
// upper from lower case at the first level; the root rules stand in for them.
const char* CollationLocale() {
    const std::string_view locale = uloc_getDefault();
    return locale.starts_with("en_US_POSIX") ? "" : nullptr;
}

CollatorPtr OpenCollator() {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(CollationLocale(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    // "Contact 4" before "Contact 10", as people count.
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return collator;
}

// A collator is not safe for concurrent use, so each thread opens its own once.
UCollator* ThreadCollator() {
    thread_local const CollatorPtr collator = OpenCollator();
    return collator.get();
}

}  // namespace

UinKey::UinKey(std::u16string_view text) {
    const std::u16string_view significant = SignificantDigits(text);
    digits = significant.size();
    value = ValueOf(significant);
}

int CompareUins(std::u16string_view a, std::u16string_view b) {
    const std::u16string_view da = SignificantDigits(a);
    const std::u16string_view db = SignificantDigits(b);
    if (da.size() != db.size()) {
        return da.size() < db.size() ? -1 : 1;
    }
    if (const int byValue = da.compare(db); byValue != 0) {
        return Sign(byValue);
    }
    return CompareUnits(a, b);
}

int CompareUins(std::u16string_view a, const UinKey& keyA, std::u16string_view b,
                const UinKey& keyB) {
    // Without leading zeros, more digits means a larger value.
    if (keyA.digits != keyB.digits) {
        return keyA.digits < keyB.digits ? -1 : 1;
    }
    if (keyA.digits > kMaxValueDigits) {
        return CompareUins(a, b);
    }
    if (keyA.value != keyB.value) {
        return keyA.value < keyB.value ? -1 : 1;
    }
    return CompareUnits(a, b);
}

int CompareNamesIgnoreCase(const std::u16string& a, const std::u16string& b) {
    UCollator* collator = ThreadCollator();
    if (!collator) {
        return Sign(a.compare(b));
    }
    const auto length = [](const std::u16string& s) {
        return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
    };
    switch (ucol_strcoll(collator, a.data(), length(a), b.data(), length(b))) {
        case UCOL_LESS:
            return -1;
        case UCOL_GREATER:
            return 1;
        default:
            return 0;
    }
}

std::string NameSortKey(const std::u16string& name) {
    UCollator* collator = ThreadCollator();
    std::string key;
    if (!collator) {
        // The code units, high byte first: the order of the plain comparison above.
        key.reserve(2 * name.size());
        for (const char16_t c : name) {
            key.push_back(static_cast<char>(c >> 8));
            key.push_back(static_cast<char>(c & 0xFF));
        }
        return key;
    }
    const auto length = static_cast<int32_t>(std::min<size_t>(name.size(), INT32_MAX));
    // Most keys fit here, and the key is then made at its exact size: one per contact of
    // a long list is kept, and a short one needs no memory of its own.
    uint8_t buffer[64];
    int32_t needed =
        ucol_getSortKey(collator, name.data(), length, buffer, static_cast<int32_t>(sizeof buffer));
    // The key ends in a zero byte, which the comparison does not need.
    if (needed <= static_cast<int32_t>(sizeof buffer)) {
        return needed > 0 ? std::string(reinterpret_cast<const char*>(buffer),
                                        static_cast<size_t>(needed) - 1)
                          : std::string();
    }
    key.resize(static_cast<size_t>(needed));
    needed = ucol_getSortKey(collator, name.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                             static_cast<int32_t>(key.size()));
    key.resize(needed > 0 ? static_cast<size_t>(needed) - 1 : 0);
    return key;
}

static_assert(sizeof(SortKey) == 32, "a sort key fills half a cache line");

SortKey::SortKey(std::string_view bytes) {
    if (bytes.size() <= bytes_.size()) {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin());
        size_ = static_cast<uint8_t>(bytes.size());
        return;
    }
    auto block = std::make_unique_for_overwrite<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    const Outside outside{block.release(), bytes.size()};
    std::memcpy(bytes_.data(), &outside, sizeof outside);
    size_ = kOutside;
}

SortKey::SortKey(SortKey&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
    other.size_ = 0;
}

SortKey& SortKey::operator=(SortKey&& other) noexcept {
    if (this != &other) {
        Free();
        bytes_ = other.bytes_;
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SortKey::~SortKey() {
    Free();
}

SortKey::Outside SortKey::ReadOutside() const {
    Outside outside{};
    std::memcpy(&outside, bytes_.data(), sizeof outside);
    return outside;
}

void SortKey::Free() {
    if (size_ == kOutside) {
        const std::unique_ptr<char[]> owned(ReadOutside().bytes);
        size_ = 0;
    }
}

std::string_view SortKey::View() const {
    if (size_ != kOutside) {
        return {bytes_.data(), size_};
    }
    const Outside outside = ReadOutside();
    return {outside.bytes, outside.size};
}

}  // namespace vastren
