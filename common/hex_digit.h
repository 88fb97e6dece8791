// The one reader of a hexadecimal digit, for every text the tool set takes
// numbers from: records, options, addresses.
#pragma once

namespace common {

// Value of a hexadecimal digit of either case, 0 to 15; -1 for any other
// character (a NUL, a byte above 0x7F, EOF cut to a char).
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace common
