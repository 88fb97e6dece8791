// romcheck source in-process on any object file, and on three images made
// from any bytes. The run must end with status 0 or 2 and no sanitizer
// report; after a complete run the source it writes, assembled by Brevik
// in-process, must give the same store location by location.
//
// The first byte chooses the input: bit 0 clear, the rest is the object
// file; bit 0 set, the rest is records of five bytes (address, then the
// word's three lanes) laid over erased images, and with bit 1 set the
// second image is cut short by the second byte, so the run must refuse it.
#include <cstring>

#include "fuzz/harness.h"
#include "microasm/microcode.h"
#include "romcheck/source.h"

namespace {

constexpr const char* kImages[] = {"ROM1.BIN", "ROM2.BIN", "ROM3.BIN"};

void WriteImages(const std::uint8_t* data, std::size_t size, bool cut) {
  std::vector<std::uint8_t> lane[formats::kImageCount];
  for (auto& l : lane) l.assign(formats::kImageBytes, 0xFF);
  std::size_t shorter = 1;
  if (cut && size > 0) {
    shorter += data[0];
    ++data;
    --size;
  }
  for (; size >= 5; data += 5, size -= 5) {
    const std::size_t address = (data[0] | data[1] << 8) % formats::kImageBytes;
    for (std::size_t i = 0; i < formats::kImageCount; ++i) lane[i][address] = data[2 + i];
  }
  if (cut) lane[1].resize(formats::kImageBytes - shorter);
  for (std::size_t i = 0; i < formats::kImageCount; ++i) fuzz::WriteFile(kImages[i], lane[i].data(), lane[i].size());
}

// The store of the input, read as the command read it.
romcheck::Store Load(bool images) {
  romcheck::Store store;
  const int status = inprocess::EndStatus([&] {
    if (images) {
      romcheck::LoadImages(kImages, store);
    } else {
      romcheck::LoadObject("in.zep", store);
    }
  });
  if (status != inprocess::kReturned) fuzz::Broken("a store the command read refused on a second reading");
  return store;
}

void CheckSourceGivesTheStore(const romcheck::Store& store) {
  const std::string text = romcheck::WriteSource(store);
  fuzz::WriteFile("back.mic", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::remove("back.zep");
  if (fuzz::RunProgram(microasm::RunBrevik, {"Brevik", "-Oback.zep", "back.mic"}) != 0)
    fuzz::Broken("Brevik refused the source");
  romcheck::Store back;
  if (inprocess::EndStatus([&] { romcheck::LoadObject("back.zep", back); }) != inprocess::kReturned)
    fuzz::Broken("the object file of the source cannot be read");
  if (back.word != store.word || back.programmed != store.programmed)
    fuzz::Broken("the source assembles to another store");
  if (!back.repeated.empty()) fuzz::Broken("the source writes a location twice");
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool images = data[0] & 1, cut = images && (data[0] & 2);
  std::vector<std::string> args = {"romcheck", "source"};
  if (images) {
    WriteImages(data + 1, size - 1, cut);
    args.insert(args.end(), std::begin(kImages), std::end(kImages));
  } else {
    fuzz::WriteFile("in.zep", data + 1, size - 1);
    args.push_back("in.zep");
  }
  const int status = inprocess::RunProgram(romcheck::RunRomcheck, args);
  if (status == inprocess::kReturned) fuzz::Broken("run returned instead of ending through EndRun");
  if (status != romcheck::kSame && status != romcheck::kTrouble) fuzz::Broken("exit status other than 0 and 2");
  if (cut && status != romcheck::kTrouble) fuzz::Broken("an image of the wrong size was read");
  if (status == romcheck::kSame) CheckSourceGivesTheStore(Load(images));
  return 0;
}
