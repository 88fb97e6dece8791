// Intel HEX records: the data and end records Tolvo writes, and the few
// other record types a 16-bit image may carry, which hex2load reads. One
// encoder, one decoder and the one checksum both use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace formats {

// Most data bytes one record can hold (its count is one byte).
inline constexpr std::size_t kMaxRecordData = 255;
// Characters of the longest record: the mark, then count, address, type,
// data and checksum as two hexadecimal digits a byte.
inline constexpr std::size_t kMaxRecordChars = 1 + 2 * (1 + 2 + 1 + kMaxRecordData + 1);
// Longest line of an Intel HEX file that is read, its blanks and carriage
// return before the line feed included: a record and room for blanks.
inline constexpr std::size_t kMaxRecordLineChars = 1024;
// The end record with its line end, as Tolvo writes it.
inline constexpr char kEndRecordText[] = ":00000001FF\n";

enum RecordType : std::uint8_t {
  kDataRecord = 0x00,
  kEndRecord = 0x01,
  kExtendedSegmentRecord = 0x02,  // upper address = value * 16
  kStartSegmentRecord = 0x03,     // start address = CS * 16 + IP
  kExtendedLinearRecord = 0x04,   // upper address = value << 16
  kStartLinearRecord = 0x05,      // start address = 32-bit value
};

struct HexRecord {
  std::uint8_t count = 0;     // data bytes held
  std::uint16_t offset = 0;   // the address field
  std::uint8_t type = 0;      // a RecordType
  std::uint8_t data[kMaxRecordData] = {};
};

// The checksum byte that completes a record of count data bytes: the two's
// complement of the sum of count, both address bytes, type and data, modulo
// 256.
std::uint8_t RecordChecksum(unsigned count, std::uint16_t address, std::uint8_t type,
                            const std::uint8_t* data);

// ---- Encoder ---------------------------------------------------------------

// The two upper-case hexadecimal digits of every byte value.
struct HexPairs {
  char text[256][2] = {};
  constexpr HexPairs() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int v = 0; v < 256; ++v) {
      text[v][0] = kDigits[v >> 4];
      text[v][1] = kDigits[v & 0xF];
    }
  }
};
inline constexpr HexPairs kHexPairs;

// Puts the two (four) upper-case digits of the low 8 (16) bits of v at p;
// answers the position after them.
inline char* PutHex2(char* p, unsigned v) {
  std::memcpy(p, kHexPairs.text[v & 0xFFu], 2);
  return p + 2;
}
inline char* PutHex4(char* p, unsigned v) { return PutHex2(PutHex2(p, v >> 8), v); }

// Characters of a data record of count bytes with its line end.
constexpr std::size_t DataRecordChars(std::size_t count) { return 1 + 2 + 4 + 2 + 2 * count + 2 + 1; }

// Formats one data record with its line end into out (DataRecordChars(count)
// characters); count is 1 to 255. Answers the length.
std::size_t FormatDataRecord(std::uint16_t address, const std::uint8_t* data, int count, char* out);

// ---- Decoder ---------------------------------------------------------------

// Value of a hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes one line, its line end already removed: ":", then count, address,
// type, data and checksum in hexadecimal digits of either case. Checks the
// syntax, the count against the digits, the checksum, the type (00 to 05)
// and the count each type needs. False, with why set to a short description
// of the first fault, when the line is no such record.
bool DecodeRecord(std::string_view line, HexRecord& record, std::string& why);

// A line of an Intel HEX file without the carriage return, spaces and tabs
// at its end, as the readers pass them over.
constexpr std::string_view TrimRecordLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Whether the regular file open on fd is Intel HEX through and through:
// every line a record (empty lines passed over), the last record an end
// record, nothing after it, lines of at most kMaxRecordLineChars characters,
// as hex2load takes them (where it may still refuse what the records say).
// Read with pread from offset 0, so the file's position does not move; a
// file that is not regular, or that cannot be read, answers false.
bool IsIntelHexFile(int fd);

// The text of format with up to three unsigned values: a why for a refusal.
std::string Describe(const char* format, unsigned a, unsigned b = 0, unsigned c = 0);

}  // namespace formats
