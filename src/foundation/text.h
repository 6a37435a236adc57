// Conversions between wide text (UTF-16), the ANSI code page, UTF-8 and UTF-16BE
// bytes; number and date formatting; hidden texts; the debug log start-up.
// Converted strings are cut at their first NUL; malformed input is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/charvector.h"
#include "foundation/refcount.h"
#include "platform/systemtime.h"

namespace vastren {

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_UTF8 = 65001;

// The Windows code page the user's locale would have (VASTREN_CODEPAGE overrides it). As on
// Windows it is fixed for the process: worked out from the environment at first use.
uint32_t AnsiCodePage();
// Works the page out again from the environment as it is now; returns the new page.
uint32_t RefreshAnsiCodePage();

t_ptr<charvector> WideToAnsiBytes(const std::u16string& text);
t_ptr<charvector> WideToCodePageBytes(uint32_t codePage, const std::u16string& text);
t_ptr<charvector> StringToBytesZ(const std::string& text);
t_ptr<charvector> StringToBytes(const std::string& text);
t_ptr<charvector> WideToUtf16BE(const char16_t* chars, int32_t n);

s_ptr<std::u16string> CodePageToWide(uint32_t codePage, const uint8_t* bytes, int32_t offset,
                                     int32_t count);
// As CodePageToWide from offset 0, for callers that keep the text by value.
std::u16string CodePageToWideText(uint32_t codePage, const uint8_t* bytes, int32_t count);
// As CodePageToWideText, but a NUL does not end the text: it stays as U+0000, and the parts
// between NULs are converted each on its own. For names, where a cut name is another one.
std::u16string CodePageToWideKeepingNul(uint32_t codePage, const uint8_t* bytes, size_t count);
// Widens text that is ASCII other than NUL, on a page that reads ASCII as it is, into to
// (room for count units): true when it was; otherwise false, and to holds no meaning. For a
// caller that keeps a short name in a buffer of its own.
bool WidenIfPlainAscii(uint32_t codePage, const uint8_t* bytes, size_t count, char16_t* to);
// 8-bit text of unknown kind: UTF-8 when it reads as multi-byte UTF-8 (IsMultiByteUtf8),
// else the ANSI code page; cut at the first NUL.
std::u16string Utf8OrAnsiToWide(const uint8_t* bytes, size_t count);
s_ptr<std::u16string> AnsiToWide(const char* text);
s_ptr<std::u16string> Utf16BEToWide(const uint8_t* bytes, int32_t chars);
// As Utf16BEToWide, by value.
std::u16string Utf16BEToWideText(const uint8_t* bytes, int32_t chars);
s_ptr<std::u16string> CharsToWide(const char16_t* chars, int32_t n);
s_ptr<std::string> WideToAnsi(const std::u16string& text);
s_ptr<std::string> BytesToString(const uint8_t* bytes, int32_t count);

// True when text can go out in the ANSI code page and come back the same.
bool FitsAnsiCodePage(const std::u16string& text);
// How many bytes at the front are ASCII other than NUL: text that most pages read as it is.
size_t PlainAsciiLength(const uint8_t* bytes, size_t count);
// True when the bytes up to the first NUL are well-formed UTF-8 and hold at least one
// multi-byte sequence: 8-bit text that some servers hand out in UTF-8, told apart from
// text in the code page.
bool IsMultiByteUtf8(const uint8_t* bytes, size_t count);

// UTF-8 <-> UTF-16 for file names and the desktop side (not cut at NUL).
std::string WideToUtf8(const std::u16string& text);
std::u16string Utf8ToWide(const std::string& text);

s_ptr<std::u16string> IntToWide(int32_t value);
s_ptr<std::string> IntToString(int32_t value, int radix);
// The value of a hexadecimal digit in either case, or -1.
constexpr int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}
s_ptr<std::u16string> FormatDateTime(const SYSTEMTIME& time);

t_ptr<charvector> DecodeHiddenText(const uint8_t* stored, int32_t n, bool terminator);
t_ptr<wcharvector> DecodeHiddenTextWide(const uint8_t* stored, int32_t n);
// The inverse of DecodeHiddenText (no terminator): how a new stored text is made.
t_ptr<charvector> EncodeHiddenText(const uint8_t* plain, int32_t n);

// Lives in vastren_config (src/config/debug_log.cpp), since it reads the settings.
void InitDebugLog();

}  // namespace vastren
