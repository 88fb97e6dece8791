#include "formats/intel_hex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace formats {

namespace {

// Bytes of a record besides its data: count, two of address, type, checksum.
constexpr std::size_t kFrameBytes = 5;
// Bytes IsIntelHexFile reads at a time.
constexpr std::size_t kCheckChunk = 1 << 16;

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
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::uint8_t RecordChecksum(unsigned count, std::uint16_t address, std::uint8_t type,
                            const std::uint8_t* data) {
  unsigned sum = count + (address >> 8) + (address & 0xFFu) + type;
  for (unsigned i = 0; i < count; ++i) sum += data[i];
  return static_cast<std::uint8_t>(0x100u - (sum & 0xFFu));
}

std::size_t FormatDataRecord(std::uint16_t address, const std::uint8_t* data, int count, char* out) {
  char* p = out;
  *p++ = ':';
  p = PutHex2(p, static_cast<unsigned>(count));
  p = PutHex4(p, address);
  p = PutHex2(p, kDataRecord);
  for (int i = 0; i < count; ++i) p = PutHex2(p, data[i]);
  p = PutHex2(p, RecordChecksum(static_cast<unsigned>(count), address, kDataRecord, data));
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

bool DecodeRecord(std::string_view line, HexRecord& record, std::string& why) {
  if (line.empty() || line[0] != ':') return Fail(why, "record does not begin with ':'");
  if (line.size() > kMaxRecordChars) {
    return Fail(why, "record longer than %u characters", static_cast<unsigned>(kMaxRecordChars));
  }
  std::uint8_t bytes[kFrameBytes + kMaxRecordData];
  const std::size_t digits = line.size() - 1;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = line[1 + i];
    const int value = HexDigitValue(c);
    const unsigned column = static_cast<unsigned>(i + 2);
    if (value < 0) {
      const unsigned byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        return Fail(why, "'%c' in column %u is not a hexadecimal digit", byte, column);
      }
      return Fail(why, "byte 0x%02X in column %u is not a hexadecimal digit", byte, column);
    }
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
  record.count = bytes[0];
  record.offset = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
  record.type = bytes[3];
  for (unsigned i = 0; i < dataBytes; ++i) record.data[i] = bytes[4 + i];
  const std::uint8_t expected = RecordChecksum(record.count, record.offset, record.type, record.data);
  const std::uint8_t given = bytes[size - 1];
  if (given != expected) return Fail(why, "checksum %02X, expected %02X", given, expected);
  if (record.type > kStartLinearRecord) return Fail(why, "unknown record type %02X", record.type);
  const int needed = NeededCount(record.type);
  if (needed >= 0 && record.count != static_cast<unsigned>(needed)) {
    return Fail(why, "record type %02X must hold %u data bytes, not %u", record.type,
                static_cast<unsigned>(needed), record.count);
  }
  return true;
}

bool IsIntelHexFile(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto chunk = std::make_unique<char[]>(kCheckChunk);
  char line[kMaxRecordLineChars];
  std::size_t length = 0;
  bool ended = false;  // the end record has been read
  HexRecord record;
  std::string why;
  auto takeLine = [&] {
    const std::string_view text = TrimRecordLine(std::string_view(line, length));
    length = 0;
    if (text.empty()) return true;
    if (ended || !DecodeRecord(text, record, why)) return false;
    ended = record.type == kEndRecord;
    return true;
  };
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, chunk.get(), kCheckChunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    at += got;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = chunk[static_cast<std::size_t>(i)];
      if (c == '\n') {
        if (!takeLine()) return false;
      } else if (length == kMaxRecordLineChars) {
        return false;
      } else {
        line[length++] = c;
      }
    }
  }
  return takeLine() && ended;
}

}  // namespace formats
