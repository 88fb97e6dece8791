// Intel HEX records: the data and end records Tolvo writes, and the few
// other record types a 16-bit image may carry, which hex2load reads. One
// encoder, one decoder and the one checksum both use, and the reader of a
// whole file into a 64 KiB image, for hex2load and any other program that
// reads what Tolvo wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/hex_digit.h"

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

// ---- What is wrong ---------------------------------------------------------

// Why a line, a record or a file is refused, as a value: each reader below
// answers one, and a program words it as it likes (DescribeHexProblem gives
// hex2load's words). The numbers of each fault are its HexProblem::value, in
// the order given here.
enum class HexFault : std::uint8_t {
  kNone,
  // The record's text (DecodeRecord).
  kNoMark,           // the line does not begin with ':'
  kRecordTooLong,    // the most characters a record has (kMaxRecordChars)
  kNotDigit,         // the byte, its column (from 1)
  kOddDigits,        // an odd number of hexadecimal digits
  kRecordTooShort,   // fewer bytes than count, address, type and checksum
  kCountMismatch,    // the count, the data bytes the record has
  kChecksum,         // the checksum given, the one expected
  kUnknownType,      // the type (above 05)
  kTypeCount,        // the type, the count it needs, the count given
  // The record against the image (ApplyRecord).
  kRecordAfterEnd,   // the end record's line
  kDataAboveTop,     // the first and the last address of the data
  kImageTooLong,     // the lowest and highest address, the bytes between, HexImageRules::maxSpan
  kByteGivenTwice,   // the address, its new value, its earlier value, that value's line
  kEndWithoutData,   // an end record before any data byte
  kSegmentAboveTop,  // the segment of a 02 record that moves addresses above FFFF
  kLinearAboveTop,   // the upper address of a 04 record that does so
  kStartAboveTop,    // the start address of a 03 or 05 record, above FFFF
  kStartGivenTwice,  // the start address, the earlier one, the earlier one's line
  // The file (ReadHexFile).
  kOpenFailed,       // HexProblem::error says why
  kInputRefused,     // the file is an output of the run; common::NoteInput has said so
  kLineTooLong,      // the most characters a line has (kMaxRecordLineChars)
  kTextAfterEnd,     // the end record's line
  kReadFailed,       // HexProblem::error says why
  kEmptyFile,        // no line at all
  kNoEndRecord,      // the lines ended before an end record
};

struct HexProblem {
  HexFault fault = HexFault::kNone;
  std::uint32_t line = 0;       // the file's line (from 1) it is found on; 0 for the file as a whole
  std::uint32_t value[4] = {};  // the fault's numbers, as HexFault lists them
  int error = 0;                // the errno of kOpenFailed and kReadFailed
  // The errno of a close that failed after every byte was read; the reading
  // stands (a program may say so on standard error).
  int closeError = 0;
};

// A fault in the words hex2load prints after "NAME:LINE: " (after "NAME: "
// where line is 0): "checksum F7, expected F6". For kOpenFailed and
// kReadFailed the text of the errno, which a program rather words with the
// file's name.
std::string DescribeHexProblem(const HexProblem& problem);

// ---- Decoder ---------------------------------------------------------------


// Decodes one line, its line end already removed: ":", then count, address,
// type, data and checksum in hexadecimal digits of either case. Checks the
// syntax, the count against the digits, the checksum, the type (00 to 05)
// and the count each type needs. False, with the first fault in problem
// (its line left as it was), when the line is no such record.
bool DecodeRecord(std::string_view line, HexRecord& record, HexProblem& problem);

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

// ---- Reader into a 16-bit image ------------------------------------------

// Addresses a 16-bit image holds.
inline constexpr std::uint32_t kHexAddressSpace = 0x10000;

// What a reader is told before it reads.
struct HexImageRules {
  std::uint8_t fill = 0xFF;  // the byte of the addresses no record gives
  // Most bytes of the image's run (ImageRun: from the lowest address given
  // to the highest, or the shortest circular run; a load image holds at
  // most formats::kMaxLoadImageSize).
  std::uint32_t maxSpan = kHexAddressSpace;
  // An address given twice takes its later byte, as a board loading the
  // records in order keeps it, instead of being refused when they differ.
  bool laterByteWins = false;
};

// What the records read so far give.
struct HexImage {
  HexImageRules rules;
  std::unique_ptr<std::uint8_t[]> byte;      // kHexAddressSpace bytes, rules.fill where none given
  std::unique_ptr<std::uint32_t[]> givenOn;  // line that gave each byte, 0 where none did
  std::uint32_t low = 0;                     // lowest and highest address given,
  std::uint32_t high = 0;                    // valid while given > 0 (0000 and FFFF once wrapped)
  std::uint32_t given = 0;                   // distinct addresses given
  std::uint32_t base = 0;                    // upper address of the last 02 or 04 record
  bool extended = false;                     // a 02 or 04 record was read
  bool wrapped = false;                      // a data record ran past FFFF on at 0000
  bool hasStart = false;                     // a 03 or 05 record was read
  std::uint16_t start = 0;
  std::uint32_t startLine = 0;
  std::uint32_t endLine = 0;                 // line of the end record, 0 before it
};

// Empties image under rules, every byte at rules.fill; the blocks are
// allocated once.
void ResetImage(HexImage& image, const HexImageRules& rules = {});

// The addresses a load image of image takes, as a board's loader whose
// address counter has 16 bits reads them: start, then size bytes on,
// past FFFF at 0000 again.
struct HexRun {
  std::uint16_t start = 0;
  std::uint32_t size = 0;  // 1 to kHexAddressSpace
};

// The run of what image holds (given > 0): the lowest address given to the
// highest, where no record wrapped and that is at most rules.maxSpan bytes;
// otherwise the shortest circular run that holds every address given (the
// one after the largest gap; of equal ones, the lowest start), found in one
// pass over the addresses, allocating nothing. kHexAddressSpace bytes where
// every address is given.
HexRun ImageRun(const HexImage& image);

// Takes one decoded record read on line (counted from 1). The bytes of a
// data record go at its address plus their index; with no 02 or 04 record
// read, those past FFFF go on at 0000. False, with the fault in problem (its
// line left as it was), when it is refused: any record after the end record;
// with a 02 or 04 record read, data that runs above address FFFF or would
// make the image from the lowest to the highest address longer than
// rules.maxSpan; without one, an end record after data whose ImageRun is
// longer than rules.maxSpan; a byte given before with another value (unless
// rules.laterByteWins); a 02 or 04 record that moves addresses above FFFF; a
// start address above FFFF or unlike an earlier one; an end record with no
// data before it.
bool ApplyRecord(HexImage& image, const HexRecord& record, std::uint32_t line, HexProblem& problem);

// Reads the Intel HEX file name into image, reset under rules first: opened
// through common::OpenInput and noted as an input of the run
// (common::NoteInput), so no output of the run replaces it; then line by
// line, each line (at most kMaxRecordLineChars characters, its blanks and
// carriage return before the line feed included; a last line without a line
// feed counts) trimmed by TrimRecordLine, an empty one passed over, every
// other decoded and applied, nothing but empty lines after the end record.
// True when the whole file is read and ends after its end record. False at
// the first fault, with problem saying which and on which line; the file is
// closed either way. Prints nothing of its own.
bool ReadHexFile(const char* name, HexImage& image, HexProblem& problem, const HexImageRules& rules = {});

}  // namespace formats
