// The listing lines of the source: address and bytes of each line beside
// its number and text.
#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

void ListProgramLine() {
  common::OutFile& out = core.listing.file;
  const LineBytes& b = prog.lineBytes;
  const SourceReader& r = core.reader;
  const char* marker = r.includeDepth > 0 ? " *" : "  ";

  char field[kFieldWidth + 2];
  auto fieldFor = [&](int first) {
    const int n = b.count - first < kFieldBytesMax ? b.count - first : kFieldBytesMax;
    FormatByteField(static_cast<uint16_t>(prog.lineStart + first), b.data + first, n, field);
    field[kFieldWidth] = marker[0];
    field[kFieldWidth + 1] = marker[1];
  };

  fieldFor(0);
  bool ok = out.Write(field, sizeof field) && out.Print("%5ld %s", r.lineNumber, r.lineText);
  for (int first = kFieldBytesMax; ok && first < b.count; first += kFieldBytesMax) {
    fieldFor(first);
    ok = out.Write(field, sizeof field) && out.Put("\n");
  }
  if (!ok) FatalWrite(core.listing);
}

}  // namespace progasm
