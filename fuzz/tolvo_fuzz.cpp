// Tolvo in-process on any source text and a small set of include files. The
// input is cut at each line "---" into the main source "m.asm" and the files
// "1", "2" and "3" (the rest goes into "3"); "s" always includes itself and
// "d" is a folder. The run must end with status 0 or 1 and no sanitizer
// report, and a complete run must leave an Intel HEX file of well-formed data
// records with right checksums and the end record last.
#include <string_view>

#include "fuzz/assembler.h"
#include "progasm/program.h"

namespace {

// An upper-case hexadecimal digit, the only kind Tolvo writes; -1 for
// anything else, so a lower-case digit in the HEX file is a fault here.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void CheckHexFile() {
  const std::string text = fuzz::ReadFile("A.HEX");
  constexpr std::string_view kEnd = ":00000001FF\n";
  if (text.size() < kEnd.size() || text.compare(text.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    fuzz::Broken("HEX file does not end with the end record");
  }
  std::size_t at = 0;
  const std::size_t dataEnd = text.size() - kEnd.size();
  while (at < dataEnd) {
    const std::size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos || lineEnd > dataEnd) fuzz::Broken("HEX record without line end");
    std::string_view line(text.data() + at, lineEnd - at);
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0) fuzz::Broken("malformed HEX record");
    unsigned sum = 0;
    unsigned bytes[1 + 2 + 1 + 16 + 1];
    const std::size_t n = (line.size() - 1) / 2;
    if (n > sizeof bytes / sizeof bytes[0]) fuzz::Broken("HEX record longer than 16 bytes");
    for (std::size_t i = 0; i < n; ++i) {
      const int hi = HexValue(line[1 + 2 * i]), lo = HexValue(line[2 + 2 * i]);
      if (hi < 0 || lo < 0) fuzz::Broken("HEX record with a digit that is not upper-case hex");
      bytes[i] = static_cast<unsigned>(hi * 16 + lo);
      sum += bytes[i];
    }
    if (bytes[0] < 1 || bytes[0] > 16 || bytes[0] + 5 != n) fuzz::Broken("HEX record count wrong");
    if (bytes[3] != 0) fuzz::Broken("HEX data record of another type");
    if ((sum & 0xFFu) != 0) fuzz::Broken("HEX record checksum wrong");
    at = lineEnd + 1;
  }
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::SetUpTolvoFolder)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteTolvoFiles(data, size);
  if (fuzz::RunAssembler(progasm::RunTolvo, "Tolvo", "A.HEX", fuzz::kTolvoFiles[0]) == 0) CheckHexFile();
  return 0;
}
