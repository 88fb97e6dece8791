// The run of tolvodis: the command line, the definitions, the input, the
// symbol file, the source on standard output.
#include "tolvodis/tolvodis.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "asmcore/core.h"
#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/named_fail.h"
#include "common/notes.h"
#include "common/options.h"
#include "common/parse_number.h"
#include "common/reset_state.h"
#include "common/run_files.h"
#include "formats/load_image.h"

namespace tolvodis {

// Turns one command line into one disassembly, with each step leaving its result in the global
// state for the next. RunTolvodis resets that state, parses the arguments, reads the definitions,
// fills state.image from the input and optionally state.symbols, then hands pointers to them to
// Disassemble. The order matters: the readers index the image's arrays directly, so the reset must
// have allocated them, and Header describes the image, so it runs after the input is read. Errors
// end the run where they are found, and standard output is written only once the whole source
// exists.
TolvodisState state;

namespace {

// Also appended to the messages for bad options, so it ends with its own line feed and is passed
// as an argument of "%s", not as a format.
constexpr const char* kUsage =
    "Usage: tolvodis [-Idir]... [-Aaddr] [-sSYMFILE] DEFINITIONS INPUT\n"
    "Writes on standard output a Tolvo source that assembles to the bytes of\n"
    "INPUT, an Intel HEX file or a load image, decoded with the instructions\n"
    "(dm) of the Tolvo source DEFINITIONS, which the source includes.\n"
    "  -Idir      look for DEFINITIONS and its includes in dir, as Tolvo does\n"
    "  -Aaddr     read INPUT as raw bytes loaded at addr (decimal, 0x8000,\n"
    "             8000h or #8000)\n"
    "  -sSYMFILE  name the labels as the symbol file of Tolvo -S does\n"
    "Its own messages go to standard error; the status is 0 after a complete\n"
    "run, 1 after an error.\n";

constexpr common::ProgramHelp kHelp = {"tolvodis", kUsage, true};

std::string UnknownOption(std::string_view argument) {
  return "tolvodis: unknown option " + std::string(argument) + "\n" + kUsage;
}

std::string MissingValue(char letter) { return std::string("tolvodis: -") + letter + " needs a value\n" + kUsage; }

// A colon after a letter means that the option takes a value. Each letter here needs its own case
// in ParseCommandLine, because the default branch there would take its value for a file name.
constexpr common::OptionRules kOptions = {"I:A:s:", kHelp, 1, UnknownOption, MissingValue};

void ParseCommandLine(int argc, char** argv) {
  std::vector<const char*> names;
  common::ReadOptions(argc, argv, kOptions, [&](char option, const char* value) {
    switch (option) {
      case 'I':
        state.includeFolders.emplace_back(value);
        break;
      case 'A': {
        std::uint32_t address = 0;
        // The upper bound passed here is what lets the cast to 16 bits below lose nothing.
        if (!common::ParseNumber(value, formats::kHexAddressSpace - 1, address))
          common::Fail(1, "tolvodis: -A %s: not a number from 0 to 0xFFFF\n%s", value, kUsage);
        // A flag of its own, because -A0 is a valid request and the address alone could not show
        // that the option was given. It also makes ReadInput skip the test for Intel HEX.
        state.raw = true;
        state.rawAddress = static_cast<std::uint16_t>(address);
        break;
      }
      case 's':
        state.symbolFile = value;
        break;
      default:
        names.push_back(value);
        break;
    }
  });
  // Both names are required, and their order alone tells them apart: the definitions first, then
  // the input.
  if (names.size() != 2) common::Fail(1, "%s", kUsage);
  state.definitionsName = names[0];
  state.inputName = names[1];
}

// ---- The input --------------------------------------------------------------

void ReadHex() {
  const char* name = state.inputName.c_str();
  formats::HexProblem problem;
  formats::HexImageRules rules;
  rules.laterByteWins = true;
  if (!formats::ReadHexFile(name, state.hex, problem, rules)) {
    // Faults of opening and reading carry a system error and no useful line; the remaining ones
    // are described with the line where they occur.
    if (problem.fault == formats::HexFault::kOpenFailed) common::FailCannot(1, "open", name, problem.error);
    if (problem.fault == formats::HexFault::kReadFailed) common::FailCannot(1, "read", name, problem.error);
    const std::string why = formats::DescribeHexProblem(problem);
    common::Fail(1, "tolvodis: %s:%lu: %s\n", name, static_cast<unsigned long>(problem.line), why.c_str());
  }
  // Only the kind, the presence marks and the bytes are set for HEX input. hasExec stays false, so
  // no address gets the execution label, and size stays 0, which is why Header counts the marks
  // instead.
  Image& image = state.image;
  image.kind = InputKind::kHex;
  for (std::uint32_t a = 0; a < formats::kHexAddressSpace; ++a) {
    // An address the file does not give stays absent, which keeps a gap distinct from a given byte
    // of value 0.
    if (state.hex.givenOn[a] == 0) continue;
    image.present[a] = true;
    image.byte[a] = state.hex.byte[a];
  }
}

// Says on standard error why a file that begins with ':' is no Intel HEX,
// before it is read as a load image: the first fault the HEX reader finds,
// with its line. Only a regular file is read again by its name (a pipe's
// bytes are gone, a named one would wait for a writer), and only a regular
// file is taken as Intel HEX.
void SayWhyNotHex(const char* name) {
  struct stat info;
  if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) {
    common::Note("%s: not a regular file, which is never taken as Intel HEX (so it is read as a load image)", name);
    return;
  }
  formats::HexProblem problem;
  // Read only for the fault it reports: the load image is built from the bytes ReadInput has
  // already collected, not from state.hex.
  formats::ReadHexFile(name, state.hex, problem);
  if (problem.fault == formats::HexFault::kNone) return;
  const std::string why = formats::DescribeHexProblem(problem);
  common::Note("%s:%lu: %s (so it is read as a load image)", name, static_cast<unsigned long>(problem.line),
               why.c_str());
}

void ReadBytes(formats::LoadImageReader& reader, std::string& bytes) {
  for (int c = reader.ReadByte(); c != formats::kEndOfImage; c = reader.ReadByte()) {
    bytes += static_cast<char>(c);
    // Stops one byte past the largest size that could be accepted, so an endless input ends here
    // while the size checks in ReadInput still see that it is too long.
    if (bytes.size() > formats::kHexAddressSpace + formats::kLoadImageHeaderSize) break;
  }
  // Checked after the loop, so that a read that broke off is not taken for a short file.
  if (reader.ReadError() != 0) common::FailCannot(1, "read", state.inputName.c_str(), reader.ReadError());
}

void ReadInput() {
  const char* name = state.inputName.c_str();
  formats::LoadImageReader reader;
  if (!reader.Open(name)) common::FailCannot(1, "open", name, reader.OpenError());
  if (!state.raw && reader.IsIntelHex()) {
    // ReadHex opens the file again by name and reads it from the beginning, so this reader is
    // finished with.
    reader.Close();
    ReadHex();
    return;
  }
  std::string bytes;
  ReadBytes(reader, bytes);
  reader.Close();
  Image& image = state.image;
  std::uint16_t address = state.rawAddress;
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  if (state.raw) {
    image.kind = InputKind::kRaw;
    // The sum may equal the address space: 8000 hex bytes at 8000 end exactly at FFFF and pass,
    // one byte more fails.
    if (size + address > formats::kHexAddressSpace)
      common::Fail(1, "tolvodis: %s: %zu bytes loaded at %04X run above FFFF\n", name, size,
                   static_cast<unsigned>(address));
  } else {
    image.kind = InputKind::kLoadImage;
    // Said before the header checks, since text read as a header will usually fail them, and the
    // note then explains the error.
    if (!bytes.empty() && bytes[0] == ':') SayWhyNotHex(name);
    // Must come before the header is decoded and its size subtracted: a shorter file would be read
    // past its end, and the unsigned size would wrap to a huge value.
    if (size < formats::kLoadImageHeaderSize)
      common::Fail(1, "tolvodis: %s: %zu bytes, shorter than the %zu-byte header of a load image\n", name, size,
                   formats::kLoadImageHeaderSize);
    const formats::LoadImageHeader header = formats::DecodeHeader(reinterpret_cast<const std::uint8_t*>(data));
    size -= formats::kLoadImageHeaderSize;
    data += formats::kLoadImageHeaderSize;
    // The sizes must match exactly, so both a cut file and one with trailing bytes are refused.
    // The printed size is capped at FFFF, with "more than" put before it when the file is too
    // long.
    if (size != header.size)
      common::Fail(1, "tolvodis: %s: the load image's header says 0x%04X program bytes, the file holds %s0x%04zX\n",
                   name, static_cast<unsigned>(header.size),
                   size > formats::kMaxLoadImageSize ? "more than " : "", std::min<std::size_t>(size, 0xFFFF));
    address = header.address;
    image.hasExec = true;
    image.exec = header.exec;
  }
  image.loadAddress = address;
  image.size = static_cast<std::uint32_t>(size);
  // A load image's bytes past FFFF go on at 0000, as the board's 16-bit
  // address counter loads them (raw bytes were held below 10000 above).
  for (std::size_t i = 0; i < size; ++i) {
    // The mask does the wrap: from address FFF0, byte 10 hex lands on 10000 & FFFF = 0000.
    const std::size_t at = (address + i) & (formats::kHexAddressSpace - 1);
    image.present[at] = true;
    image.byte[at] = static_cast<std::uint8_t>(data[i]);
  }
}

// ---- The symbol file ------------------------------------------------------

void ReadSymbols() {
  const char* name = state.symbolFile.c_str();
  std::FILE* file = common::OpenInput(name, "rb");
  if (file == nullptr) common::FailCannot(1, "open", name, errno);
  if (!common::NoteInput(name, fileno(file))) {
    std::fclose(file);
    common::EndRun(1);
  }
  // Read up to the bound of the assemblers' kept sources: a symbol file
  // without an end (/dev/zero) ends the run before memory does.
  std::string text;
  char chunk[4096];
  // A count of 0 means either the end or an error; ferror below tells which.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    text.append(chunk, got);
    if (text.size() > asmcore::kKeptSourceMax) {
      std::fclose(file);
      common::Fail(1, "tolvodis: %s: past %zu MiB, the most read of a symbol file\n", name,
                   asmcore::kKeptSourceMax >> 20);
    }
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) common::FailCannot(1, "read", name, error);
  unsigned long lineNumber = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a line feed still counts, and a final line feed adds no empty line. An
    // empty line elsewhere has no blank and is refused below.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    // NAME VALUE FILE:LINE
    const std::size_t blank = line.find(' ');
    // The length test keeps the character after the digits in range: in "loop 0100 a.asm:3" the
    // blank is at 4, the digits at 5 to 8, and index 9 holds the next blank.
    bool good = blank != std::string::npos && blank > 0 && line.size() >= blank + 6;
    std::uint32_t value = 0;
    if (good) {
      const std::string digits = line.substr(blank + 1, 4);
      good = line.size() == blank + 5 || line[blank + 5] == ' ';
      // Each digit is checked first because stoul is more lenient: it would accept a sign or a 0x
      // prefix, and throws when it finds no number.
      for (char c : digits) good = good && common::HexDigitValue(c) >= 0;
      if (good) value = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    }
    if (!good)
      common::Fail(1, "tolvodis: %s:%lu: not a line NAME VALUE FILE:LINE of a symbol file\n", name, lineNumber);
    // Four hex digits fit 16 bits, so the cast is exact. File order is kept, duplicates included,
    // because the first usable name of an address becomes its label.
    state.symbols.push_back({line.substr(0, blank), static_cast<std::uint16_t>(value)});
  }
}

