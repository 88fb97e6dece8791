// Intel HEX output: bytes gathered into data records of up to 16 bytes, in
// the order they are produced, and the end record; the records are encoded
// by formats/intel_hex.
#include <algorithm>
#include <cstring>

#include "formats/intel_hex.h"
#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

using formats::PutHex2;
using formats::PutHex4;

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
    PendingRecord& r = prog.record;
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
  PendingRecord& r = prog.record;
  if (r.count > 0) {
    char text[kRecordTextMax];
    const uint16_t address = static_cast<uint16_t>(r.start + prog.loadOffset);
    std::size_t n = formats::FormatDataRecord(address, r.data, r.count, text);
    if (!core.object.file.Write(text, n)) FatalWrite(core.object);
  }
  r.count = 0;
}

void WriteEndRecord() { core.object.file.Put(formats::kEndRecordText); }

}  // namespace progasm
