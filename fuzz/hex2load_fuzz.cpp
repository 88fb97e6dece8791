// hex2load in-process on any input file. The run must end with status 0 or
// 1 and no sanitizer report; a refused input must leave no output file, and
// a complete run a load image whose header announces exactly the program
// bytes that follow it.
#include "fuzz/harness.h"
#include "loadimage/hex2load.h"

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::remove("out.bin");
  fuzz::WriteFile("in.hex", data, size);
  const int status = fuzz::RunProgram(loadimage::RunHex2Load, {"hex2load", "in.hex", "out.bin"});
  loadimage::ResetHex2Load();
  if (status != 0) {
    if (fuzz::Readable("out.bin")) fuzz::Broken("refused input left an output file");
    return 0;
  }
  const std::string image = fuzz::ReadFile("out.bin");
  if (image.size() < 7) fuzz::Broken("load image without header and program bytes");
  const std::size_t programBytes =
      static_cast<unsigned char>(image[0]) | static_cast<std::size_t>(static_cast<unsigned char>(image[1])) << 8;
  if (programBytes == 0 || image.size() != 6 + programBytes) fuzz::Broken("load image size differs from its header");
  return 0;
}
