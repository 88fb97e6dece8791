#include "romimage/splitro.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/notes.h"
#include "common/out_file.h"
#include "common/reset_state.h"
#include "formats/file_names.h"
#include "formats/zep_record.h"

namespace romimage {

SplitroState splitro;

namespace {

constexpr int kMaxArguments = 1;

// Fatal messages, printed through "%s\n" (common::FailDocumented) and
// followed by exit status 1.
enum Fatal { kMemoryOver, kFileReadError, kFileWriteError, kFielWriteError, kFatalCount };
constexpr const char* kFatalText[] = {
    "Memory Over\n",
    "File Read Error\n",
    "File Write Error\n",
    "Fiel Write Error\n",  // the board's own text, misspelling and all: do not mend it
};
static_assert(sizeof kFatalText / sizeof kFatalText[0] == kFatalCount);

constexpr common::ProgramHelp kHelp = {
    "Splitro",
    "Usage: Splitro [ZEPFILE]\n"
    "Splits a microcode object file (default A.ZEP) into the three ROM images\n"
    "ROM1.BIN (bits 0-7), ROM2.BIN (bits 8-15) and ROM3.BIN (bits 16-23) in the\n"
    "current folder, 32768 bytes each, 0xFF where no record names the address.\n"
    "An address given twice is reported and the last word wins (status 0).\n"
    "Without arguments Splitro prints its usage text and reads A.ZEP.\n"};

// The board's own text, "Useage" and the lower-case file names included: do
// not mend it.
constexpr const char* kUsage =
    "Splitro.exe\n"
    "Microcode Object file to ROM image binary file Converter 990131 Wendry\n"
    "Useage: Splitro [<zepFilename>]\n"
    "        zepFilename --> rom1.bin, rom2.bin, rom3.bin\n"
    "        (Default zepFilename is 'A.ZEP')\n"
    "\n";

// Obtains the four blocks in their documented order.
void ObtainBlocks() {
  for (auto& block : splitro.image) {
    block.reset(new (std::nothrow) std::uint8_t[formats::kImageBytes]);
    if (!block) common::FailDocumented(1, "%s\n", kFatalText[kMemoryOver]);
    std::memset(block.get(), formats::kErasedByte, formats::kImageBytes);
  }
  splitro.occupied.reset(new (std::nothrow) std::uint8_t[formats::kImageBytes]);
  if (!splitro.occupied) common::FailDocumented(1, "%s\n", kFatalText[kMemoryOver]);
  std::memset(splitro.occupied.get(), 0, formats::kImageBytes);
}

// A file that cannot be opened or read adds its reason on standard error
// beside the documented message. An address with no place in the images ends
// the run, naming it as written; like the fatal messages, the line is
// followed by an empty one.
void ReadZepFile() {
  formats::ZepReader reader;
  if (!reader.OpenFile(splitro.zepFilename)) {
    common::NoteFailure("open", splitro.zepFilename, reader.Error());
    common::FailDocumented(1, "%s\n", kFatalText[kFileReadError]);
  }
  if (!common::NoteInput(splitro.zepFilename)) common::FailDocumented(1, "%s\n", kFatalText[kFileReadError]);
  formats::ZepRecord record;
  for (formats::ZepAnswer answer; (answer = reader.Next(record)) != formats::ZepAnswer::kEnd;) {
    if (answer == formats::ZepAnswer::kBadInput) {
      if (reader.Error() != 0) common::NoteFailure("read", splitro.zepFilename, reader.Error());
      common::FailDocumented(1, "%s\n", kFatalText[kFileReadError]);
    }
    if (formats::ZepAddressOutside(answer, record)) {
      const std::string_view text = reader.AddressText();
      common::Fail(1, "Error: Address %.*s%s out of range 0000-7FFF\n\n", static_cast<int>(text.size()), text.data(),
                   reader.AddressTextCut() ? "..." : "");
    }
    StoreRecord(record.address, record.word);
  }
  if (!reader.Close()) common::NoteFailure("close", splitro.zepFilename, reader.Error());
}

void WriteImage(std::size_t lane) {
  common::OutFile out;
  if (!out.Create(formats::kImageNames[lane])) common::FailDocumented(1, "%s\n", kFatalText[kFileWriteError]);
  common::MessagesAwayFrom(out);
  // The image is one item: it counts as written only once it has left the
  // stream's buffer, so a full disk shows here and not at the close.
  if (!out.Write(splitro.image[lane].get(), formats::kImageBytes) || !out.Flush()) {
    common::FailDocumented(1, "%s\n", kFatalText[kFielWriteError]);
  }
  if (!out.Close()) common::FailDocumented(1, "%s\n", kFatalText[kFileWriteError]);
}

}  // namespace

void ResetSplitro() { common::ResetState(splitro); }

void StoreRecord(std::uint16_t a, std::uint32_t w) {
  if (splitro.occupied[a]) std::printf("Error: Address double %06X\n", static_cast<unsigned>(a));
  for (std::size_t lane = 0; lane < formats::kImageCount; ++lane) {
    splitro.image[lane][a] = formats::LaneByte(w, lane);
  }
  splitro.occupied[a] = 1;
}

int RunSplitro(int argc, char** argv) {
  ResetSplitro();
  common::SetMemoryText("Memory Over\n\n");
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  int arguments = argc > 0 ? argc - 1 : 0;
  // Without arguments the board's Splitro prints its usage text and goes on
  // with A.ZEP: its own way, not a slip.
  if (arguments == 0) std::fputs(kUsage, stdout);
  if (arguments > kMaxArguments) common::FailDocumented(1, "%s", kUsage);
  splitro.zepFilename = arguments == 1 ? argv[1] : formats::kObjectFileName;
  // The board's Splitro knows no options: "-h" is the name of the object file.
  if (std::strcmp(splitro.zepFilename, "-h") == 0)
    common::Note("-h is a file name here: the object file -h is read; for the help: Splitro --help");
  ObtainBlocks();
  std::printf("Reading %s\n", splitro.zepFilename);
  ReadZepFile();
  // The board's own text, though the files are ROM1.BIN ...: do not mend it.
  std::fputs("Writing Rom1.bin, Rom2.bin, Rom3.bin\n", stdout);
  for (const char* name : formats::kImageNames) {
    if (!common::CheckOutput(name)) common::FailDocumented(1, "%s\n", kFatalText[kFileWriteError]);
  }
  for (std::size_t lane = 0; lane < formats::kImageCount; ++lane) WriteImage(lane);
  common::EndRun(0);
}

}  // namespace romimage
