#pragma once
// The system's ANSI code page: a process setting, UTF-8 (65001) by default, or the double-byte
// code page 936 (GBK). It decides the lead-byte test and code-page upper-casing.

#include <string>
#include <string_view>

namespace kesto::codepage {

constexpr int kUtf8 = 65001;
constexpr int kGbk = 936;

int AnsiCodePage();
// Only kUtf8 and kGbk are known; any other value raises AssertionFailure.
void SetAnsiCodePage(int codePage);
bool IsDoubleByte();
// True when the byte begins a double-byte character of the ANSI code page.
bool IsLeadByte(unsigned char byte);
// "a".."z" become "A".."Z"; the second byte of a double-byte character is never changed.
std::string UpperCase(std::string_view text);

} // namespace kesto::codepage
