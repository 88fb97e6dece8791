// Speed of tolvodis on the largest load image (65535 program bytes from
// address 0) decoded with a table that defines 192 of the 256 first bytes in
// every size and mode: the source made in-process, then the whole program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asmcore/tolvo_keywords.h"
#include "child_run.h"
#include "formats/load_image.h"
#include "tolvodis/tolvodis.h"

namespace {

constexpr unsigned kImageBytes = 0xFFFF;

std::string folder;
asmcore::InstructionTable table;
std::vector<std::string> names;
tolvodis::Image image;

std::uint8_t ByteAt(unsigned a) { return static_cast<std::uint8_t>((a * 37u + (a >> 7)) & 0xFFu); }

// The definitions and the load image, written for the program, kept for the
// in-process runs.
bool Generate() {
  std::FILE* defs = std::fopen((folder + "/defs.inc").c_str(), "w");
  if (!defs) return false;
  for (unsigned op = 0; op < 256; ++op) {
    if (op % 4 == 3) continue;  // a quarter of the bytes begins no instruction
    const int size = static_cast<int>(op % 3);
    const bool relative = op % 8 < 4 && size > 0;
    const std::string name = "i" + std::to_string(op);
    table.push_back({name, static_cast<std::uint16_t>(op), size, relative});
    names.push_back(name);
    std::fprintf(defs, "%s dm %u,%d,%d\n", name.c_str(), op, size, relative ? 1 : 0);
  }
  std::fclose(defs);
  for (const char* keyword : asmcore::kTolvoKeywordNames) names.push_back(keyword);
  tolvodis::ResetImage(image);
  image.kind = tolvodis::InputKind::kLoadImage;
  image.hasExec = true;
  image.size = kImageBytes;
  std::vector<std::uint8_t> file(formats::kLoadImageHeaderSize + kImageBytes);
  formats::EncodeHeader({static_cast<std::uint16_t>(kImageBytes), 0, 0}, file.data());
  for (unsigned a = 0; a < kImageBytes; ++a) {
    image.present[a] = true;
    image.byte[a] = ByteAt(a);
    file[formats::kLoadImageHeaderSize + a] = ByteAt(a);
  }
  std::FILE* out = std::fopen((folder + "/big.bin").c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

void BM_Disassemble(benchmark::State& state) {
  tolvodis::Program program;
  program.instructions = &table;
  program.reservedNames = &names;
  program.image = &image;
  program.definitionsName = "defs.inc";
  std::string source;
  std::string why;
  for (auto _ : state) {
    if (!tolvodis::Disassemble(program, source, why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(source.data());
  }
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_Disassemble)->Unit(benchmark::kMillisecond);

void BM_TolvodisProgram(benchmark::State& state) {
  for (auto _ : state) {
    if (bench::RunChild(folder, {TOLVODIS_PROGRAM, "defs.inc", "big.bin"}) < 0) state.SkipWithError("tolvodis failed");
  }
}
BENCHMARK(BM_TolvodisProgram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInScratchFolder(argc, argv, "tolvodis_bench", [](const std::string& scratch) {
    folder = scratch;
    return Generate();
  });
}
