// Orvid's picture file: an uncompressed 8-bit palettised BMP with the fixed
// eight-colour palette, written row by row from the bottom row up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
std::uint32_t bmpRowStride(std::int16_t width);

// Entry index (0 to 255) of the fixed palette: blue, green, red, 0.
PaletteEntry paletteEntry(unsigned index);

// The complete header block for a width x height picture (both at least 0).
BmpHeaderBlock buildBmpHeader(std::int16_t width, std::int16_t height);

// Writes the header block of a width x height picture in one write.
// False when the file has failed.
bool writeBmpHeader(common::OutFile& file, std::int16_t width, std::int16_t height);

// Stored rows being assembled: writePixel appends to the current row,
// endPixelRow adds its fill bytes and queues it; queued rows go to the file
// in one write once they fill kBmpRowBlock bytes, and at flushPixelRows.
struct BmpRow {
  std::vector<std::uint8_t> bytes;  // rowsPerBlock strides, fill bytes kept at 0
  std::uint32_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t rowsPerBlock = 1;
  std::uint32_t queued = 0;  // complete rows in bytes
  std::uint32_t used = 0;    // pixels of the current row
};

// Largest block of queued rows, unless one row alone is larger.
inline constexpr std::uint32_t kBmpRowBlock = 1u << 16;

// Sizes row for pictures of width pixels (at least 0) and empties it.
void startBmpRows(BmpRow& row, std::int16_t width);

// Appends the low 8 bits of index; calls beyond the width are ignored.
inline void writePixel(BmpRow& row, std::int32_t index) {
  if (row.used < row.width) row.bytes[row.queued * row.stride + row.used++] = static_cast<std::uint8_t>(index);
}

// Appends the low 8 bits of count indices at once; those beyond the width
// are ignored.
void writePixels(BmpRow& row, const std::uint8_t* indices, std::uint32_t count);

// Completes the current row with its (stride - width) zero bytes and queues
// it, writing the queue when it is full. False when that write failed.
bool endPixelRow(common::OutFile& file, BmpRow& row);

// Writes the queued rows. False when the file has failed.
bool flushPixelRows(common::OutFile& file, BmpRow& row);

}  // namespace fractal
