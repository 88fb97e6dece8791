/*
 * Decodes one line of an Intel HEX file into a HexRecord and reads numbers in option notation,
 * reporting bad input to the caller instead of ending the run. DecodeRecord turns the digits into
 * bytes, copies them into the record and tests that against RecordChecksum and NeededCount; the
 * first failed test leaves its reason in why. ParseNumber shares only HexDigit with it and gives
 * no reason. No state is kept between calls.
 */
#include "loadimage/hex_record.h"

#include <cstdio>

namespace loadimage {

namespace {

// Bytes of a record besides its data: count, two of address, type, checksum.
constexpr std::size_t kFrameBytes = 5;

// Value of a hexadecimal digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Fail(std::string& why, const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0) {
  why = Describe(format, a, b, c);
  return false;
}

// Data bytes a record of type must hold; -1 when any count will do.
int NeededCount(std::uint8_t type) {
  switch (type) {
    case kEndRecord: return 0;
    case kExtendedSegmentRecord:
    case kExtendedLinearRecord: return 2;
    case kStartSegmentRecord:
    case kStartLinearRecord: return 4;
    default: return -1;
  }
}

}  // namespace

std::string Describe(const char* format, unsigned a, unsigned b, unsigned c) {
  char text[128];
  // All three values are passed whatever the format uses, since surplus arguments are ignored.
  // Text beyond 127 characters is cut.
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::uint8_t RecordChecksum(const HexRecord& record) {
  // An end record has count 0, offset 0 and type 1, so the sum is 1 and the checksum 0xFF. A sum
  // whose low byte is 0 gives 0x100, which the last mask turns into 0.
  unsigned sum = record.count + (record.offset >> 8) + (record.offset & 0xFFu) + record.type;
  for (unsigned i = 0; i < record.count; ++i) sum += record.data[i];
  return static_cast<std::uint8_t>((0x100u - (sum & 0xFFu)) & 0xFFu);
}

bool DecodeRecord(std::string_view line, HexRecord& record, std::string& why) {
  if (line.empty() || line[0] != ':') return Fail(why, "record does not begin with ':'");
  // This must precede the digit loop, which fills the fixed array without a bounds test of its
  // own.
  if (line.size() > kMaxRecordChars) {
    return Fail(why, "record longer than %u characters", static_cast<unsigned>(kMaxRecordChars));
  }
  std::uint8_t bytes[kFrameBytes + kMaxRecordData];
  const std::size_t digits = line.size() - 1;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = line[1 + i];
    const int value = HexDigit(c);
    // The colon is column 1, so the first digit, i = 0, is reported as column 2.
    const unsigned column = static_cast<unsigned>(i + 2);
    if (value < 0) {
      const unsigned byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        return Fail(why, "'%c' in column %u is not a hexadecimal digit", byte, column);
      }
      return Fail(why, "byte 0x%02X in column %u is not a hexadecimal digit", byte, column);
    }
    // The high digit sets the whole byte and the low one is merged in: "3A" gives 0x30, then 0x3A.
    if (i % 2 == 0) {
      bytes[i / 2] = static_cast<std::uint8_t>(value << 4);
    } else {
      bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] | value);
    }
  }
  if (digits % 2 != 0) return Fail(why, "odd number of hexadecimal digits");
  const std::size_t size = digits / 2;
  if (size < kFrameBytes) return Fail(why, "record too short");
  const unsigned dataBytes = static_cast<unsigned>(size - kFrameBytes);
  if (bytes[0] != dataBytes) {
    return Fail(why, "count %02X does not match the %u data bytes of the record", bytes[0], dataBytes);
  }
  // From here on the caller's record is overwritten, even if a later test refuses it.
  record.count = bytes[0];
  record.offset = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
  record.type = bytes[3];
  for (unsigned i = 0; i < dataBytes; ++i) record.data[i] = bytes[4 + i];
  const std::uint8_t expected = RecordChecksum(record);
  const std::uint8_t given = bytes[size - 1];
  if (given != expected) return Fail(why, "checksum %02X, expected %02X", given, expected);
  // Coming after the checksum, this blames the type only when the record's bytes add up.
  if (record.type > kStartLinearRecord) return Fail(why, "unknown record type %02X", record.type);
  const int needed = NeededCount(record.type);
  if (needed >= 0 && record.count != static_cast<unsigned>(needed)) {
    return Fail(why, "record type %02X must hold %u data bytes, not %u", record.type,
                static_cast<unsigned>(needed), record.count);
  }
  return true;
}

bool ParseNumber(const char* text, std::uint32_t max, std::uint32_t& value) {
  std::string_view s(text);
  unsigned base = 10;
  // A bare "0x" is too short for this branch and is refused as decimal because of its 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H')) {
    base = 16;
    s.remove_suffix(1);
  }
  if (s.empty()) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    const int digit = HexDigit(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
    // Without this test the subtraction below would wrap around for a digit greater than max.
    if (static_cast<unsigned>(digit) > max) return false;
    // Checked before the step, so the sum never leaves 32 bits.
    if (v > (max - static_cast<unsigned>(digit)) / base) return false;
    v = v * base + static_cast<unsigned>(digit);
  }
  // Stored only on success; a refused text leaves the caller's value as it was.
  value = v;
  return true;
}

}  // namespace loadimage
