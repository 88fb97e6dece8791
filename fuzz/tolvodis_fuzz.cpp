// tolvodis in-process on any definitions source and any input. The input is
// cut at the first line "---" into the definitions "d.inc" and the input
// file "in" (an Intel HEX file or a load image as it reads); a first byte
// with its low bit set reads "in" as raw bytes at an address taken from
// the second byte instead. The run must end with status 0 or 1 and no
// sanitizer report; a complete run must have made a source that includes
// the definitions and has no line longer than Tolvo reads as one line.
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "tolvodis/tolvodis.h"

namespace {

constexpr std::string_view kCut = "\n---\n";

void CheckSource(const std::string& source) {
  if (source.find("        include \"d.inc\"\n") == std::string::npos) fuzz::Broken("source without its include line");
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string::npos) fuzz::Broken("source line without line end");
    if (end - at > static_cast<std::size_t>(tolvodis::kSourceLineMax)) fuzz::Broken("source line too long for Tolvo");
    at = end + 1;
  }
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool raw = (data[0] & 1u) != 0;
  const std::string address = "-A" + std::to_string(static_cast<unsigned>(data[1]) << 8);
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t cut = rest.find(kCut);
  const std::string_view definitions = rest.substr(0, cut == std::string_view::npos ? rest.size() : cut + 1);
  const std::string_view input = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + kCut.size());
  fuzz::WriteFile("d.inc", reinterpret_cast<const std::uint8_t*>(definitions.data()), definitions.size());
  fuzz::WriteFile("in", reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  std::vector<std::string> args = {"tolvodis", "d.inc", "in"};
  if (raw) args.insert(args.begin() + 1, address);
  const int status = fuzz::RunProgram(tolvodis::RunTolvodis, args);
  if (status == 0) CheckSource(tolvodis::state.source);
  tolvodis::ResetTolvodis();
  return 0;
}
