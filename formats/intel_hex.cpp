#include "formats/intel_hex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/hex_digit.h"
#include "common/run_files.h"

namespace formats {

namespace {

// Bytes of a record besides its data: count, two of address, type, checksum.
constexpr std::size_t kFrameBytes = 5;
// Bytes IsIntelHexFile reads at a time.
constexpr std::size_t kCheckChunk = 1 << 16;

// Sets problem to fault with its numbers (its line stays) and answers false.
bool Refuse(HexProblem& problem, HexFault fault, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0,
            std::uint32_t d = 0) {
  // The errno fields stay as they are too, so ReadHexFile can set error before it calls this.
  problem.fault = fault;
  problem.value[0] = a;
  problem.value[1] = b;
  problem.value[2] = c;
  problem.value[3] = d;
  return false;
}

// The attribute lets the compiler check the arguments against the format. Text beyond 159
// characters is cut.
__attribute__((format(printf, 1, 2))) std::string Text(const char* format, ...) {
  char text[160];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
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

// Places a data record. With a 02 or 04 record in force its bytes must stay
// below 10000 and the span from the lowest to the highest address within
// rules.maxSpan, checked as each record comes; without one, bytes past FFFF
// go on at 0000 (a 16-bit address counter), and the span is the shortest
// circular run, checked at the end record (CheckCircularSpan).
bool PlaceData(HexImage& image, const HexRecord& record, std::uint32_t line, HexProblem& problem) {
  const std::uint32_t first = image.base + record.offset;
  if (record.count == 0) return true;
  const std::uint32_t last = first + record.count - 1;
  const bool wraps = last >= kHexAddressSpace;
  if (wraps && image.extended) return Refuse(problem, HexFault::kDataAboveTop, first, last);
  // A record that wraps gives both FFFF and 0000.
  const std::uint32_t low = wraps ? 0 : image.given == 0 ? first : std::min(image.low, first);
  const std::uint32_t high = wraps ? kHexAddressSpace - 1 : image.given == 0 ? last : std::max(image.high, last);
  if (image.extended && high - low + 1 > image.rules.maxSpan) {
    return Refuse(problem, HexFault::kImageTooLong, low, high, high - low + 1, image.rules.maxSpan);
  }
  for (std::uint32_t i = 0; i < record.count; ++i) {
    const std::uint32_t at = (first + i) & (kHexAddressSpace - 1);
    const std::uint8_t value = record.data[i];
    if (image.givenOn[at] != 0) {
      if (image.byte[at] != value && image.rules.laterByteWins) {
        image.byte[at] = value;
        image.givenOn[at] = line;
      } else if (image.byte[at] != value) {
        return Refuse(problem, HexFault::kByteGivenTwice, at, value, image.byte[at], image.givenOn[at]);
      }
      continue;
    }
    image.byte[at] = value;
    image.givenOn[at] = line;
    ++image.given;
  }
  image.low = low;
  image.high = high;
  image.wrapped = image.wrapped || wraps;
  return true;
}

// At the end record of a file without 02 or 04 records: refuses an image
// whose shortest circular run is longer than rules.maxSpan.
bool CheckCircularSpan(const HexImage& image, HexProblem& problem) {
  if (image.extended) return true;
  const HexRun run = ImageRun(image);
  if (run.size <= image.rules.maxSpan) return true;
  const std::uint32_t end = (run.start + run.size - 1) & (kHexAddressSpace - 1);
  return Refuse(problem, HexFault::kImageTooLong, run.start, end, run.size, image.rules.maxSpan);
}

// The same start address may come again, even from the other record type; startLine keeps the line
// of the first.
bool SetStart(HexImage& image, std::uint32_t start, std::uint32_t line, HexProblem& problem) {
  if (start >= kHexAddressSpace) return Refuse(problem, HexFault::kStartAboveTop, start);
  if (image.hasStart && image.start != start) {
    return Refuse(problem, HexFault::kStartGivenTwice, start, image.start, image.startLine);
  }
  // Has to come before hasStart is set, or the line would not be recorded.
  if (!image.hasStart) image.startLine = line;
  image.hasStart = true;
  image.start = static_cast<std::uint16_t>(start);
  return true;
}

// High byte first: data 12 34 gives 1234. The record must hold at least at + 2 bytes, which
// DecodeRecord has ensured through NeededCount for the types that use this.
std::uint32_t Word(const HexRecord& record, unsigned at) {
  return (static_cast<std::uint32_t>(record.data[at]) << 8) | record.data[at + 1];
}

}  // namespace

std::string DescribeHexProblem(const HexProblem& problem) {
  const std::uint32_t* v = problem.value;
  switch (problem.fault) {
    case HexFault::kNone: return "";
    case HexFault::kNoMark: return "record does not begin with ':'";
    case HexFault::kRecordTooLong: return Text("record longer than %u characters", v[0]);
    case HexFault::kNotDigit:
      // A printable ASCII character is quoted; any other byte is shown by its value, so that
      // control characters do not get into the message.
      if (v[0] >= 0x20 && v[0] < 0x7F) return Text("'%c' in column %u is not a hexadecimal digit", v[0], v[1]);
      return Text("byte 0x%02X in column %u is not a hexadecimal digit", v[0], v[1]);
    case HexFault::kOddDigits: return "odd number of hexadecimal digits";
    case HexFault::kRecordTooShort: return "record too short";
    case HexFault::kCountMismatch: return Text("count %02X does not match the %u data bytes of the record", v[0], v[1]);
    case HexFault::kChecksum: return Text("checksum %02X, expected %02X", v[0], v[1]);
    case HexFault::kUnknownType: return Text("unknown record type %02X", v[0]);
    case HexFault::kTypeCount: return Text("record type %02X must hold %u data bytes, not %u", v[0], v[1], v[2]);
    case HexFault::kRecordAfterEnd: return Text("record after the end record of line %u", v[0]);
    // The last address has no fixed width because it can need five digits: two bytes at FFFF run
    // to 10000.
    case HexFault::kDataAboveTop: return Text("data from %04X to %X runs above address FFFF", v[0], v[1]);
    case HexFault::kImageTooLong:
      return Text("the image from %04X to %04X would be %u bytes; a load image holds at most %u", v[0], v[1], v[2],
                  v[3]);
    case HexFault::kByteGivenTwice:
      return Text("byte at %04X given as %02X, but as %02X on line %u", v[0], v[1], v[2], v[3]);
    case HexFault::kEndWithoutData: return "end record, but no data before it";
    case HexFault::kSegmentAboveTop: return Text("segment address %04X moves addresses above FFFF", v[0]);
    case HexFault::kLinearAboveTop: return Text("linear address %04X moves addresses above FFFF", v[0]);
    case HexFault::kStartAboveTop: return Text("start address %X lies above FFFF", v[0]);
    case HexFault::kStartGivenTwice: return Text("start address %04X, but %04X on line %u", v[0], v[1], v[2]);
    case HexFault::kOpenFailed:
    case HexFault::kReadFailed: return std::strerror(problem.error);
    case HexFault::kInputRefused: return "the file is an output of the run";
    case HexFault::kLineTooLong: return Text("line longer than %u characters", v[0]);
    case HexFault::kTextAfterEnd: return Text("text after the end record of line %u", v[0]);
    case HexFault::kEmptyFile: return "empty file, no end record";
    case HexFault::kNoEndRecord: return "no end record before the end of the file";
  }
  return "";
}

namespace {

// RecordChecksum of a record whose data bytes sum to dataSum.
std::uint8_t ChecksumOfSum(unsigned count, std::uint16_t address, std::uint8_t type, unsigned dataSum) {
  const unsigned sum = count + (address >> 8) + (address & 0xFFu) + type + dataSum;
  return static_cast<std::uint8_t>(0x100u - (sum & 0xFFu));
}

// Puts the digits of the four bytes at data at p, all at once: each byte is
// spread to a 16-bit lane, its two nibbles to the two bytes of the lane (the
// high one first, at the lower address), and each nibble n to '0' + n, plus
// 7 from 10 on ('A'). Adds the four bytes to sum. Little-endian only.
char* PutHexOfFour(char* p, const std::uint8_t* data, std::uint64_t& sum) {
  constexpr std::uint64_t kLaneBytes = 0x00FF00FF00FF00FFu;
  constexpr std::uint64_t kLaneNibbles = 0x000F000F000F000Fu;
  constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
  std::uint32_t four;
  std::memcpy(&four, data, 4);
  std::uint64_t lanes = four;
  lanes = (lanes | (lanes << 16)) & 0x0000FFFF0000FFFFu;
  lanes = (lanes | (lanes << 8)) & kLaneBytes;
  sum += lanes;
  const std::uint64_t nibbles = ((lanes >> 4) & kLaneNibbles) | ((lanes & kLaneNibbles) << 8);
  // n + 6 reaches 16 exactly from 10 on; no byte carries into the next.
  const std::uint64_t letters = ((nibbles + 6 * kEveryByte) >> 4) & kEveryByte;
  const std::uint64_t digits = nibbles + '0' * kEveryByte + 7 * letters;
  std::memcpy(p, &digits, 8);
  return p + 8;
}

// The digits of count bytes at data at p; answers the position after them
// and sets sum to the bytes' sum.
char* PutHexBytes(char* p, const std::uint8_t* data, int count, unsigned& sum) {
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Each 16-bit lane adds one byte of every four, at most 63 bytes of FF:
    // no lane carries into the next, and the four together fit the top one.
    std::uint64_t lanes = 0;
    for (; i + 4 <= count; i += 4) p = PutHexOfFour(p, data + i, lanes);
    sum = static_cast<unsigned>((lanes * 0x0001000100010001u) >> 48);
  } else {
    sum = 0;
  }
  for (; i < count; ++i) {
    sum += data[i];
    p = PutHex2(p, data[i]);
  }
  return p;
}

}  // namespace

std::uint8_t RecordChecksum(unsigned count, std::uint16_t address, std::uint8_t type,
                            const std::uint8_t* data) {
  unsigned sum = 0;
  for (unsigned i = 0; i < count; ++i) sum += data[i];
  return ChecksumOfSum(count, address, type, sum);
}

std::size_t FormatDataRecord(std::uint16_t address, const std::uint8_t* data, int count, char* out) {
  char* p = out;
  *p++ = ':';
  p = PutHex2(p, static_cast<unsigned>(count));
  p = PutHex4(p, address);
  p = PutHex2(p, kDataRecord);
  unsigned sum;
  p = PutHexBytes(p, data, count, sum);
  p = PutHex2(p, ChecksumOfSum(static_cast<unsigned>(count), address, kDataRecord, sum));
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

bool DecodeRecord(std::string_view line, HexRecord& record, HexProblem& problem) {
  if (line.empty() || line[0] != ':') return Refuse(problem, HexFault::kNoMark);
  // This limit also protects bytes: 521 characters leave 520 digits, which fill exactly its 260
  // places.
  if (line.size() > kMaxRecordChars) return Refuse(problem, HexFault::kRecordTooLong, kMaxRecordChars);
  std::uint8_t bytes[kFrameBytes + kMaxRecordData];
  const std::size_t digits = line.size() - 1;
  // Digits are checked before their number is, so a stray character is reported by its column and
  // not as an odd count. Column 1 is the mark, hence i + 2.
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = line[1 + i];
    const int value = common::HexDigitValue(c);
    if (value < 0) {
      return Refuse(problem, HexFault::kNotDigit, static_cast<unsigned char>(c), static_cast<std::uint32_t>(i + 2));
    }
    // The first digit of a pair sets the whole byte, the second adds the low half: 3E is 30, then
    // 30 | 0E.
    if (i % 2 == 0) {
      bytes[i / 2] = static_cast<std::uint8_t>(value << 4);
    } else {
      bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] | value);
    }
  }
  if (digits % 2 != 0) return Refuse(problem, HexFault::kOddDigits);
  const std::size_t size = digits / 2;
  // Has to precede the subtraction below, which would wrap for fewer than five bytes.
  if (size < kFrameBytes) return Refuse(problem, HexFault::kRecordTooShort);
  const unsigned dataBytes = static_cast<unsigned>(size - kFrameBytes);
  if (bytes[0] != dataBytes) return Refuse(problem, HexFault::kCountMismatch, bytes[0], dataBytes);
  // From here on record is overwritten, so it has changed even when a later check refuses the
  // line. Data beyond count may be left from an earlier record.
  record.count = bytes[0];
  record.offset = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
  record.type = bytes[3];
  for (unsigned i = 0; i < dataBytes; ++i) record.data[i] = bytes[4 + i];
  const std::uint8_t expected = RecordChecksum(record.count, record.offset, record.type, record.data);
  const std::uint8_t given = bytes[size - 1];
  if (given != expected) return Refuse(problem, HexFault::kChecksum, given, expected);
  if (record.type > kStartLinearRecord) return Refuse(problem, HexFault::kUnknownType, record.type);
  const int needed = NeededCount(record.type);
  if (needed >= 0 && record.count != static_cast<unsigned>(needed)) {
    return Refuse(problem, HexFault::kTypeCount, record.type, static_cast<std::uint32_t>(needed), record.count);
  }
  return true;
}

