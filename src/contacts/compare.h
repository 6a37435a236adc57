// The two comparisons behind the contact orders: UINs by numeric value and names
// case-insensitively in the user's locale.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vastren {

// What the numeric order needs of a UIN text, worked out once so that searches
// compare numbers instead of scanning digits again. Holds nothing of the text.
struct UinKey {
    explicit UinKey(std::u16string_view text);
    UinKey(size_t digits, uint64_t value) : digits(digits), value(value) {}

    // Significant digits of the leading number (leading zeros dropped).
    size_t digits = 0;
    // Their value, when there are few enough to fit in 64 bits.
    uint64_t value = 0;
};

// Orders UIN texts by their base-10 value (the leading digits, of any length).
// Texts of equal value are then ordered by their code units, so only identical
// texts compare equal and a lookup never returns a contact with another UIN.
int CompareUins(std::u16string_view a, std::u16string_view b);

// The same order, for texts whose keys are at hand.
int CompareUins(std::u16string_view a, const UinKey& keyA, std::u16string_view b,
                const UinKey& keyB);

// Locale-aware comparison ignoring case (collator of the default locale at
// secondary strength, digits compared as numbers); negative, zero or positive.
int CompareNamesIgnoreCase(const std::u16string& a, const std::u16string& b);

// A byte string whose order (std::string::compare) is that of CompareNamesIgnoreCase, made
// once per name so that sorting and searching compare bytes instead of collating again.
std::string NameSortKey(const std::u16string& name);

// A name's sort key as a contact keeps it: the keys of most names fit inside its 32 bytes,
// longer ones get a block of their own. Orders as std::string::compare of the bytes.
class SortKey {
public:
    SortKey() = default;
    explicit SortKey(std::string_view bytes);
    SortKey(SortKey&& other) noexcept;
    SortKey& operator=(SortKey&& other) noexcept;
    SortKey(const SortKey&) = delete;
    SortKey& operator=(const SortKey&) = delete;
    ~SortKey();

    std::string_view View() const;
    int Compare(const SortKey& other) const { return View().compare(other.View()); }

private:
    static constexpr uint8_t kOutside = 0xFF;
    // Outside, the block's address and size are kept in bytes_.
    struct Outside {
        char* bytes;
        size_t size;
    };
    Outside ReadOutside() const;
    void Free();

    std::array<char, 31> bytes_{};
    uint8_t size_ = 0;  // kOutside for a key in a block of its own
};

}  // namespace vastren
