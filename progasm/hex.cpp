// Intel HEX output: bytes gathered into data records of up to 16 bytes, in
// the order they are produced, and the end record.
#include <algorithm>
#include <cstring>

#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

namespace {

constexpr char kEndRecord[] = ":00000001FF\n";

// The two upper-case hexadecimal digits of every byte value.
struct HexPairs {
  char text[256][2] = {};
  constexpr HexPairs() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int v = 0; v < 256; ++v) {
      text[v][0] = kDigits[v >> 4];
      text[v][1] = kDigits[v & 0xF];
    }
  }
};
constexpr HexPairs kHexPairs;

char* PutHex2(char* p, unsigned v) {
  std::memcpy(p, kHexPairs.text[v & 0xFFu], 2);
  return p + 2;
}

char* PutHex4(char* p, unsigned v) { return PutHex2(PutHex2(p, v >> 8), v); }

}  // namespace

uint8_t RecordChecksum(uint16_t address, const uint8_t* data, int count) {
  unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFFu);
  for (int i = 0; i < count; ++i) sum += data[i];
  return static_cast<uint8_t>(0x100u - (sum & 0xFFu));
}

std::size_t FormatDataRecord(uint16_t address, const uint8_t* data, int count, char* out) {
  char* p = out;
  *p++ = ':';
  p = PutHex2(p, static_cast<unsigned>(count));
  p = PutHex4(p, address);
  p = PutHex2(p, 0);
  for (int i = 0; i < count; ++i) p = PutHex2(p, data[i]);
  p = PutHex2(p, RecordChecksum(address, data, count));
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

void FormatByteField(uint16_t address, const uint8_t* bytes, int n, char* out) {
  for (int i = 0; i < kFieldWidth; ++i) out[i] = ' ';
  if (n <= 0) return;
  PutHex4(out, address);
  for (int i = 0; i < n && i < kFieldBytesMax; ++i) PutHex2(out + 5 + 3 * i, bytes[i]);
}

void EmitBytes(const uint8_t* data, int n) {
  if (prog.writeRecords) {
    LineBytes& line = prog.lineBytes;
    if (prog.keepLineBytes) {
      const int kept = std::min(n, kLineBytesMax - line.count);
      std::memcpy(line.data + line.count, data, static_cast<std::size_t>(kept));
      line.count += kept;
    }
    // The record is filled a run at a time; a byte that finds it full
    // flushes it first, and the first byte of a record sets its start.
    HexRecord& r = prog.record;
    uint16_t lc = prog.locationCounter;
    for (int done = 0; done < n;) {
      if (r.count == kRecordBytesMax) FlushRecord();
      if (r.count == 0) r.start = lc;
      const int run = std::min(n - done, kRecordBytesMax - r.count);
      std::memcpy(r.data + r.count, data + done, static_cast<std::size_t>(run));
      r.count += run;
      done += run;
      lc = static_cast<uint16_t>(lc + run);
    }
  }
  prog.locationCounter = static_cast<uint16_t>(prog.locationCounter + static_cast<unsigned>(n));
}

void FlushRecord() {
  HexRecord& r = prog.record;
  if (r.count > 0) {
    char text[kRecordTextMax];
    const uint16_t address = static_cast<uint16_t>(r.start + prog.loadOffset);
    std::size_t n = FormatDataRecord(address, r.data, r.count, text);
    if (!core.object.Write(text, n)) FatalWrite(core.options.objectName.c_str());
  }
  r.count = 0;
}

void WriteEndRecord() { core.object.Put(kEndRecord); }

}  // namespace progasm
