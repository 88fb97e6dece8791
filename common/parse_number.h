// The one reader of a number given on the command line of the Linux
// additions (the options themselves: common/options.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/hex_digit.h"

namespace common {

// Reads a command-line number: decimal ("32768"), 0x or 0X and hexadecimal
// digits ("0x8000"), hexadecimal digits and h or H ("8000h"), or # and
// hexadecimal digits ("#8000"); one form at a time ("#80h" and "0x80h" are
// none). False when text is none of these or its value is above max.
inline bool ParseNumber(const char* text, std::uint32_t max, std::uint32_t& value) {
  std::string_view s(text);
  unsigned base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '#') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H')) {
    base = 16;
    s.remove_suffix(1);
  }
  if (s.empty()) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    const int digit = common::HexDigitValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
    if (static_cast<unsigned>(digit) > max) return false;
    // Checked before the step, so the sum never leaves 32 bits.
    if (v > (max - static_cast<unsigned>(digit)) / base) return false;
    v = v * base + static_cast<unsigned>(digit);
  }
  value = v;
  return true;
}

}  // namespace common
