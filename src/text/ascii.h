#pragma once

#include <string>
#include <string_view>

namespace zelvor {

// Only ASCII letters, digits and blanks count: the bytes of UTF-8 and GBK text past 0x7F are
// never changed or matched, whatever the C locale says.

inline constexpr std::string_view kAsciiBlanks = " \t\r\n";

std::string_view TrimStart(std::string_view text, std::string_view blanks = kAsciiBlanks);
std::string_view TrimEnd(std::string_view text, std::string_view blanks = kAsciiBlanks);
std::string_view Trim(std::string_view text, std::string_view blanks = kAsciiBlanks);

char ToLowerAscii(char c);
std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Non-empty and nothing but "0" to "9".
bool IsAsciiDigits(std::string_view text);

}  // namespace zelvor
