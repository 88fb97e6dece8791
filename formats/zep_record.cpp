/*
 * Turns object-file records into text and back. Next scans an address and a word byte by byte
 * through Peek, which serves the bytes between pos_ and end_ and refills chunk_ from the file when
 * the two meet. A buffer is read in place through the same pointers. A number that does not scan
 * leads to Stop, whose answer is repeated until the next open.
 */
#include "formats/zep_record.h"

#include <cerrno>
#include <cstdio>

#include "common/hex_digit.h"
#include "common/run_files.h"

namespace formats {
namespace {

constexpr std::uint32_t kMax16 = 0xFFFF;

// Peek's -1 matches none of these, so skipping blanks stops at the end of the input.
bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::size_t FormatZepRecord(char* text, std::uint16_t address, std::uint32_t word, bool lineFeed) {
  // %06lX is only a minimum width: a word above 24 bits takes up to eight digits, and the line
  // feed and NUL then fill the last two places of text.
  int length = std::snprintf(text, kZepRecordTextMax, "%04X %06lX", static_cast<unsigned>(address),
                             static_cast<unsigned long>(word));
  if (lineFeed) {
    text[length++] = '\n';
    text[length] = '\0';
  }
  return static_cast<std::size_t>(length);
}

bool ZepReader::OpenFile(const char* name) {
  Close();
  // Cleared after Close, which may have left the errno of the previous file here.
  error_ = 0;
  file_.reset(common::OpenInput(name, "rb"));
  if (!file_) {
    error_ = errno;
    return false;
  }
  if (!chunk_) chunk_.reset(new unsigned char[kZepReadChunk]);
  pos_ = end_ = chunk_.get();
  readFailed_ = false;
  finished_ = false;
  return true;
}

void ZepReader::OpenBuffer(const void* data, std::size_t size) {
  Close();
  error_ = 0;
  pos_ = static_cast<const unsigned char*>(data);
  end_ = pos_ + size;
  readFailed_ = false;
  finished_ = false;
}

bool ZepReader::Close() {
  pos_ = end_ = nullptr;
  // Released first so that FileCloser does not close the file a second time.
  std::FILE* file = file_.release();
  if (file == nullptr || std::fclose(file) == 0) return true;
  error_ = errno;
  return false;
}

int ZepReader::Peek() {
  if (pos_ != end_) return *pos_;
  if (!file_ || readFailed_) return -1;
  std::size_t got = std::fread(chunk_.get(), 1, kZepReadChunk, file_.get());
  if (got == 0) {
    if (std::ferror(file_.get())) {
      readFailed_ = true;
      error_ = errno;
    }
    return -1;
  }
  pos_ = chunk_.get();
  end_ = pos_ + got;
  return *pos_;
}

void ZepReader::SkipBlanks() {
  while (IsBlank(Peek())) ++pos_;
}

void ZepReader::KeepChar(int c) {
  if (addressTextLength_ < kZepAddressTextMax) {
    addressText_[addressTextLength_++] = static_cast<char>(c);
  } else {
    addressTextCut_ = true;
  }
}

ZepReader::Scan ZepReader::ScanNumber(Number& number, bool keepText) {
  number = Number{};
  SkipBlanks();
  int c = Peek();
  if (c == '+' || c == '-') {
    number.negative = c == '-';
    if (keepText) KeepChar(c);
    ++pos_;
    c = Peek();
  }
  bool digits = false;
  if (c == '0') {
    // "0x" counts as the digit 0 and its prefix, whatever follows.
    digits = true;
    if (keepText) KeepChar(c);
    ++pos_;
    c = Peek();
    if (c == 'x' || c == 'X') {
      if (keepText) KeepChar(c);
      ++pos_;
      c = Peek();
    }
  }
  for (int d; (d = common::HexDigitValue(static_cast<char>(c))) >= 0; c = Peek()) {
    digits = true;
    number.value = number.value * 16u + static_cast<std::uint32_t>(d);
    // Noted at each digit because value wraps: 100000000 ends as 0, but passed 10000 on the way.
    if (number.value > kMax16) number.above16 = true;
    if (keepText) KeepChar(c);
    ++pos_;
  }
  return digits ? Scan::kNumber : Scan::kNoMatch;
}

ZepAnswer ZepReader::Stop() {
  finished_ = true;
  // Peek comes before the test of readFailed_, which it may set.
  bool inputLeft = Peek() >= 0;
  finalAnswer_ = (inputLeft || readFailed_) ? ZepAnswer::kBadInput : ZepAnswer::kEnd;
  return finalAnswer_;
}

ZepAnswer ZepReader::Next(ZepRecord& record) {
  if (finished_) return finalAnswer_;
  addressTextLength_ = 0;
  addressTextCut_ = false;
  Number address;
  Number word;
  if (ScanNumber(address, true) != Scan::kNumber) return Stop();
  if (ScanNumber(word, false) != Scan::kNumber) return Stop();
  SkipBlanks();
  // Checked only once the word and the blanks after it are consumed, so the next call starts at
  // the following record.
  if (address.above16) return ZepAnswer::kAddressTooWide;
  // "-1" becomes FFFFFFFF here and FFFF once cut to 16 bits.
  std::uint32_t a = address.negative ? 0u - address.value : address.value;
  record.address = static_cast<std::uint16_t>(a & kMax16);
  record.word = word.negative ? 0u - word.value : word.value;
  return ZepAnswer::kRecord;
}

}  // namespace formats
