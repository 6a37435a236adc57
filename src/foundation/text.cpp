#include "foundation/text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vastren {
namespace {

constexpr uint8_t kHiddenAddend = 0xA7;
constexpr uint32_t kDefaultCodePage = 1252;
constexpr UChar kReplacement = 0xFFFD;

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenByName(const std::string& name) {
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &err));
    if (U_FAILURE(err)) {
        return nullptr;
    }
    return c;
}

// ICU knows the Windows pages as "windows-N"; a few older ones only as "cpN" or "ibm-N".
Converter OpenCodePage(uint32_t codePage) {
    if (codePage == CP_UTF8) {
        return OpenByName("UTF-8");
    }
    for (const char* prefix : {"windows-", "cp", "ibm-"}) {
        if (Converter c = OpenByName(prefix + std::to_string(codePage))) {
            return c;
        }
    }
    return nullptr;
}

// Bytes that do not decode become U+FFFD whatever the page's own substitute is, so a
// bad byte never turns into a control character.
void ReplaceUndecodable(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode* err) {
    if (reason <= UCNV_IRREGULAR) {
        *err = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
    }
}

// Whether ASCII text can skip the converter: the page keeps no state between characters
// and reads bytes 0x00-0x7F as U+0000-U+007F and writes them back the same. Most pages
// do; EBCDIC, UTF-16 and shifting pages do not.
bool KeepsAscii(UConverter* c) {
    switch (ucnv_getType(c)) {
        case UCNV_SBCS:
        case UCNV_MBCS:
        case UCNV_LATIN_1:
        case UCNV_US_ASCII:
        case UCNV_UTF8:
            break;
        default:
            return false;
    }
    std::array<char, 128> bytes{};
    std::array<UChar, 128> chars{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i);
        chars[i] = static_cast<UChar>(i);
    }
    std::array<UChar, 128> read{};
    UErrorCode err = U_ZERO_ERROR;
    const int32_t nRead = ucnv_toUChars(c, read.data(), 128, bytes.data(), 128, &err);
    if (U_FAILURE(err) || nRead != 128 || read != chars) {
        return false;
    }
    std::array<char, 128> written{};
    err = U_ZERO_ERROR;
    const int32_t nWritten = ucnv_fromUChars(c, written.data(), 128, chars.data(), 128, &err);
    return U_SUCCESS(err) && nWritten == 128 && written == bytes;
}

struct PageConverter {
    Converter converter;
    bool keepsAscii = false;
};

// Any code page that ICU cannot serve falls back to the Western page.
PageConverter OpenConfigured(uint32_t page) {
    Converter c = OpenCodePage(page);
    if (!c) {
        c = OpenCodePage(kDefaultCodePage);
    }
    if (!c) {
        return {};
    }
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(c.get(), ReplaceUndecodable, nullptr, nullptr, nullptr, &err);
    if (page != CP_UTF8) {
        // Windows writes '?' for a character the page lacks.
        err = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &err);
    }
    const bool keepsAscii = KeepsAscii(c.get());
    return {std::move(c), keepsAscii};
}

// Opening a converter costs far more than converting a short text, so each thread keeps
// the few pages it used last, ready configured; they close when the thread ends.
class ConverterCache {
public:
    // Valid until the next call on this thread.
    const PageConverter* get(uint32_t page) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].page == page) {
                std::swap(entries_[i], entries_[0]);
                return &entries_[0].converter;
            }
        }
        PageConverter c = OpenConfigured(page);
        if (!c.converter) {
            return nullptr;
        }
        if (entries_.size() == kCapacity) {
            entries_.pop_back();
        }
        entries_.insert(entries_.begin(), Entry{page, std::move(c)});
        return &entries_[0].converter;
    }

private:
    struct Entry {
        uint32_t page;
        PageConverter converter;
    };
    static constexpr size_t kCapacity = 4;
    std::vector<Entry> entries_;
};

struct LocaleName {
    std::string language;
    std::string territory;
};

