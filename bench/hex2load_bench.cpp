// Speed of hex2load on the largest image it takes (65535 bytes in 16-byte
// records, last record first): the records decoded and placed in-process,
// then the whole program side by side with objcopy turning the same file
// into a binary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"
#include "formats/intel_hex.h"
#include "formats/load_image.h"

namespace {

// 65535 is 4095 * 16 + 15, so the record at the highest address holds 15 bytes and the others 16.
constexpr unsigned kImageBytes = 0xFFFF;
constexpr unsigned kRecordBytes = 16;

std::string folder;
std::vector<std::string> lines;

// The records of an image of kImageBytes from address 0, highest first.
void Generate() {
  char text[16];
  for (unsigned start = 0; start < kImageBytes; start += kRecordBytes) {
    const unsigned count = std::min(kRecordBytes, kImageBytes - start);
    std::string line = ":";
    // The checksum covers the count, both address bytes and the data; the record type 00 adds
    // nothing.
    unsigned sum = count + (start >> 8) + (start & 0xFF);
    std::snprintf(text, sizeof text, "%02X%04X00", count, start);
    line += text;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned b = (start + i) * 7 & 0xFF;
      std::snprintf(text, sizeof text, "%02X", b);
      line += text;
      sum += b;
    }
    // The two's complement makes the whole record sum to 0 modulo 256. For address 0 the sum is 16
    // + 840 = 0x358, which gives A8; the outer mask turns 0x100 into 00.
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    line += text;
    lines.push_back(line);
  }
  // Reversed before the end record is added, so that one stays last.
  std::reverse(lines.begin(), lines.end());
  lines.push_back(":00000001FF");
  std::FILE* file = std::fopen((folder + "/big.hex").c_str(), "w");
  if (!file) std::abort();
  for (const std::string& line : lines) std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

void BM_DecodeAndPlace(benchmark::State& state) {
  formats::HexImage image;
  formats::HexRecord record;
  formats::HexProblem problem;
  for (auto _ : state) {
    // Reset inside the timed loop, so every iteration places all records into a fresh image.
    formats::ResetImage(image, {0xFF, formats::kMaxLoadImageSize});
    std::uint32_t line = 0;
    for (const std::string& text : lines) {
      // Either call may fail and leave its reason in problem; line counts from 1.
      if (!formats::DecodeRecord(text, record, problem) || !formats::ApplyRecord(image, record, ++line, problem)) {
        state.SkipWithError(formats::DescribeHexProblem(problem).c_str());
        return;
      }
    }
    benchmark::DoNotOptimize(image.given);
  }
  // Counts image bytes, not the longer hex text.
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_DecodeAndPlace)->Unit(benchmark::kMicrosecond);

void BM_Hex2LoadProgram(benchmark::State& state) {
  for (auto _ : state) {
    // The time includes starting the process and its file access. The child changes to folder
    // before it looks the program up, so a path relative to the starting folder would not be
    // found.
    if (bench::RunChild(folder, {HEX2LOAD_PROGRAM, "big.hex", "big.bin"}) < 0) {
      state.SkipWithError("hex2load failed");
    }
  }
}
BENCHMARK(BM_Hex2LoadProgram)->Unit(benchmark::kMillisecond);

void BM_ObjcopyProgram(benchmark::State& state) {
  for (auto _ : state) {
    if (bench::RunChild(folder, {"objcopy", "-I", "ihex", "-O", "binary", "big.hex", "objcopy.bin"}) < 0) {
      state.SkipWithError("objcopy failed");
    }
  }
}
BENCHMARK(BM_ObjcopyProgram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInScratchFolder(argc, argv, "hex2load_bench", [](const std::string& scratch) {
    // Must be set before Generate, which writes big.hex there and fills lines for the in-process
    // benchmark.
    folder = scratch;
    Generate();
    return true;
  });
}
