#include "loadimage/hex2load.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/end_run.h"
#include "common/help.h"
#include "common/notes.h"
#include "common/out_file.h"
#include "common/reset_state.h"
#include "formats/intel_hex.h"
#include "formats/load_image.h"

namespace loadimage {

Hex2LoadState hex2load;

namespace {

constexpr const char* kUsage =
    "Usage: hex2load [-e exec] [-f fill] input.hex output.bin\n"
    "Makes a load image for Fetlar from an Intel HEX file.\n"
    "  -e exec  execution address (default: the start-address record,\n"
    "           else the lowest address given)\n"
    "  -f fill  byte for the gaps between records (default 0xFF)\n"
    "Numbers are decimal, 0x8000 or 8000h.\n";

[[noreturn]] void EndUsage(int status) {
  std::fputs(kUsage, stdout);
  common::EndRun(status);
}

[[noreturn]] void EndRefused(std::uint32_t line, const std::string& why) {
  std::printf("hex2load: %s:%lu: %s\n", hex2load.inputName, static_cast<unsigned long>(line), why.c_str());
  common::EndRun(1);
}

[[noreturn]] void EndFileError(const char* what, const char* name, int error) {
  std::printf("hex2load: cannot %s %s: %s\n", what, name, std::strerror(error));
  common::EndRun(1);
}

// The input could not be opened or read: the line on standard output and
// its twin on standard error (an output's failure has said so already).
[[noreturn]] void EndInputError(const char* what, int error) {
  common::NoteFailure(what, hex2load.inputName, error);
  EndFileError(what, hex2load.inputName, error);
}

// Reads the option value of argv[i] ("-e8000h" or "-e 8000h"), or ends with
// the reason and the usage text.
std::uint32_t OptionValue(int argc, char** argv, int& i, std::uint32_t max) {
  const char option = argv[i][1];
  const char* text = argv[i][2] != '\0' ? argv[i] + 2 : (i + 1 < argc ? argv[++i] : nullptr);
  std::uint32_t value = 0;
  if (text == nullptr) {
    std::printf("hex2load: -%c needs a value\n", option);
    EndUsage(1);
  }
  if (!ParseNumber(text, max, value)) {
    std::printf("hex2load: -%c %s: not a number from 0 to 0x%X\n", option, text, static_cast<unsigned>(max));
    EndUsage(1);
  }
  return value;
}

void ParseCommandLine(int argc, char** argv) {
  const char* names[2] = {};
  int nameCount = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--") == 0) {
        optionsEnded = true;
      } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
        EndUsage(0);
      } else if (arg[1] == 'e') {
        hex2load.exec = static_cast<std::uint16_t>(OptionValue(argc, argv, i, kAddressSpace - 1));
        hex2load.execGiven = true;
      } else if (arg[1] == 'f') {
        hex2load.fill = static_cast<std::uint8_t>(OptionValue(argc, argv, i, 0xFF));
      } else {
        std::printf("hex2load: unknown option %s\n", arg);
        EndUsage(1);
      }
      continue;
    }
    if (nameCount == 2) EndUsage(1);
    names[nameCount++] = arg;
  }
  if (nameCount != 2) EndUsage(1);
  hex2load.inputName = names[0];
  hex2load.outputName = names[1];
}

