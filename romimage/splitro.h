// Splitro: spreads the records of a microcode object file over the three
// byte-lane images of the control store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/rom_images.h"

namespace romimage {

// The builder's whole state, one per run.
struct SplitroState {
  std::unique_ptr<std::uint8_t[]> image[formats::kImageCount];  // lane i holds bits 8i..8i+7
  std::unique_ptr<std::uint8_t[]> occupied;  // 1 where a word was stored, formats::kImageBytes entries
  const char* zepFilename = nullptr;
};

extern SplitroState splitro;

// Frees the images, so that a second run in one process starts clean.
void ResetSplitro();

// Stores word w at address a (below formats::kImageBytes) in the three images and
// reports an address met before with "Error: Address double %06X\n".
void StoreRecord(std::uint16_t a, std::uint32_t w);

// The whole run on the argument vector, after ResetSplitro; ends through
// common::EndRun, with 0 once the three images have been written and 1 after
// any error.
[[noreturn]] int RunSplitro(int argc, char** argv);

}  // namespace romimage