bool IsIntelHexFile(int fd) {
  struct stat info;
  // Reading by offset with pread needs a file that can be positioned, which a pipe cannot.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto chunk = std::make_unique<char[]>(kCheckChunk);
  char line[kMaxRecordLineChars];
  std::size_t length = 0;
  bool ended = false;  // the end record has been read
  HexRecord record;
  HexProblem problem;
  auto takeLine = [&] {
    const std::string_view text = TrimRecordLine(std::string_view(line, length));
    // The view still points into line, but its characters stay until the next one is stored, after
    // this call has returned.
    length = 0;
    if (text.empty()) return true;
    if (ended || !DecodeRecord(text, record, problem)) return false;
    ended = record.type == kEndRecord;
    return true;
  };
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, chunk.get(), kCheckChunk, at);
    // Interrupted before any byte was read: at has not moved, so the same place is read again.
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
  // Takes a last line that has no line feed; with nothing left over it is empty and passes. An
  // empty file fails because no end record was seen.
  return takeLine() && ended;
}

HexRun ImageRun(const HexImage& image) {
  if (!image.wrapped && image.high - image.low + 1 <= image.rules.maxSpan) {
    return {static_cast<std::uint16_t>(image.low), image.high - image.low + 1};
  }
  // The largest gap of addresses no record gives, once round the circle
  // from the lowest address given (so no gap is cut by where the walk
  // begins); the run is what follows it. Each given address ends a gap
  // (of 0 or more) and would start the run.
  constexpr std::uint32_t kMask = kHexAddressSpace - 1;
  const std::uint32_t* givenOn = image.givenOn.get();
  std::uint32_t bestStart = 0;
  std::uint32_t bestGap = 0;
  bool found = false;
  std::uint32_t gap = 0;
  for (std::uint32_t k = 1; k <= kHexAddressSpace; ++k) {
    const std::uint32_t at = (image.low + k) & kMask;
    if (givenOn[at] == 0) {
      ++gap;
      continue;
    }
    if (!found || gap > bestGap || (gap == bestGap && at < bestStart)) {
      bestStart = at;
      bestGap = gap;
      found = true;
    }
    gap = 0;
  }
  return {static_cast<std::uint16_t>(bestStart), kHexAddressSpace - bestGap};
}

