// Intel HEX output: bytes gathered into data records of up to 16 bytes, in
// the order they are produced, and the end record.
#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kEndRecord[] = ":00000001FF\n";

char* PutHex2(char* p, unsigned v) {
  p[0] = kHexDigits[(v >> 4) & 0xF];
  p[1] = kHexDigits[v & 0xF];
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

void EmitByte(uint8_t b) {
  HexRecord& r = prog.record;
  if (r.count >= kRecordBytesMax) FlushRecord();
  if (r.count == 0) r.start = prog.locationCounter;
  r.data[r.count++] = b;
  prog.locationCounter = static_cast<uint16_t>(prog.locationCounter + 1);
  LineBytes& line = prog.lineBytes;
  if (line.count < kLineBytesMax) line.data[line.count++] = b;
}

void EmitWord(uint16_t v) {
  EmitByte(static_cast<uint8_t>(v & 0xFFu));
  EmitByte(static_cast<uint8_t>(v >> 8));
}

void FlushRecord() {
  HexRecord& r = prog.record;
  if (core.pass == 2 && r.count > 0) {
    char text[kRecordTextMax];
    const uint16_t address = static_cast<uint16_t>(r.start + prog.loadOffset);
    std::size_t n = FormatDataRecord(address, r.data, r.count, text);
    if (!core.object.Write(text, n)) FatalWrite(core.options.objectName.c_str());
  }
  r.count = 0;
}

void WriteEndRecord() { core.object.Put(kEndRecord); }

}  // namespace progasm
