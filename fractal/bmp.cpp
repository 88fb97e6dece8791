#include "fractal/bmp.h"

#include <algorithm>

namespace fractal {
namespace {

constexpr std::uint8_t kColourLow = 0x40;
constexpr std::uint8_t kColourHigh = 0xC0;
constexpr unsigned kPaletteCycle = 8;

void put16(BmpHeaderBlock& block, std::size_t offset, std::uint32_t value) {
  block[offset] = static_cast<std::uint8_t>(value);
  block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(BmpHeaderBlock& block, std::size_t offset, std::uint32_t value) {
  put16(block, offset, value & 0xFFFFu);
  put16(block, offset + 2, value >> 16);
}

std::uint32_t nonNegative(std::int16_t count) {
  return count > 0 ? static_cast<std::uint32_t>(count) : 0u;
}

}  // namespace

std::uint32_t bmpRowStride(std::int16_t width) {
  return (nonNegative(width) + kBmpRowAlign - 1) / kBmpRowAlign * kBmpRowAlign;
}

PaletteEntry paletteEntry(unsigned index) {
  const unsigned k = (kPaletteCycle - index % kPaletteCycle) % kPaletteCycle;
  auto level = [k](unsigned bit) { return (k >> bit) & 1u ? kColourHigh : kColourLow; };
  return {level(0), level(2), level(1), 0};
}

BmpHeaderBlock buildBmpHeader(std::int16_t width, std::int16_t height) {
  BmpHeaderBlock block{};
  const std::uint32_t imageSize = bmpRowStride(width) * nonNegative(height);
  block[0] = 'B';
  block[1] = 'M';
  put32(block, 2, kBmpHeaderSize + imageSize);
  put32(block, 10, kBmpHeaderSize);
  put32(block, 14, kBmpInfoHeaderSize);
  put32(block, 18, static_cast<std::uint32_t>(static_cast<std::int32_t>(width)));
  put32(block, 22, static_cast<std::uint32_t>(static_cast<std::int32_t>(height)));
  put16(block, 26, 1);
  put16(block, 28, 8);
  put32(block, 34, imageSize);
  put32(block, 38, kBmpXPelsPerMeter);
  put32(block, 42, kBmpYPelsPerMeter);
  const std::size_t paletteStart = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  for (unsigned i = 0; i < kPaletteEntries; ++i) {
    const PaletteEntry entry = paletteEntry(i);
    std::copy(entry.begin(), entry.end(), block.begin() + paletteStart + i * kPaletteEntrySize);
  }
  return block;
}

bool writeBmpHeader(common::OutFile& file, std::int16_t width, std::int16_t height) {
  const BmpHeaderBlock block = buildBmpHeader(width, height);
  return file.Write(block.data(), block.size());
}

void startBmpRows(BmpRow& row, std::int16_t width) {
  row.stride = bmpRowStride(width);
  row.width = nonNegative(width);
  row.rowsPerBlock = row.stride == 0 || row.stride >= kBmpRowBlock ? 1 : kBmpRowBlock / row.stride;
  row.bytes.assign(static_cast<std::size_t>(row.stride) * row.rowsPerBlock, 0);
  row.queued = 0;
  row.used = 0;
}

void writePixels(BmpRow& row, const std::uint8_t* indices, std::uint32_t count) {
  const std::uint32_t room = row.width - row.used;
  const std::uint32_t taken = count < room ? count : room;
  std::copy(indices, indices + taken, row.bytes.begin() + row.queued * row.stride + row.used);
  row.used += taken;
}

bool endPixelRow(common::OutFile& file, BmpRow& row) {
  const auto start = row.bytes.begin() + row.queued * row.stride;
  std::fill(start + row.used, start + row.width, 0);
  row.used = 0;
  if (++row.queued < row.rowsPerBlock) return true;
  return flushPixelRows(file, row);
}

bool flushPixelRows(common::OutFile& file, BmpRow& row) {
  const std::size_t size = static_cast<std::size_t>(row.queued) * row.stride;
  row.queued = 0;
  return file.Write(row.bytes.data(), size);
}

}  // namespace fractal