void ResetImage(HexImage& image, const HexImageRules& rules) {
  if (!image.byte) image.byte = std::make_unique<std::uint8_t[]>(kHexAddressSpace);
  if (!image.givenOn) image.givenOn = std::make_unique<std::uint32_t[]>(kHexAddressSpace);
  image.rules = rules;
  std::memset(image.byte.get(), rules.fill, kHexAddressSpace);
  std::memset(image.givenOn.get(), 0, kHexAddressSpace * sizeof image.givenOn[0]);
  image.low = image.high = image.given = image.base = 0;
  image.extended = image.wrapped = false;
  image.hasStart = false;
  image.start = 0;
  image.startLine = image.endLine = 0;
}

bool ApplyRecord(HexImage& image, const HexRecord& record, std::uint32_t line, HexProblem& problem) {
  if (image.endLine != 0) return Refuse(problem, HexFault::kRecordAfterEnd, image.endLine);
  switch (record.type) {
    case kDataRecord:
      return PlaceData(image, record, line, problem);
    case kEndRecord:
      if (image.given == 0) return Refuse(problem, HexFault::kEndWithoutData);
      if (!CheckCircularSpan(image, problem)) return false;
      image.endLine = line;
      return true;
    case kExtendedSegmentRecord:
    case kExtendedLinearRecord: {
      const std::uint32_t value = Word(record, 0);
      const bool segment = record.type == kExtendedSegmentRecord;
      const std::uint32_t base = segment ? value << 4 : value << 16;
      if (base >= kHexAddressSpace) {
        return Refuse(problem, segment ? HexFault::kSegmentAboveTop : HexFault::kLinearAboveTop, value);
      }
      image.base = base;
      image.extended = true;
      return true;
    }
    case kStartSegmentRecord:
      return SetStart(image, (Word(record, 0) << 4) + Word(record, 2), line, problem);
    case kStartLinearRecord:
      return SetStart(image, (Word(record, 0) << 16) | Word(record, 2), line, problem);
    default:
      return Refuse(problem, HexFault::kUnknownType, record.type);
  }
}

