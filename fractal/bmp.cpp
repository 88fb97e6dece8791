/*
 * Lays out the bytes in front of an 8-bit BMP's pixels and pads its rows. Row stride feeds the
 * file size, the header's image size and the fill after each row, so these agree. The header must
 * be written first, then one padded row per picture row.
 */
#include "fractal/bmp.h"

#include <algorithm>

namespace fractal {
namespace {

constexpr std::uint8_t kColourLow = 0x40;
constexpr std::uint8_t kColourHigh = 0xC0;
constexpr unsigned kPaletteCycle = 8;

void Put16(BmpHeaderBlock& block, std::size_t offset, std::uint32_t value) {
  block[offset] = static_cast<std::uint8_t>(value);
  block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first, so the bytes are little-endian on any host.
void Put32(BmpHeaderBlock& block, std::size_t offset, std::uint32_t value) {
  Put16(block, offset, value & 0xFFFFu);
  Put16(block, offset + 2, value >> 16);
}

// Clamping keeps a negative count from converting to a huge unsigned size.
std::uint32_t NonNegative(std::int16_t count) {
  return count > 0 ? static_cast<std::uint32_t>(count) : 0u;
}

}  // namespace

// Width 5 gives (5 + 3) / 4 * 4 = 8; width 0 gives 0.
std::uint32_t BmpRowStride(std::int16_t width) {
  return (NonNegative(width) + kBmpRowAlign - 1) / kBmpRowAlign * kBmpRowAlign;
}

std::uint32_t BmpFileSize(std::int16_t width, std::int16_t height) {
  return kBmpHeaderSize + BmpRowStride(width) * NonNegative(height);
}

PaletteEntry PaletteEntryOf(unsigned index) {
  // Counts down through the cycle: index 0 gives 0, 1 gives 7, 2 gives 6. For 6 (binary 110) blue
  // is low, green and red high.
  const unsigned k = (kPaletteCycle - index % kPaletteCycle) % kPaletteCycle;
  auto level = [k](unsigned bit) { return (k >> bit) & 1u ? kColourHigh : kColourLow; };
  return {level(0), level(2), level(1), 0};
}

BmpHeaderBlock BuildBmpHeader(std::int16_t width, std::int16_t height) {
  // Fields not set below rely on this zero fill, compression among them.
  BmpHeaderBlock block{};
  const std::uint32_t imageSize = BmpRowStride(width) * NonNegative(height);
  block[0] = 'B';
  block[1] = 'M';
  Put32(block, 2, BmpFileSize(width, height));
  Put32(block, 10, kBmpHeaderSize);
  Put32(block, 14, kBmpInfoHeaderSize);
  Put32(block, 18, static_cast<std::uint32_t>(static_cast<std::int32_t>(width)));
  Put32(block, 22, static_cast<std::uint32_t>(static_cast<std::int32_t>(height)));
  Put16(block, 26, 1);
  Put16(block, 28, 8);
  Put32(block, 34, imageSize);
  Put32(block, 38, kBmpXPelsPerMeter);
  Put32(block, 42, kBmpYPelsPerMeter);
  // 14 + 40 = 54, and 256 entries of 4 bytes end exactly at 1078.
  const std::size_t paletteStart = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  for (unsigned i = 0; i < kPaletteEntries; ++i) {
    const PaletteEntry entry = PaletteEntryOf(i);
    std::copy(entry.begin(), entry.end(), block.begin() + paletteStart + i * kPaletteEntrySize);
  }
  return block;
}

bool WriteBmpHeader(common::OutFile& file, std::int16_t width, std::int16_t height) {
  const BmpHeaderBlock block = BuildBmpHeader(width, height);
  return file.Write(block.data(), block.size());
}

bool EndPixelRow(common::OutFile& file, std::int16_t width) {
  // The fill is at most 3 bytes, so this array always covers it.
  static constexpr std::uint8_t kFill[kBmpRowAlign] = {};
  return file.Write(kFill, BmpRowStride(width) - NonNegative(width));
}

bool WritePixelRow(common::OutFile& file, const std::uint8_t* pixels, std::int16_t width) {
  return file.Write(pixels, NonNegative(width)) && EndPixelRow(file, width);
}

}  // namespace fractal