// ---- The source -------------------------------------------------------------

// A file name as a comment shows it: its control characters as '?'.
std::string Shown(const std::string& name) {
  // A line feed matters most here: SourceWriter splits the header at line feeds before it replaces
  // control characters, so one in a file name would break the comment in two.
  std::string shown = name;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

std::string Header() {
  const Image& image = state.image;
  // Holds only fixed text and numbers. The file name is joined through std::string, so a long one
  // cannot be cut here.
  char text[512];
  const std::string input = Shown(state.inputName);
  std::string header = "; tolvodis: " + input;
  switch (image.kind) {
    case InputKind::kHex: {
      std::uint32_t given = 0;
      for (std::uint32_t a = 0; a < formats::kHexAddressSpace; ++a) given += image.present[a] ? 1 : 0;
      std::snprintf(text, sizeof text, ", Intel HEX, %lu bytes given\n", static_cast<unsigned long>(given));
      header += text;
      break;
    }
    case InputKind::kLoadImage:
      std::snprintf(text, sizeof text, ", a load image: size 0x%04X, address 0x%04X, exec 0x%04X\n",
                    static_cast<unsigned>(image.size), static_cast<unsigned>(image.loadAddress),
                    static_cast<unsigned>(image.exec));
      header += text;
      std::snprintf(text, sizeof text, "; rebuilt from this source's A.HEX by: hex2load -e 0x%04X A.HEX ",
                    static_cast<unsigned>(image.exec));
      header += text + input + "\n";
      break;
    case InputKind::kRaw:
      std::snprintf(text, sizeof text, ", raw bytes: 0x%04X at 0x%04X\n", static_cast<unsigned>(image.size),
                    static_cast<unsigned>(image.loadAddress));
      header += text;
      break;
  }
  return header;
}

}  // namespace

