// The object file reader on any bytes, read twice: from memory and from a
// file (through its chunked buffer). Both must give the same records and the
// same final answer, the answer after the end must repeat, and no run may
// touch memory it does not own.
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "formats/zep_record.h"

namespace {

struct Step {
  formats::ZepAnswer answer;
  std::uint16_t address;
  std::uint32_t word;
  std::string text;
  bool cut;
  bool operator==(const Step&) const = default;
};

std::vector<Step> ReadAll(formats::ZepReader& reader) {
  std::vector<Step> steps;
  for (;;) {
    formats::ZepRecord record;
    const formats::ZepAnswer answer = reader.Next(record);
    Step step{answer, 0, 0, {}, false};
    if (answer == formats::ZepAnswer::kRecord || answer == formats::ZepAnswer::kAddressTooWide) {
      step.address = answer == formats::ZepAnswer::kRecord ? record.address : 0;
      step.word = answer == formats::ZepAnswer::kRecord ? record.word : 0;
      step.text = std::string(reader.AddressText());
      step.cut = reader.AddressTextCut();
      if (step.text.size() > formats::kZepAddressTextMax) fuzz::Broken("address text longer than its limit");
    }
    steps.push_back(step);
    if (answer == formats::ZepAnswer::kEnd || answer == formats::ZepAnswer::kBadInput) {
      formats::ZepRecord again;
      if (reader.Next(again) != answer) fuzz::Broken("final answer does not repeat");
      return steps;
    }
  }
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  formats::ZepReader fromMemory;
  fromMemory.OpenBuffer(data, size);
  const std::vector<Step> memorySteps = ReadAll(fromMemory);

  fuzz::WriteFile("in.zep", data, size);
  formats::ZepReader fromFile;
  if (!fromFile.OpenFile("in.zep")) fuzz::Broken("cannot open the file just written");
  const std::vector<Step> fileSteps = ReadAll(fromFile);
  fromFile.Close();
  if (memorySteps != fileSteps) fuzz::Broken("file and memory readings differ");
  return 0;
}