LocaleName ParseLocale(std::string_view name) {
    const size_t end = std::min(name.find_first_of(".@"), name.size());
    name = name.substr(0, end);
    const size_t sep = name.find('_');
    LocaleName out;
    out.language = std::string(name.substr(0, sep));
    if (sep != std::string_view::npos) {
        out.territory = std::string(name.substr(sep + 1));
    }
    for (char& ch : out.language) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    for (char& ch : out.territory) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return out;
}

uint32_t CodePageOfLocale(const LocaleName& locale) {
    struct Entry {
        std::string_view language;
        uint32_t page;
    };
    static constexpr Entry kTable[] = {
        {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251},
        {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255}, {"ar", 1256},
        {"fa", 1256}, {"ur", 1256}, {"lt", 1257}, {"lv", 1257}, {"et", 1257}, {"vi", 1258},
        {"th", 874},  {"ja", 932},  {"ko", 949},
    };
    for (const Entry& entry : kTable) {
        if (locale.language == entry.language) {
            return entry.page;
        }
    }
    if (locale.language == "zh") {
        if (locale.territory == "CN" || locale.territory == "SG") {
            return 936;
        }
        if (locale.territory == "TW" || locale.territory == "HK") {
            return 950;
        }
    }
    return kDefaultCodePage;
}

// A page number from VASTREN_CODEPAGE, or 0 when it is unset, not a number or unknown.
uint32_t OverrideCodePage(std::string_view text) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const auto page = static_cast<uint32_t>(std::strtoul(std::string(text).c_str(), nullptr, 10));
    return page != CP_ACP && OpenCodePage(page) ? page : 0;
}

constexpr const char* kLocaleVariables[] = {"VASTREN_CODEPAGE", "LC_ALL", "LC_CTYPE", "LANG"};

std::string_view EnvValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string_view(v) : std::string_view();
}

// The override first, then the first locale variable that is set and not empty.
uint32_t PageOfEnvironment() {
    if (const uint32_t forced = OverrideCodePage(EnvValue(kLocaleVariables[0]))) {
        return forced;
    }
    for (size_t i = 1; i < std::size(kLocaleVariables); ++i) {
        const std::string_view value = EnvValue(kLocaleVariables[i]);
        if (!value.empty()) {
            return CodePageOfLocale(ParseLocale(value));
        }
    }
    return kDefaultCodePage;
}

// Like a Windows process's ANSI page, ours is fixed once worked out: every text on the
// wire passes through it, and reading the environment each time would cost more than
// the conversion. Packed with whether ASCII can skip its converter; 0 until known.
std::atomic<uint64_t> g_ansiPage{0};
constexpr uint64_t kPageKnown = uint64_t{1} << 63;
constexpr uint64_t kPageKeepsAscii = uint64_t{1} << 62;

uint64_t WorkOutAnsiPage() {
    const uint32_t page = PageOfEnvironment();
    const PageConverter converter = OpenConfigured(page);
    const uint64_t packed = kPageKnown | (converter.keepsAscii ? kPageKeepsAscii : 0) | page;
    g_ansiPage.store(packed, std::memory_order_relaxed);
    return packed;
}

uint64_t AnsiPage() {
    const uint64_t packed = g_ansiPage.load(std::memory_order_relaxed);
    return packed != 0 ? packed : WorkOutAnsiPage();
}

uint32_t PageNumber(uint64_t packed) {
    return static_cast<uint32_t>(packed & 0xFFFFFFFFu);
}

// Whether ASCII text on this page is its own conversion, known without a converter.
bool KnownToKeepAscii(uint32_t codePage) {
    return codePage == CP_UTF8 || (codePage == CP_ACP && (AnsiPage() & kPageKeepsAscii) != 0);
}

bool& ThreadEnded() {
    thread_local bool ended = false;
    return ended;
}

// What a thread keeps between conversions. A conversion made from a destructor that runs
// after this one, while the thread ends, works uncached.
struct ThreadCache {
    ConverterCache converters;

    ThreadCache() = default;
    ThreadCache(const ThreadCache&) = delete;
    ThreadCache& operator=(const ThreadCache&) = delete;
    ~ThreadCache() { ThreadEnded() = true; }
};

