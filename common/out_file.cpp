#include "common/out_file.h"

#include <cstdarg>
#include <cstring>

namespace common {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

OutFile::~OutFile() {
  if (file_) std::fclose(file_);
}

bool OutFile::Create(const char* name) {
  if (file_) std::fclose(file_);
  failed_ = false;
  file_ = std::fopen(name, "wb");
  if (!file_) {
    failed_ = true;
    return false;
  }
  // glibc keeps its own small buffer when given none, so hand it ours.
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  return true;
}

bool OutFile::Write(const void* data, std::size_t size) {
  if (!file_ || failed_) return false;
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool OutFile::Put(const char* text) { return Write(text, std::strlen(text)); }

bool OutFile::Print(const char* format, ...) {
  if (!file_ || failed_) return false;
  std::va_list args;
  va_start(args, format);
  if (std::vfprintf(file_, format, args) < 0) failed_ = true;
  va_end(args);
  return !failed_;
}

bool OutFile::Flush() {
  if (!file_ || failed_) return false;
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool OutFile::Close() {
  if (!file_) return false;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace common
