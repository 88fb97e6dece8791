// One checked writer for every output file of the tool set.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace common {

// A buffered output file that remembers whether anything went wrong. Each
// operation answers false once a create, write, flush or close has failed,
// so the caller can turn the failure into its own documented message.
// Text and binary files are the same on Linux: bytes go out as given.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Creates or truncates name. False when it cannot be created.
  bool Create(const char* name);
  bool IsOpen() const { return file_ != nullptr; }

  bool Write(const void* data, std::size_t size);
  bool Put(const char* text);
  bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Hands everything written so far to the operating system.
  bool Flush();

  // Flushes and closes; false if this or any earlier operation failed.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, allocated with the first file
  bool failed_ = false;
};

}  // namespace common