ThreadCache* Cache() {
    if (ThreadEnded()) {
        return nullptr;
    }
    thread_local ThreadCache cache;
    return &cache;
}

// A converter for one conversion: the thread's cached one, or an own one. ICU's whole
// string calls reset it first.
class ConverterHandle {
public:
    explicit ConverterHandle(uint32_t codePage) {
        ThreadCache* const cache = Cache();
        const uint32_t page = codePage == CP_ACP ? PageNumber(AnsiPage()) : codePage;
        if (cache) {
            page_ = cache->converters.get(page);
        } else {
            owned_ = OpenConfigured(page);
            page_ = &owned_;
        }
    }
    ConverterHandle(const ConverterHandle&) = delete;
    ConverterHandle& operator=(const ConverterHandle&) = delete;
    UConverter* get() const { return page_ ? page_->converter.get() : nullptr; }
    bool keepsAscii() const { return page_ && page_->keepsAscii; }

private:
    PageConverter owned_;
    const PageConverter* page_ = nullptr;
};

bool IsAscii(char16_t ch) {
    return ch < 0x80;
}

uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether the 8 bytes at bytes are all ASCII and none of them is NUL.
bool IsPlainAsciiWord(const uint8_t* bytes) {
    constexpr uint64_t kLow = 0x0101010101010101;
    constexpr uint64_t kHigh = 0x8080808080808080;
    const uint64_t word = LoadWord(bytes);
    const uint64_t hasZero = (word - kLow) & ~word & kHigh;
    return ((word & kHigh) | hasZero) == 0;
}

// Whether none of the four 16-bit units in the 8 bytes at bytes is zero.
bool HasNoZeroUnit(const uint8_t* bytes) {
    constexpr uint64_t kLow = 0x0001000100010001;
    constexpr uint64_t kHigh = 0x8000800080008000;
    const uint64_t word = LoadWord(bytes);
    return ((word - kLow) & ~word & kHigh) == 0;
}

// The widening loops take eight characters per step through local copies: a fixed count
// and buffers nothing else can alias, which the compiler turns into a few vector steps.
constexpr size_t kStep = 8;

// ASCII bytes are their own UTF-16 units.
void WidenStep(const uint8_t* bytes, char16_t* to) {
    std::array<uint8_t, kStep> in;
    std::memcpy(in.data(), bytes, kStep);
    std::array<char16_t, kStep> wide;
    for (size_t j = 0; j < kStep; ++j) {
        wide[j] = in[j];
    }
    std::memcpy(to, wide.data(), sizeof wide);
}

// How many bytes at the front are plain ASCII (ASCII other than NUL), widened into to on the
// way where kWiden (to has room for count units): one pass that checks and widens together.
template <bool kWiden>
size_t PlainAsciiFront(const uint8_t* bytes, size_t count, char16_t* to) {
    // Eight bytes known to be plain, widened to the eight units at to + at.
    const auto widen = [&]([[maybe_unused]] const uint8_t* eight, [[maybe_unused]] size_t at) {
        if constexpr (kWiden) {
            WidenStep(eight, to + at);
        }
    };
    size_t at = 0;
    while (at + kStep <= count && IsPlainAsciiWord(bytes + at)) {
        widen(bytes + at, at);
        at += kStep;
    }
    // Fewer than eight left: the last eight, some of them seen already, finish it at once; in
    // a shorter text, two halves of four that may overlap.
    if (at < count && at + kStep > count) {
        if (count >= kStep && IsPlainAsciiWord(bytes + count - kStep)) {
            widen(bytes + count - kStep, count - kStep);
            return count;
        }
        constexpr size_t kHalf = kStep / 2;
        if (count < kStep && count >= kHalf) {
            std::array<uint8_t, kStep> halves;
            std::memcpy(halves.data(), bytes, kHalf);
            std::memcpy(halves.data() + kHalf, bytes + count - kHalf, kHalf);
            if (IsPlainAsciiWord(halves.data())) {
                if constexpr (kWiden) {
                    std::array<char16_t, kStep> wide;
                    WidenStep(halves.data(), wide.data());
                    std::memcpy(to, wide.data(), kHalf * sizeof(char16_t));
                    std::memcpy(to + count - kHalf, wide.data() + kHalf, kHalf * sizeof(char16_t));
                }
                return count;
            }
        }
    }
    // 1 to 0x7F, in one comparison.
    for (; at < count && static_cast<uint8_t>(bytes[at] - 1) < 0x7F; ++at) {
        if constexpr (kWiden) {
            to[at] = bytes[at];
        }
    }
    return at;
}

