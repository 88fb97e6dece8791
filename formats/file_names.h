// The default names of the files the programs write and read, as the board's
// programs spell them: each written here once, for every program that
// writes or reads the file by that name.
#pragma once

#include "formats/rom_images.h"

namespace formats {

// The microcode object file: Brevik writes it, Splitro reads it by default.
inline constexpr const char* kObjectFileName = "A.ZEP";
// The Intel HEX file Tolvo writes.
inline constexpr const char* kHexFileName = "A.HEX";
// The listing of both assemblers (-L).
inline constexpr const char* kListingFileName = "A.LST";
// The three ROM images Splitro writes; lane i holds bits 8i..8i+7.
inline constexpr const char* kImageNames[kImageCount] = {"ROM1.BIN", "ROM2.BIN", "ROM3.BIN"};
// What FetlarSim's board received.
inline constexpr const char* kBoardFileName = "BOARD.BIN";
// Orvid's picture.
inline constexpr const char* kPictureFileName = "a.bmp";

}  // namespace formats
