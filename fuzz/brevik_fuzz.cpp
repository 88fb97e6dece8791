// Brevik in-process on any source text: the run must end with status 0 or 1
// and no sanitizer report, and a complete run must leave an object file of
// well-formed records ("AAAA WWWWWW", addresses below 0x8000) and a listing.

#include "fuzz/assembler.h"
#include "microasm/microcode.h"

namespace {

constexpr const char* kSource = "m.mic";

void CheckObjectFile() {
  const std::string text = fuzz::ReadFile("A.ZEP");
  constexpr std::size_t kRecord = 12;  // "%04X %06lX\n"
  if (text.size() % kRecord != 0) fuzz::Broken("object file is not whole records");
  for (std::size_t at = 0; at < text.size(); at += kRecord) {
    const char* r = text.data() + at;
    for (int i = 0; i < 11; ++i) {
      if (i == 4 ? r[i] != ' ' : !fuzz::IsUpperHex(r[i])) fuzz::Broken("malformed object record");
    }
    if (r[11] != '\n') fuzz::Broken("object record without its line end");
    if (r[0] > '7') fuzz::Broken("object address above 7FFF");
  }
  if (!fuzz::Readable("A.LST")) fuzz::Broken("complete run without its listing");
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteFile(kSource, data, size);
  if (fuzz::RunAssembler(microasm::RunBrevik, "Brevik", "A.ZEP", kSource) == 0) CheckObjectFile();
  return 0;
}
