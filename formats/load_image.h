// The load image: a 6-byte header (size, load address, execution address,
// each a little-endian 16-bit word) followed by size program bytes. This file
// is the one place that knows the layout; readers and writers use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace formats {

inline constexpr std::size_t kLoadImageHeaderSize = 6;
// Most program bytes one image holds: what the header's size word can say.
inline constexpr std::uint32_t kMaxLoadImageSize = 0xFFFF;
// The value ReadByte gives at the end of the image or on a read error; its
// low 8 bits are 0xFF, so a missing byte is sent and summed as 0xFF.
inline constexpr int kEndOfImage = EOF;

struct LoadImageHeader {
  std::uint16_t size;     // program bytes that follow the header
  std::uint16_t address;  // load address on the board, passed on unchanged
  std::uint16_t exec;     // execution address on the board, passed on unchanged
};
static_assert(kMaxLoadImageSize == std::numeric_limits<decltype(LoadImageHeader::size)>::max());

// Header from its 6 bytes, words little-endian.
LoadImageHeader DecodeHeader(const std::uint8_t bytes[kLoadImageHeaderSize]);
// The 6 header bytes of header, words little-endian.
void EncodeHeader(const LoadImageHeader& header, std::uint8_t bytes[kLoadImageHeaderSize]);

// Reads a load image as raw bytes, front to back. Nothing is validated.
class LoadImageReader {
 public:
  LoadImageReader() = default;
  LoadImageReader(const LoadImageReader&) = delete;
  LoadImageReader& operator=(const LoadImageReader&) = delete;
  ~LoadImageReader() { Close(); }

  // Opens name for reading; false when it cannot be opened or is a folder
  // (OpenError says why: the errno, EISDIR for a folder).
  bool Open(const char* name);
  void Close();
  int OpenError() const { return openError_; }

  // The next byte, 0 to 255, or kEndOfImage.
  int ReadByte();
  // The errno of the first read that failed since open, 0 while none has.
  int ReadError() const { return readError_; }
  // Whether the open file is an Intel HEX file (formats::IsIntelHexFile)
  // rather than a load image; the reading position stays where it was.
  bool IsIntelHex() const;
  // ReadByte for the low byte, then for the high byte; (high << 8) | low in
  // 16 bits, so a missing low byte gives 0xFFFF and a missing high byte 0xFF.
  std::uint16_t ReadWord();

  // How many reads since open found no byte (the file ended early); 0 again after close.
  std::size_t Missing() const { return missing_; }

 private:
  std::FILE* file_ = nullptr;
  std::size_t missing_ = 0;
  int openError_ = 0;
  int readError_ = 0;
};

}  // namespace formats
