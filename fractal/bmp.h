// Orvid's picture file: an uncompressed 8-bit palettised BMP with the fixed
// eight-colour palette, written row by row from the bottom row up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/out_file.h"

namespace fractal {

// File header, information header and palette, in front of the pixel rows.
inline constexpr std::uint32_t kBmpHeaderSize = 1078;
inline constexpr std::uint32_t kBmpFileHeaderSize = 14;
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;
inline constexpr unsigned kPaletteEntries = 256;
inline constexpr unsigned kPaletteEntrySize = 4;
inline constexpr std::uint32_t kBmpXPelsPerMeter = 3790;
inline constexpr std::uint32_t kBmpYPelsPerMeter = 3800;
// Stored rows are padded with zero bytes to a multiple of this.
inline constexpr std::uint32_t kBmpRowAlign = 4;

using BmpHeaderBlock = std::array<std::uint8_t, kBmpHeaderSize>;
using PaletteEntry = std::array<std::uint8_t, kPaletteEntrySize>;

// Bytes of one stored row: width rounded up to a multiple of kBmpRowAlign.
// width is at least 0.
std::uint32_t BmpRowStride(std::int16_t width);

// Bytes of the whole file of a width x height picture (both at least 0):
// the header block and the stored rows.
std::uint32_t BmpFileSize(std::int16_t width, std::int16_t height);

// Entry index (0 to 255) of the fixed palette: blue, green, red, 0.
PaletteEntry PaletteEntryOf(unsigned index);

// The complete header block for a width x height picture (both at least 0).
BmpHeaderBlock BuildBmpHeader(std::int16_t width, std::int16_t height);

// Writes the header block of a width x height picture in one write.
// False when the file has failed.
bool WriteBmpHeader(common::OutFile& file, std::int16_t width, std::int16_t height);

// Writes the (stride - width) zero bytes that close a stored row of width
// pixels (none when width is a multiple of kBmpRowAlign). False when the
// file has failed.
bool EndPixelRow(common::OutFile& file, std::int16_t width);

// Writes one stored row: the width pixel bytes, then its fill bytes. False
// when the file has failed.
bool WritePixelRow(common::OutFile& file, const std::uint8_t* pixels, std::int16_t width);

}  // namespace fractal
