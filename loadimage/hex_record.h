// Intel HEX records as the program assembler writes them, and the few other
// record types a 16-bit image may carry: one text line decoded into its
// fields, with every fault of the line described in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace loadimage {

// Most data bytes one record can hold (its count is one byte).
inline constexpr std::size_t kMaxRecordData = 255;
// Characters of the longest record: the mark, then count, address, type,
// data and checksum as two hexadecimal digits a byte.
inline constexpr std::size_t kMaxRecordChars = 1 + 2 * (1 + 2 + 1 + kMaxRecordData + 1);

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

// Decodes one line, its line end already removed: ":", then count, address,
// type, data and checksum in hexadecimal digits of either case. Checks the
// syntax, the count against the digits, the checksum, the type (00 to 05)
// and the count each type needs. False, with why set to a short description
// of the first fault, when the line is no such record.
bool DecodeRecord(std::string_view line, HexRecord& record, std::string& why);

// The checksum byte that completes count, address, type and data: the two's
// complement of their sum, modulo 256.
std::uint8_t RecordChecksum(const HexRecord& record);

// The text of format with up to three unsigned values: a why for a refusal.
std::string Describe(const char* format, unsigned a, unsigned b = 0, unsigned c = 0);

// Reads a command-line number: decimal ("32768"), 0x or 0X and hexadecimal
// digits ("0x8000"), or hexadecimal digits and h or H ("8000h"). False when
// text is none of these or its value is above max.
bool ParseNumber(const char* text, std::uint32_t max, std::uint32_t& value);

}  // namespace loadimage
