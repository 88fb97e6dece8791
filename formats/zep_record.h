// The microcode object file ("A.ZEP"): one record a line, "AAAA WWWWWW\n",
// the control store address and the 24-bit word in upper-case hexadecimal.
// Brevik writes records with WriteZepRecord; Splitro, romcheck and the
// harnesses read them with ZepReader, which takes each record as the
// formatted-input pattern "%x %lx\n" does and never ends the run itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "common/out_file.h"
#include "formats/control_store.h"

namespace formats {

// Characters of a record's address text kept for messages.
inline constexpr std::size_t kZepAddressTextMax = 16;
// Bytes read from a file at a time.
inline constexpr std::size_t kZepReadChunk = 1 << 16;
struct ZepRecord {
  std::uint16_t address = 0;  // 16-bit pattern of the address as written
  std::uint32_t word = 0;     // the word modulo 2^32; callers use bits 0-23
};

// Room for the text of any record: four address digits, a blank, up to
// eight word digits, the line feed and a NUL.
inline constexpr std::size_t kZepRecordTextMax = 4 + 1 + 8 + 1 + 1;

// Puts the text of one record, "%04X %06lX" (and "\n" with lineFeed), with
// a NUL after it, into text (kZepRecordTextMax characters); answers its
// length. The one spelling of a record, for the object file and for the
// words Brevik's listing shows.
std::size_t FormatZepRecord(char* text, std::uint16_t address, std::uint32_t word, bool lineFeed);

// Writes one record and its line feed to out; false when the write failed.
inline bool WriteZepRecord(common::OutFile& out, std::uint16_t address, std::uint32_t word) {
  char text[kZepRecordTextMax];
  return out.Write(text, FormatZepRecord(text, address, word, true));
}

enum class ZepAnswer {
  kRecord,          // a record was read into the caller's ZepRecord
  kEnd,             // the input has run out; a last address without a word is dropped
  kBadInput,        // input remains that the pattern does not take, or a read failed
  kAddressTooWide,  // a complete record whose address does not fit in 16 bits
};

// True when a kRecord or kAddressTooWide answer names an address with no
// place in the control store; every reader of object files refuses those.
inline bool ZepAddressOutside(ZepAnswer answer, const ZepRecord& record) {
  return answer == ZepAnswer::kAddressTooWide || record.address >= kControlStoreWords;
}

// Scans records the way "%x %lx\n" does: blanks (space, tab, line feed,
// carriage return, vertical tab, form feed) are skipped before each number and
// after each record; a number is an optional sign, an optional 0x or 0X and
// hexadecimal digits of either case (a lone "0x" reads as 0); a minus sign
// negates modulo 2^16 for the address and 2^32 for the word.
class ZepReader {
 public:
  // Opens name for reading; false when it cannot be opened (Error says why).
  bool OpenFile(const char* name);
  // Reads from size bytes at data, which must outlive the reading.
  void OpenBuffer(const void* data, std::size_t size);
  // Closes a file opened by OpenFile; harmless otherwise. False when the
  // close failed (Error says why).
  bool Close();

  // The errno of the failed open, of the read that failed (a kBadInput
  // answer then stands for it) or of the failed close; 0 when none failed.
  int Error() const { return error_; }

  // Reads the next record. After kEnd or kBadInput every later call answers
  // the same; after kAddressTooWide reading may go on with the next record.
  ZepAnswer Next(ZepRecord& record);

  // The address of the last kRecord or kAddressTooWide answer as written in
  // the input (sign and prefix included), cut to kZepAddressTextMax characters.
  std::string_view AddressText() const { return {addressText_, addressTextLength_}; }
  // True when AddressText lost characters to the cut.
  bool AddressTextCut() const { return addressTextCut_; }

 private:
  enum class Scan { kNumber, kNoMatch };
  struct Number {
    std::uint32_t value = 0;  // magnitude modulo 2^32
    bool negative = false;
    bool above16 = false;  // magnitude above 0xFFFF
  };

  int Peek();  // next byte, or -1 at the end of the input or after a read error
  void SkipBlanks();
  Scan ScanNumber(Number& number, bool keepText);
  void KeepChar(int c);
  ZepAnswer Stop();  // the answer after a failed conversion

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<unsigned char[]> chunk_;  // file buffer, kZepReadChunk bytes
  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  bool readFailed_ = false;
  int error_ = 0;
  bool finished_ = false;
  ZepAnswer finalAnswer_ = ZepAnswer::kEnd;
  char addressText_[kZepAddressTextMax] = {};
  std::size_t addressTextLength_ = 0;
  bool addressTextCut_ = false;
};

}  // namespace formats