size_t WidenPlainAsciiFront(const uint8_t* bytes, size_t count, char16_t* to) {
    return PlainAsciiFront<true>(bytes, count, to);
}

// Widens into text, made for count units, the plain ASCII at the front of the bytes: true
// when that is all of them or, where cutAtNul, all up to a NUL, and text is then cut to it.
bool WidenedWhole(const uint8_t* bytes, size_t count, bool cutAtNul, std::u16string& text) {
    const size_t plain = WidenPlainAsciiFront(bytes, count, text.data());
    if (plain == count) {
        return true;
    }
    if (cutAtNul && bytes[plain] == 0) {
        text.resize(plain);
        return true;
    }
    return false;
}

char16_t BigEndianUnit(const uint8_t* bytes) {
    return static_cast<char16_t>((bytes[0] << 8) | bytes[1]);
}

// Up to n big-endian units, ending at the first zero unit. The string is made for all n and
// cut where a zero turns up, so the units are read only once.
std::u16string WidenedUtf16BE(const uint8_t* bytes, size_t n) {
    std::u16string out(n, u'\0');
    char16_t* const to = out.data();
    size_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        std::array<uint8_t, 2 * kStep> in;
        std::memcpy(in.data(), bytes + 2 * i, 2 * kStep);
        if (!HasNoZeroUnit(in.data()) || !HasNoZeroUnit(in.data() + 8)) {
            break;
        }
        std::array<char16_t, kStep> wide;
        for (size_t j = 0; j < kStep; ++j) {
            wide[j] = BigEndianUnit(in.data() + 2 * j);
        }
        std::memcpy(to + i, wide.data(), sizeof wide);
    }
    for (; i < n; ++i) {
        const char16_t unit = BigEndianUnit(bytes + 2 * i);
        if (unit == 0) {
            out.resize(i);
            break;
        }
        to[i] = unit;
    }
    return out;
}

std::string Narrowed(const char16_t* chars, int32_t n) {
    std::string out(static_cast<size_t>(n), '\0');
    std::transform(chars, chars + n, out.begin(),
                   [](char16_t ch) { return static_cast<char>(ch); });
    return out;
}

void CutAtNul(std::u16string& text) {
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) {
        text.resize(zero);
    }
}

std::string EncodeWith(uint32_t codePage, const char16_t* chars, int32_t n) {
    if (!chars || n <= 0) {
        return {};
    }
    const bool ascii = std::all_of(chars, chars + n, IsAscii);
    if (ascii && KnownToKeepAscii(codePage)) {
        return Narrowed(chars, n);
    }
    const ConverterHandle handle(codePage);
    UConverter* const c = handle.get();
    if (!c) {
        return {};
    }
    if (ascii && handle.keepsAscii()) {
        return Narrowed(chars, n);
    }
    // One pass into the longest result the page can give; the second pass is only for a
    // stateful page whose shift bytes do not fit.
    const int64_t longest = static_cast<int64_t>(n) * ucnv_getMaxCharSize(c);
    std::string out(static_cast<size_t>(std::min<int64_t>(longest, INT32_MAX)), '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t written =
        ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), chars, n, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(written), '\0');
        err = U_ZERO_ERROR;
        written = ucnv_fromUChars(c, out.data(), written, chars, n, &err);
    }
    if (U_FAILURE(err)) {
        return {};
    }
    out.resize(
        static_cast<size_t>(std::clamp<int64_t>(written, 0, static_cast<int64_t>(out.size()))));
    return out;
}

