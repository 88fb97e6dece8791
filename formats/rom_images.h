// The three ROM images of the control store: one byte lane of every word
// each, at the word's address, erased bytes reading 0xFF. Their names are in
// formats/file_names.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/control_store.h"

namespace formats {

// Number of images, one per byte lane of the 24-bit word.
inline constexpr std::size_t kImageCount = 3;
// Bytes of each image: one per control store address.
inline constexpr std::size_t kImageBytes = kControlStoreWords;
// What an erased location reads: a byte in each image, the whole word.
inline constexpr std::uint8_t kErasedByte = 0xFF;
inline constexpr std::uint32_t kErasedWord = 0xFFFFFF;

// The byte of word that image lane holds.
constexpr std::uint8_t LaneByte(std::uint32_t word, std::size_t lane) {
  return static_cast<std::uint8_t>(word >> (8 * lane));
}
// word with the byte of image lane replaced by byte.
constexpr std::uint32_t WithLaneByte(std::uint32_t word, std::size_t lane, std::uint8_t byte) {
  const std::uint32_t shift = 8u * static_cast<std::uint32_t>(lane);
  return (word & ~(0xFFu << shift)) | (std::uint32_t{byte} << shift);
}

}  // namespace formats
