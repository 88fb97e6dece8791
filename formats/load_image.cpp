#include "formats/load_image.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/run_files.h"
#include "formats/intel_hex.h"

namespace formats {

LoadImageHeader DecodeHeader(const std::uint8_t bytes[kLoadImageHeaderSize]) {
  auto word = [bytes](std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
  };
  return LoadImageHeader{word(0), word(2), word(4)};
}

void EncodeHeader(const LoadImageHeader& header, std::uint8_t bytes[kLoadImageHeaderSize]) {
  const std::uint16_t words[3] = {header.size, header.address, header.exec};
  for (std::size_t i = 0; i < 3; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFFu);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
}

bool LoadImageReader::Open(const char* name) {
  Close();
  openError_ = 0;
  file_ = common::OpenInput(name, "rb");
  if (file_ == nullptr) {
    openError_ = errno;
    return false;
  }
  // A folder opens on this system but has no bytes to send; it is no image.
  struct stat info;
  const bool known = fstat(fileno(file_), &info) == 0;
  if (!known || S_ISDIR(info.st_mode)) {
    // Saved before Close, since fclose may change errno.
    const int error = known ? EISDIR : errno;
    Close();
    openError_ = error;
    return false;
  }
  return true;
}

void LoadImageReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  missing_ = 0;
  readError_ = 0;
}

bool LoadImageReader::IsIntelHex() const { return file_ != nullptr && IsIntelHexFile(fileno(file_)); }

int LoadImageReader::ReadByte() {
  const int c = file_ != nullptr ? std::getc(file_) : kEndOfImage;  // EOF on the end or a read error
  if (c == kEndOfImage) {
    ++missing_;
    // getc gives EOF for the end and for an error alike; ferror tells them apart. EIO stands in
    // for an errno of 0, so a failed read never looks like none.
    if (readError_ == 0 && file_ != nullptr && std::ferror(file_)) readError_ = errno != 0 ? errno : EIO;
  }
  return c;
}

std::uint16_t LoadImageReader::ReadWord() {
  // Two statements fix the order, low byte first; inside one expression C++ would leave it open.
  const unsigned low = static_cast<unsigned>(ReadByte()) & 0xFFu;
  const unsigned high = static_cast<unsigned>(ReadByte()) & 0xFFu;
  return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace formats