// out is a buffer to reuse.
std::u16string DecodeWith(UConverter* c, const char* bytes, int32_t n, std::u16string out = {}) {
    // No byte sequence decodes to more UTF-16 units than it has bytes, so one pass into n
    // units does; the second pass only guards against a page that proves otherwise.
    out.resize(static_cast<size_t>(n));
    UErrorCode err = U_ZERO_ERROR;
    int32_t written = ucnv_toUChars(c, out.data(), n, bytes, n, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(written), u'\0');
        err = U_ZERO_ERROR;
        written = ucnv_toUChars(c, out.data(), written, bytes, n, &err);
    }
    if (U_FAILURE(err)) {
        return {};
    }
    out.resize(
        static_cast<size_t>(std::clamp<int64_t>(written, 0, static_cast<int64_t>(out.size()))));
    return out;
}

t_ptr<charvector> BytesOf(const std::string& text) {
    auto out = make_t<charvector>();
    out->append(text.data(), static_cast<int32_t>(text.size()));
    return out;
}

uint8_t HiddenSum(const uint8_t* stored, int32_t i) {
    unsigned sum = stored[i] + kHiddenAddend;
    if (i >= 1) {
        sum += stored[i - 1];
    }
    if (i >= 2) {
        sum += stored[i - 2];
    }
    return static_cast<uint8_t>(sum & 0xFF);
}

}  // namespace

uint32_t AnsiCodePage() {
    return PageNumber(AnsiPage());
}

uint32_t RefreshAnsiCodePage() {
    return PageNumber(WorkOutAnsiPage());
}

t_ptr<charvector> WideToAnsiBytes(const std::u16string& text) {
    return WideToCodePageBytes(CP_ACP, text);
}

t_ptr<charvector> WideToCodePageBytes(uint32_t codePage, const std::u16string& text) {
    return BytesOf(EncodeWith(codePage, text.data(), static_cast<int32_t>(text.size())));
}

t_ptr<charvector> StringToBytesZ(const std::string& text) {
    auto out = BytesOf(text);
    out->appendByte(0);
    return out;
}

t_ptr<charvector> StringToBytes(const std::string& text) {
    return BytesOf(text);
}

