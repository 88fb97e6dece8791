#include "funcrom/tabgen.h"

#include <cstdio>
#include <cstring>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/notes.h"
#include "common/reset_state.h"
#include "funcrom/byte_function.h"

namespace funcrom {

TabgenState tabgen;

namespace {

constexpr char kHexDigit[] = "0123456789abcdef";
// "\nFunction 31", the rows ("\nxx:" and " xx" each entry) and the final "\n".
constexpr std::size_t kPageTextMax =
    16 + (kPageSize / kDumpRowLength) * 4 + kPageSize * 3 + 1;

constexpr common::ProgramHelp kHelp = {
    "Tabgen",
    "Usage: Tabgen FILE\n"
    "Writes the 8192-byte function ROM to FILE (32 pages of 256 bytes, page i\n"
    "holding function i of the complemented address byte) and prints the same\n"
    "bytes on standard output as a dump. Arguments after FILE are ignored.\n"};

char* PutHexByte(char* text, unsigned value) {
  *text++ = kHexDigit[(value >> 4) & 0x0Fu];
  *text++ = kHexDigit[value & 0x0Fu];
  return text;
}

// Prints page number of the dump: heading, 16 rows of 16 entries, line end.
void PrintPage(unsigned number, const unsigned char* page) {
  char text[kPageTextMax];
  int heading = std::snprintf(text, sizeof text, "\nFunction %u", number);
  char* end = text + heading;
  for (unsigned j = 0; j < kPageSize; ++j) {
    if (j % kDumpRowLength == 0) {
      *end++ = '\n';
      end = PutHexByte(end, j);
      *end++ = ':';
    }
    *end++ = ' ';
    end = PutHexByte(end, page[j]);
  }
  *end++ = '\n';
  std::fwrite(text, 1, static_cast<std::size_t>(end - text), stdout);
}

}  // namespace

void ResetTabgen() { common::ResetState(tabgen); }

void FillPage(unsigned number, unsigned char* page) {
  for (unsigned j = 0; j < kPageSize; ++j) {
    page[j] = ApplyByteFunction(number, static_cast<std::uint8_t>(j ^ 0xFFu));
  }
}

int RunTabgen(int argc, char** argv) {
  ResetTabgen();
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  // The board's own text, misspelling and all: do not mend it.
  if (argc < 2) common::FailDocumented(1, "useage: Tabgen <filename>\n");
  if (!tabgen.rom.Create(argv[1])) common::FailDocumented(1, "File open error\n");
  common::MessagesAwayFrom(tabgen.rom);
  // The board's Tabgen knows no options: "-h" is the name of its output.
  if (std::strcmp(argv[1], "-h") == 0)
    common::Note("-h is a file name here: the function ROM is written to the file -h; for the help: Tabgen --help");
  unsigned char page[kPageSize];
  for (unsigned number = 0; number < kFunctionCount; ++number) {
    FillPage(number, page);
    tabgen.rom.Write(page, kPageSize);  // a failure is remembered and shows at Close
    PrintPage(number, page);
  }
  // Tabgen's own message: the documented ones say nothing of a failed write.
  if (!tabgen.rom.Close()) common::Fail(1, "File write error\n");
  common::EndRun(0);
}

}  // namespace funcrom
