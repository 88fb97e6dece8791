#include "loadimage/hex2load.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/named_fail.h"
#include "common/notes.h"
#include "common/options.h"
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
    "           else the image's first address)\n"
    "  -f fill  byte for the gaps between records (default 0xFF)\n"
    "Numbers are decimal, 0x8000, 8000h or #8000.\n";

// The usage text is the help; -h asks for it wherever the options are.
constexpr common::ProgramHelp kHelp = {"hex2load", kUsage, true};

// The value of -e or -f as a number up to max, or the end of the run with
// the reason and the usage text.
std::uint32_t OptionValue(char option, const char* text, std::uint32_t max) {
  std::uint32_t value = 0;
  if (!ParseNumber(text, max, value)) {
    common::Fail(1, "hex2load: -%c %s: not a number from 0 to 0x%X\n%s", option, text, static_cast<unsigned>(max),
                 kUsage);
  }
  return value;
}

std::string UnknownOption(std::string_view argument) {
  return "hex2load: unknown option " + std::string(argument) + "\n" + kUsage;
}

std::string MissingValue(char letter) { return std::string("hex2load: -") + letter + " needs a value\n" + kUsage; }

constexpr common::OptionRules kOptions = {"e:f:", kHelp, 1, UnknownOption, MissingValue};

void ParseCommandLine(int argc, char** argv) {
  const char* names[2] = {};
  int nameCount = 0;
  common::ReadOptions(argc, argv, kOptions, [&](char option, const char* value) {
    switch (option) {
      case 'e':
        hex2load.exec = static_cast<std::uint16_t>(OptionValue(option, value, formats::kHexAddressSpace - 1));
        hex2load.execGiven = true;
        break;
      case 'f':
        hex2load.fill = static_cast<std::uint8_t>(OptionValue(option, value, 0xFF));
        break;
      default:
        if (nameCount == 2) common::Fail(1, "%s", kUsage);
        names[nameCount++] = value;
        break;
    }
  });
  if (nameCount != 2) common::Fail(1, "%s", kUsage);
  hex2load.inputName = names[0];
  hex2load.outputName = names[1];
}

// Reads the whole input into the image, every record decoded and placed,
// and ends the run at the first fault.
void ReadInput() {
  const char* name = hex2load.inputName;
  formats::HexProblem problem;
  const bool read = formats::ReadHexFile(name, hex2load.image, problem, {hex2load.fill, formats::kMaxLoadImageSize});
  if (problem.closeError != 0) common::NoteFailure("close", name, problem.closeError);
  if (read) return;
  switch (problem.fault) {
    case formats::HexFault::kOpenFailed:
    case formats::HexFault::kReadFailed: {
      // The line on standard output and its twin on standard error.
      const char* what = problem.fault == formats::HexFault::kOpenFailed ? "open" : "read";
      common::NoteFailure(what, name, problem.error);
      common::FailCannot(1, what, name, problem.error);
    }
    case formats::HexFault::kInputRefused:
      common::EndRun(1);  // common::NoteInput has said why
    default:
      break;
  }
  const std::string why = formats::DescribeHexProblem(problem);
  if (problem.line == 0) common::Fail(1, "hex2load: %s: %s\n", name, why.c_str());
  common::Fail(1, "hex2load: %s:%lu: %s\n", name, static_cast<unsigned long>(problem.line), why.c_str());
}

void WriteOutput() {
  const formats::HexImage& image = hex2load.image;
  // At most kMaxLoadImageSize bytes: ReadHexFile refuses a longer run.
  const formats::HexRun run = formats::ImageRun(image);
  formats::LoadImageHeader header;
  header.size = static_cast<std::uint16_t>(run.size);
  header.address = run.start;
  header.exec = hex2load.execGiven ? hex2load.exec : image.hasStart ? image.start : header.address;
  std::uint8_t head[formats::kLoadImageHeaderSize];
  formats::EncodeHeader(header, head);

  common::OutFile out;
  if (!out.Create(hex2load.outputName)) {
    // An output refused as the input has said so in its own line.
    if (errno == EEXIST) common::EndRun(1);
    common::FailCannot(1, "create", hex2load.outputName, errno);
  }
  common::MessagesAwayFrom(out);
  out.Write(head, sizeof head);
  // A run past FFFF goes on at 0000, as the board's 16-bit address counter does.
  const std::uint32_t toTop = std::min<std::uint32_t>(header.size, formats::kHexAddressSpace - run.start);
  out.Write(image.byte.get() + run.start, toTop);
  out.Write(image.byte.get(), header.size - toTop);
  if (!out.Close()) common::Fail(1, "hex2load: cannot write %s\n", hex2load.outputName);
  const unsigned long given = image.given;
  const unsigned long gap = header.size - image.given;
  std::printf("%s: size 0x%04x, address 0x%04x, exec 0x%04x, %lu byte%s given, %lu gap byte%s filled with 0x%02x\n",
              hex2load.outputName, header.size, header.address, header.exec, given, given == 1 ? "" : "s", gap,
              gap == 1 ? "" : "s", hex2load.fill);
}

}  // namespace

void ResetHex2Load() { common::ResetState(hex2load); }

int RunHex2Load(int argc, char** argv) {
  // Options that are not given keep what the state holds, so without this a second run in the same
  // process would inherit the first one's -e or -f.
  ResetHex2Load();
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  ParseCommandLine(argc, argv);
  ReadInput();
  WriteOutput();
  common::EndRun(0);
}

}  // namespace loadimage