bool ReadHexFile(const char* name, HexImage& image, HexProblem& problem, const HexImageRules& rules) {
  problem = HexProblem{};
  ResetImage(image, rules);
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // The owner closes the file on each early return below.
  std::unique_ptr<std::FILE, FileCloser> file(common::OpenInput(name, "rb"));
  if (!file) {
    // Taken at once, before another call can change errno.
    problem.error = errno;
    return Refuse(problem, HexFault::kOpenFailed);
  }
  if (!common::NoteInput(name, fileno(file.get()))) return Refuse(problem, HexFault::kInputRefused);
  HexRecord record;
  char line[kMaxRecordLineChars];
  std::size_t length = 0;
  std::uint32_t lineNumber = 0;
  // The end of the file acts as a line end when characters are still held, so a last line without
  // a line feed goes through the same steps as the others.
  for (bool atEnd = false; !atEnd;) {
    const int c = getc_unlocked(file.get());
    if (c == EOF) {
      atEnd = true;
      if (length == 0) break;  // no last line without a line end
    } else if (c != '\n') {
      if (length == kMaxRecordLineChars) {
        // The overlong line has not been counted yet, hence the 1 added.
        problem.line = lineNumber + 1;
        return Refuse(problem, HexFault::kLineTooLong, kMaxRecordLineChars);
      }
      line[length++] = static_cast<char>(c);
      continue;
    }
    ++lineNumber;
    const std::string_view text = TrimRecordLine(std::string_view(line, length));
    if (!text.empty()) {
      problem.line = lineNumber;
      // Tested before decoding, so that text after the end record gets this fault whether or not
      // it is a well-formed record.
      if (image.endLine != 0) return Refuse(problem, HexFault::kTextAfterEnd, image.endLine);
      if (!DecodeRecord(text, record, problem) || !ApplyRecord(image, record, lineNumber, problem)) return false;
    }
    length = 0;
  }
  // The error state and errno are saved before fclose, which ends the stream and may set errno
  // itself.
  const bool failed = std::ferror(file.get()) != 0;
  const int error = errno;
  // release gives up ownership, so the file is not closed a second time on return. A failed close
  // is noted but does not undo the reading.
  if (std::fclose(file.release()) != 0 && !failed) problem.closeError = errno;
  // A missing end record is reported on the last line read; a read failure and success set the
  // line back to 0, for the file as a whole.
  problem.line = lineNumber;
  if (failed) {
    problem.line = 0;
    problem.error = error;
    return Refuse(problem, HexFault::kReadFailed);
  }
  if (image.endLine == 0) {
    if (lineNumber == 0) return Refuse(problem, HexFault::kEmptyFile);
    return Refuse(problem, HexFault::kNoEndRecord);
  }
  problem.line = 0;
  return true;
}

}  // namespace formats