// Reads the input line by line, every record decoded and placed, and ends
// the run at the first fault.
void ReadInput() {
  std::FILE* file = common::OpenInput(hex2load.inputName, "rb");
  if (file == nullptr) EndInputError("open", errno);
  hex2load.input = file;
  // Noted, so that the output refuses to replace it.
  if (!common::NoteInput(hex2load.inputName, fileno(file))) common::EndRun(1);
  HexImage& image = hex2load.image;
  formats::HexRecord record;
  std::string why;
  char line[kMaxLineChars];
  std::size_t length = 0;
  std::uint32_t lineNumber = 0;
  bool atEnd = false;
  while (!atEnd) {
    const int c = getc_unlocked(file);
    if (c == EOF) {
      atEnd = true;
      if (length == 0) break;  // no last line without a line end
    } else if (c != '\n') {
      if (length == kMaxLineChars) {
        EndRefused(lineNumber + 1, formats::Describe("line longer than %u characters", kMaxLineChars));
      }
      line[length++] = static_cast<char>(c);
      continue;
    }
    ++lineNumber;
    const std::string_view text = formats::TrimRecordLine(std::string_view(line, length));
    if (!text.empty()) {
      if (image.endLine != 0) {
        EndRefused(lineNumber, formats::Describe("text after the end record of line %u", image.endLine));
      }
      if (!formats::DecodeRecord(text, record, why)) EndRefused(lineNumber, why);
      if (!ApplyRecord(image, record, lineNumber, why)) EndRefused(lineNumber, why);
    }
    length = 0;
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  hex2load.input = nullptr;
  if (std::fclose(file) != 0 && !failed) common::NoteFailure("close", hex2load.inputName, errno);
  if (failed) EndInputError("read", error);
  if (image.endLine == 0) {
    if (lineNumber == 0) {
      std::printf("hex2load: %s: empty file, no end record\n", hex2load.inputName);
      common::EndRun(1);
    }
    EndRefused(lineNumber, "no end record before the end of the file");
  }
}

void WriteOutput() {
  const HexImage& image = hex2load.image;
  formats::LoadImageHeader header;
  header.size = static_cast<std::uint16_t>(image.high - image.low + 1);
  header.address = static_cast<std::uint16_t>(image.low);
  header.exec = hex2load.execGiven ? hex2load.exec : image.hasStart ? image.start : header.address;
  std::uint8_t head[formats::kLoadImageHeaderSize];
  formats::EncodeHeader(header, head);

  common::OutFile out;
  if (!out.Create(hex2load.outputName)) EndFileError("create", hex2load.outputName, errno);
  out.Write(head, sizeof head);
  out.Write(image.byte.get() + image.low, header.size);
  if (!out.Close()) {
    std::printf("hex2load: cannot write %s\n", hex2load.outputName);
    common::EndRun(1);
  }
  const unsigned long given = image.given;
  const unsigned long gap = header.size - image.given;
  std::printf("%s: size 0x%04x, address 0x%04x, exec 0x%04x, %lu byte%s given, %lu gap byte%s filled with 0x%02x\n",
              hex2load.outputName, header.size, header.address, header.exec, given, given == 1 ? "" : "s", gap,
              gap == 1 ? "" : "s", hex2load.fill);
}

bool PlaceData(HexImage& image, const formats::HexRecord& record, std::uint32_t line, std::string& why) {
  const std::uint32_t first = image.base + record.offset;
  if (record.count == 0) return true;
  const std::uint32_t last = first + record.count - 1;
  if (last >= kAddressSpace) {
    why = formats::Describe("data from %04X to %X runs above address FFFF", first, last);
    return false;
  }
  const std::uint32_t low = image.given == 0 ? first : std::min(image.low, first);
  const std::uint32_t high = image.given == 0 ? last : std::max(image.high, last);
  if (high - low + 1 > kMaxImageSize) {
    why = formats::Describe("the image from %04X to %04X would be %u bytes; a load image holds at most 65535", low, high,
                   high - low + 1);
    return false;
  }
  for (std::uint32_t i = 0; i < record.count; ++i) {
    const std::uint32_t at = first + i;
    const std::uint8_t value = record.data[i];
    if (image.givenOn[at] != 0) {
      if (image.byte[at] != value) {
        why = formats::Describe("byte at %04X given as %02X, but as %02X on line ", at, value, image.byte[at]) +
              std::to_string(image.givenOn[at]);
        return false;
      }
      continue;
    }
    image.byte[at] = value;
    image.givenOn[at] = line;
    ++image.given;
  }
  image.low = low;
  image.high = high;
  return true;
}

bool SetStart(HexImage& image, std::uint32_t start, std::uint32_t line, std::string& why) {
  if (start >= kAddressSpace) {
    why = formats::Describe("start address %X lies above FFFF", start);
    return false;
  }
  if (image.hasStart && image.start != start) {
    why = formats::Describe("start address %04X, but %04X on line %u", start, image.start, image.startLine);
    return false;
  }
  if (!image.hasStart) image.startLine = line;
  image.hasStart = true;
  image.start = static_cast<std::uint16_t>(start);
  return true;
}

std::uint32_t Word(const formats::HexRecord& record, unsigned at) {
  return (static_cast<std::uint32_t>(record.data[at]) << 8) | record.data[at + 1];
}

}  // namespace

bool ParseNumber(const char* text, std::uint32_t max, std::uint32_t& value) {
  std::string_view s(text);
  unsigned base = 10;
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
    const int digit = formats::HexDigitValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
    if (static_cast<unsigned>(digit) > max) return false;
    // Checked before the step, so the sum never leaves 32 bits.
    if (v > (max - static_cast<unsigned>(digit)) / base) return false;
    v = v * base + static_cast<unsigned>(digit);
  }
  value = v;
  return true;
}

void ResetImage(HexImage& image, std::uint8_t fill) {
  if (!image.byte) image.byte = std::make_unique<std::uint8_t[]>(kAddressSpace);
  if (!image.givenOn) image.givenOn = std::make_unique<std::uint32_t[]>(kAddressSpace);
  std::memset(image.byte.get(), fill, kAddressSpace);
  std::memset(image.givenOn.get(), 0, kAddressSpace * sizeof image.givenOn[0]);
  image.low = image.high = image.given = image.base = 0;
  image.hasStart = false;
  image.start = 0;
  image.startLine = image.endLine = 0;
}

bool ApplyRecord(HexImage& image, const formats::HexRecord& record, std::uint32_t line, std::string& why) {
  if (image.endLine != 0) {
    why = formats::Describe("record after the end record of line %u", image.endLine);
    return false;
  }
  switch (record.type) {
    case formats::kDataRecord:
      return PlaceData(image, record, line, why);
    case formats::kEndRecord:
      if (image.given == 0) {
        why = "end record, but no data before it";
        return false;
      }
      image.endLine = line;
      return true;
    case formats::kExtendedSegmentRecord:
    case formats::kExtendedLinearRecord: {
      const std::uint32_t value = Word(record, 0);
      const bool segment = record.type == formats::kExtendedSegmentRecord;
      const std::uint32_t base = segment ? value << 4 : value << 16;
      if (base >= kAddressSpace) {
        why = formats::Describe(segment ? "segment address %04X moves addresses above FFFF"
                               : "linear address %04X moves addresses above FFFF",
                       value);
        return false;
      }
      image.base = base;
      return true;
    }
    case formats::kStartSegmentRecord:
      return SetStart(image, (Word(record, 0) << 4) + Word(record, 2), line, why);
    case formats::kStartLinearRecord:
      return SetStart(image, (Word(record, 0) << 16) | Word(record, 2), line, why);
    default:
      why = formats::Describe("unknown record type %02X", record.type);
      return false;
  }
}

void ResetHex2Load() {
  if (hex2load.input != nullptr) std::fclose(hex2load.input);
  common::ResetState(hex2load);
}

int RunHex2Load(int argc, char** argv) {
  ResetHex2Load();
  common::AnswerHelpOrVersion(argc, argv, {"hex2load", kUsage, true});
  ParseCommandLine(argc, argv);
  ResetImage(hex2load.image, hex2load.fill);
  ReadInput();
  WriteOutput();
  common::EndRun(0);
}

}  // namespace loadimage