t_ptr<charvector> WideToUtf16BE(const char16_t* chars, int32_t n) {
    auto out = make_t<charvector>();
    if (!chars || n <= 0 || n > INT32_MAX / 2) {
        return out;
    }
    out->resize(2 * n);
    uint8_t* bytes = out->bytes();
    for (int32_t i = 0; i < n; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(chars[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(chars[i] & 0xFF);
    }
    return out;
}

std::u16string CodePageToWideText(uint32_t codePage, const uint8_t* bytes, int32_t count) {
    if (!bytes || count <= 0) {
        return {};
    }
    // On a page that keeps ASCII, text that is ASCII up to its end or first NUL is its own
    // widening; anything else goes to ICU whole.
    const auto n = static_cast<size_t>(count);
    const bool known = KnownToKeepAscii(codePage);
    std::u16string text;
    const auto widened = [&] {
        text.assign(n, u'\0');
        return WidenedWhole(bytes, n, true, text);
    };
    if (known && widened()) {
        return text;
    }
    const ConverterHandle handle(codePage);
    if (!handle.get()) {
        return {};
    }
    if (!known && handle.keepsAscii() && widened()) {
        return text;
    }
    text = DecodeWith(handle.get(), reinterpret_cast<const char*>(bytes), count, std::move(text));
    CutAtNul(text);
    return text;
}

std::u16string CodePageToWideKeepingNul(uint32_t codePage, const uint8_t* bytes, size_t count) {
    if (!bytes || count > static_cast<size_t>(INT32_MAX)) {
        return {};
    }
    // The usual name is plain ASCII: no NUL to keep, nothing to join.
    if (KnownToKeepAscii(codePage)) {
        std::u16string name(count, u'\0');
        if (WidenedWhole(bytes, count, false, name)) {
            return name;
        }
    }
    std::u16string name;
    const uint8_t* const end = bytes + count;
    for (const uint8_t* part = bytes;;) {
        const uint8_t* const nul = std::find(part, end, uint8_t{0});
        name += CodePageToWideText(codePage, part, static_cast<int32_t>(nul - part));
        if (nul == end) {
            return name;
        }
        name += u'\0';
        part = nul + 1;
    }
}

bool WidenIfPlainAscii(uint32_t codePage, const uint8_t* bytes, size_t count, char16_t* to) {
    return KnownToKeepAscii(codePage) && WidenPlainAsciiFront(bytes, count, to) == count;
}

std::u16string Utf8OrAnsiToWide(const uint8_t* bytes, size_t count) {
    if (!bytes || count > static_cast<size_t>(INT32_MAX)) {
        return {};
    }
    // Plain ASCII up to the end or a NUL holds no multi-byte sequence: it is the ANSI page's.
    if (KnownToKeepAscii(CP_ACP)) {
        std::u16string text(count, u'\0');
        if (WidenedWhole(bytes, count, true, text)) {
            return text;
        }
    }
    const uint32_t page = IsMultiByteUtf8(bytes, count) ? CP_UTF8 : CP_ACP;
    return CodePageToWideText(page, bytes, static_cast<int32_t>(count));
}

s_ptr<std::u16string> CodePageToWide(uint32_t codePage, const uint8_t* bytes, int32_t offset,
                                     int32_t count) {
    if (!bytes || offset < 0 || count <= 0) {
        return make_s<std::u16string>();
    }
    return make_s<std::u16string>(CodePageToWideText(codePage, bytes + offset, count));
}

s_ptr<std::u16string> AnsiToWide(const char* text) {
    if (!text) {
        return make_s<std::u16string>();
    }
    const size_t length = std::strlen(text);
    const auto n = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
    return CodePageToWide(CP_ACP, reinterpret_cast<const uint8_t*>(text), 0, n);
}

std::u16string Utf16BEToWideText(const uint8_t* bytes, int32_t chars) {
    if (!bytes || chars <= 0) {
        return {};
    }
    return WidenedUtf16BE(bytes, static_cast<size_t>(chars));
}

s_ptr<std::u16string> Utf16BEToWide(const uint8_t* bytes, int32_t chars) {
    return make_s<std::u16string>(Utf16BEToWideText(bytes, chars));
}

s_ptr<std::u16string> CharsToWide(const char16_t* chars, int32_t n) {
    if (!chars || n <= 0) {
        return make_s<std::u16string>();
    }
    const char16_t* end = std::find(chars, chars + n, u'\0');
    return make_s<std::u16string>(chars, end);
}

s_ptr<std::string> WideToAnsi(const std::u16string& text) {
    const size_t end = std::min(text.find(u'\0'), text.size());
    return make_s<std::string>(EncodeWith(CP_ACP, text.data(), static_cast<int32_t>(end)));
}

s_ptr<std::string> BytesToString(const uint8_t* bytes, int32_t count) {
    if (!bytes || count <= 0) {
        return make_s<std::string>();
    }
    const uint8_t* end = std::find(bytes, bytes + count, uint8_t{0});
    return make_s<std::string>(reinterpret_cast<const char*>(bytes),
                               static_cast<size_t>(end - bytes));
}

std::string WideToUtf8(const std::u16string& text) {
    if (text.empty()) {
        return {};
    }
    const auto n = static_cast<int32_t>(text.size());
    int32_t needed = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, text.data(), n, kReplacement, nullptr, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) {
        return {};
    }
    std::string out(static_cast<size_t>(needed), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), needed, &needed, text.data(), n, kReplacement, nullptr, &err);
    return U_FAILURE(err) ? std::string() : out;
}

std::u16string Utf8ToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    int32_t needed = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(nullptr, 0, &needed, text.data(), n, kReplacement, nullptr, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) {
        return {};
    }
    std::u16string out(static_cast<size_t>(needed), u'\0');
    err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), needed, &needed, text.data(), n, kReplacement, nullptr, &err);
    return U_FAILURE(err) ? std::u16string() : out;
}