void ResetTolvodis() {
  asmcore::ResetCore();  // the definitions reader's files, when a fault ended it
  // The image comes last, as ResetImage allocates its arrays if they are missing and clears them.
  common::ResetState(state);
  ResetImage(state.image);
}

int RunTolvodis(int argc, char** argv) {
  // Named first, so that memory running out in the reset is said on
  // tolvodis' own stream too.
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  ResetTolvodis();
  ParseCommandLine(argc, argv);
  state.definitions = asmcore::ReadDefinitions(state.definitionsName, state.includeFolders);
  ReadInput();
  if (!state.symbolFile.empty()) ReadSymbols();
  std::vector<std::string> conflicts;
  asmcore::BuildOpcodeTable(state.definitions.instructions, &conflicts);
  // Conflicting opcodes are only reported; the run goes on.
  for (const std::string& line : conflicts) common::Note("%s", line.c_str());
  // Holds pointers into state, not copies, so state must stay unchanged until Disassemble returns.
  Program program;
  program.instructions = &state.definitions.instructions;
  program.reservedNames = &state.definitions.names;
  program.image = &state.image;
  program.symbols = state.symbolFile.empty() ? nullptr : &state.symbols;
  program.definitionsName = state.definitionsName;
  program.header = Header();
  std::string why;
  if (!Disassemble(program, state.source, why)) common::Fail(1, "tolvodis: %s: %s\n", state.definitionsName.c_str(), why.c_str());
  std::fwrite(state.source.data(), 1, state.source.size(), stdout);
  // Must not return, as the function has no return statement after it.
  common::EndRun(0);
}

}  // namespace tolvodis