s_ptr<std::u16string> IntToWide(int32_t value) {
    const s_ptr<std::string> digits = IntToString(value, 10);
    return make_s<std::u16string>(digits->begin(), digits->end());
}

// As the C run-time's _itoa: only radix 10 shows a sign, other radices show the
// 32-bit pattern.
s_ptr<std::string> IntToString(int32_t value, int radix) {
    if (radix < 2 || radix > 36) {
        return make_s<std::string>();
    }
    const bool negative = radix == 10 && value < 0;
    uint32_t rest = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::string digits;
    do {
        digits.push_back(
            "0123456789abcdefghijklmnopqrstuvwxyz"[rest % static_cast<uint32_t>(radix)]);
        rest /= static_cast<uint32_t>(radix);
    } while (rest != 0);
    if (negative) {
        digits.push_back('-');
    }
    std::reverse(digits.begin(), digits.end());
    return make_s<std::string>(std::move(digits));
}

s_ptr<std::u16string> FormatDateTime(const SYSTEMTIME& time) {
    char text[64] = {};
    const int n = std::snprintf(text, sizeof text, "%2d.%02d.%02d %2d:%02d", time.wDay, time.wMonth,
                                time.wYear % 100, time.wHour, time.wMinute);
    const size_t length = n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof text - 1) : 0;
    return make_s<std::u16string>(text, text + length);
}

t_ptr<charvector> DecodeHiddenText(const uint8_t* stored, int32_t n, bool terminator) {
    auto out = make_t<charvector>();
    const int32_t count = stored && n > 0 ? n : 0;
    out->resize(count + (terminator ? 1 : 0));
    for (int32_t i = 0; i < count; ++i) {
        out->bytes()[i] = HiddenSum(stored, i);
    }
    return out;
}

t_ptr<wcharvector> DecodeHiddenTextWide(const uint8_t* stored, int32_t n) {
    auto out = make_t<wcharvector>();
    const int32_t count = stored && n > 0 ? n : 0;
    out->resize(count + 1);
    for (int32_t i = 0; i < count; ++i) {
        out->data()[i] = HiddenSum(stored, i);
    }
    return out;
}

t_ptr<charvector> EncodeHiddenText(const uint8_t* plain, int32_t n) {
    auto out = make_t<charvector>();
    if (!plain || n <= 0) {
        return out;
    }
    out->resize(n);
    uint8_t* stored = out->bytes();
    for (int32_t i = 0; i < n; ++i) {
        unsigned sum = kHiddenAddend;
        if (i >= 1) {
            sum += stored[i - 1];
        }
        if (i >= 2) {
            sum += stored[i - 2];
        }
        stored[i] = static_cast<uint8_t>((plain[i] - sum) & 0xFF);
    }
    return out;
}

bool FitsAnsiCodePage(const std::u16string& text) {
    const t_ptr<charvector> bytes = WideToAnsiBytes(text);
    const bool same = CodePageToWideText(CP_ACP, bytes->bytes(), bytes->length()) == text;
    bytes->zero();
    return same;
}

namespace {

// The length of the well-formed UTF-8 sequence at the front of bytes, 0 when none is.
size_t Utf8SequenceLength(const uint8_t* bytes, size_t count) {
    const uint8_t lead = bytes[0];
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (count < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

}  // namespace

size_t PlainAsciiLength(const uint8_t* bytes, size_t count) {
    return PlainAsciiFront<false>(bytes, count, nullptr);
}

bool IsMultiByteUtf8(const uint8_t* bytes, size_t count) {
    bool multiByte = false;
    size_t at = 0;
    while (at < count && bytes[at] != 0) {
        if (bytes[at] < 0x80) {
            at += PlainAsciiLength(bytes + at, count - at);  // most texts are mostly ASCII
            continue;
        }
        const size_t length = Utf8SequenceLength(bytes + at, count - at);
        if (length == 0) {
            return false;
        }
        multiByte = multiByte || length > 1;
        at += length;
    }
    return multiByte;
}

}  // namespace vastren
