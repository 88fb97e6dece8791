// Intel HEX output: bytes gathered into data records of up to 16 bytes, in
// the order they are produced, and the end record; the records are encoded
// by formats/intel_hex.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "common/end_run.h"
#include "formats/intel_hex.h"
#include "progasm/program.h"

namespace progasm {

namespace {

constexpr std::size_t kPlacesBytes = kHexAddresses * sizeof(uint64_t);
// The usual line's 64 bits of writtenBits are read and written as a word.
static_assert(std::endian::native == std::endian::little);
static_assert(kBitsTestedMax <= kLogRunMax);

}  // namespace

void UnmapPlaces::operator()(uint64_t* p) const { munmap(p, kPlacesBytes); }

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

namespace {

// The one warning of a statement at column that wrote again count of its
// bytes, the first at address, with the note where that was first written.
[[gnu::cold, gnu::noinline]] void WarnWrittenAgain(uint16_t address, int count, int column) {
  const unsigned shown = address;
  if (count == 1) {
    WarnAt(Warning::kOverlap, column, "HEX address %04X is written again", shown);
  } else {
    WarnAt(Warning::kOverlap, column, "%d of the statement's bytes, the first at HEX address %04X, are written again",
           count, shown);
  }
  const AddressWrites& w = *prog.written;
  const uint64_t place = w.first[address];
  const long file = static_cast<long>(place >> kPlaceFileShift);
  const int firstColumn = static_cast<int>((place >> kPlaceColumnShift) & kPlaceColumnMask);
  // The file being read has its including files above it; another, read
  // before, is named alone.
  const bool current = file == prog.currentFile && prog.currentFileChanges == core.reader.fileChanges;
  NoteEarlierIn(current ? nullptr : w.files[static_cast<std::size_t>(file)], static_cast<uint32_t>(place), firstColumn,
                "HEX address %04X was first written here", shown);
}

// Gives the file being read its index in written->files, and its bits of
// a place.
[[gnu::cold, gnu::noinline]] void IndexCurrentFile() {
  AddressWrites& w = *prog.written;
  w.files.push_back(&*w.names.insert(core.reader.fileName).first);
  prog.currentFile = static_cast<long>(w.files.size() - 1);
  prog.currentFileBits = static_cast<uint64_t>(prog.currentFile) << kPlaceFileShift;
  prog.currentFileChanges = core.reader.fileChanges;
}

// The place of the statement at column of the line being read, packed as
// AddressWrites keeps it, once the file being read has its index.
inline uint64_t PlaceInIndexedFile(int column) {
  return prog.currentFileBits | (static_cast<uint64_t>(column) << kPlaceColumnShift) |
         static_cast<uint32_t>(core.reader.lineNumber);
}

// The same, giving the file its index first where it has none yet.
inline uint64_t PlaceOf(int column) {
  if (prog.currentFileChanges != core.reader.fileChanges) IndexCurrentFile();
  return PlaceInIndexedFile(column);
}

// The slow path of NoteLineWrites: the line's bytes from start on, count of
// them (wrapping at FFFF), of which some may have been written before.
[[gnu::cold, gnu::noinline]] void NoteWritesAgain(uint16_t start, int count, int column) {
  uint64_t* first = prog.writtenFirst;
  int again = 0;
  uint16_t firstAgain = 0;
  uint16_t address = start;
  for (int i = 0; i < count; ++i, address = static_cast<uint16_t>(address + 1)) {
    if (first[address] == 0) {
      first[address] = PlaceOf(column);
    } else if (again++ == 0) {
      firstAgain = address;
    }
  }
  if (again > 0) WarnWrittenAgain(firstAgain, again, column);
}

// The line's bytes the slow way in the table: each page of it the line's
// addresses are on first touched by a write; a page no write touched holds
// only zeros, so a zero is written. A first look would map the system's
// zero page, and the write after it fault again.
[[gnu::cold, gnu::noinline]] void NoteLineWritesSlowly(uint16_t start, int count, int column) {
  uint64_t* first = prog.writtenFirst;
  uint16_t address = start;
  for (int i = 0; i < count; ++i, address = static_cast<uint16_t>(address + 1)) {
    bool& touched = prog.pageTouched[address / kPlacesPerPage];
    if (!touched) first[address] = 0;
    touched = true;
  }
  NoteWritesAgain(start, count, column);
}

// A line in the table: its bytes on one touched page of it (so up to
// FFFF) take the place one by one, and from the first one written before
// on, the slow way; any other line, all the slow way.
[[gnu::noinline]] void NoteLineWritesInTable(uint32_t start, uint32_t count, int column) {
  uint64_t* const first = prog.writtenFirst;
  if (start % kPlacesPerPage + count > kPlacesPerPage || !prog.pageTouched[start / kPlacesPerPage] ||
      prog.currentFileChanges != core.reader.fileChanges) [[unlikely]]
    return NoteLineWritesSlowly(static_cast<uint16_t>(start), static_cast<int>(count), column);
  const uint64_t place = PlaceInIndexedFile(column);
  for (uint32_t i = 0; i < count; ++i) {
    if (first[start + i] != 0) [[unlikely]]
      return NoteWritesAgain(static_cast<uint16_t>(start + i), static_cast<int>(count - i), column);
    first[start + i] = place;
  }
}

// The first address written again: the table is mapped and given the
// places of the log, which it replaces; then the line goes the table's way.
[[gnu::cold, gnu::noinline]] void NoteFirstWriteAgain(uint16_t start, int count, int column) {
  AddressWrites& w = *prog.written;
  void* table = mmap(nullptr, kPlacesBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (table == MAP_FAILED) common::EndRunOutOfMemory();  // as a failed new does
  w.first.reset(static_cast<uint64_t*>(table));
  uint64_t* const first = w.first.get();
  uint64_t fileBits = 0;
  for (const uint64_t* e = w.log.get(); e != prog.logEnd; ++e) {
    const uint32_t run = static_cast<uint32_t>(*e >> kLogRunShift) & kLogRunMax;
    const uint32_t line = static_cast<uint32_t>(*e);
    if (run == 0) {
      fileBits = uint64_t{line} << kPlaceFileShift;
      continue;
    }
    const uint64_t place = fileBits | (((*e >> kLogLineBits) & kLogColumnMask) << kPlaceColumnShift) | line;
    const uint32_t from = static_cast<uint32_t>(*e >> kLogStartShift);
    for (uint32_t a = from; a < from + run; ++a) first[a] = place;
    for (uint32_t page = from / kPlacesPerPage; page <= (from + run - 1) / kPlacesPerPage; ++page)
      prog.pageTouched[page] = true;
  }
  w.log.reset();
  prog.logEnd = nullptr;
  prog.logFileChanges = ~0ul;
  prog.writtenFirst = first;
  NoteLineWritesSlowly(start, count, column);
}

// Whether any of the line's addresses, from start on, count of them
// (wrapping at FFFF), has its bit set.
bool AnyWritten(uint16_t start, int count) {
  uint16_t address = start;
  for (int i = 0; i < count; ++i, address = static_cast<uint16_t>(address + 1))
    if ((prog.writtenBits[address / 8] >> (address % 8) & 1) != 0) return true;
  return false;
}

// Any line the log's usual path does not take: the first (which makes the
// log), one of a file not yet marked in it, a long one or one across FFFF,
// and every line once the table replaced the log. Its bytes, none written
// before, set their bits and are logged in runs; from a byte written
// before on, the table's way.
[[gnu::cold, gnu::noinline]] void NoteNewLineSlowly(uint16_t start, int count, int column) {
  if (prog.writtenFirst) return NoteLineWritesInTable(start, static_cast<uint32_t>(count), column);
  if (!prog.logEnd) {
    if (!prog.written) prog.written = std::make_unique<AddressWrites>();
    prog.written->log = std::make_unique_for_overwrite<uint64_t[]>(kLogEntriesMax);
    prog.logEnd = prog.written->log.get();
  }
  if (AnyWritten(start, count)) return NoteFirstWriteAgain(start, count, column);
  if (prog.currentFileChanges != core.reader.fileChanges) {
    IndexCurrentFile();
    *prog.logEnd++ = LogEntry(0, 0, 0, static_cast<uint32_t>(prog.currentFile));
  }
  prog.logFileChanges = prog.currentFileChanges;
  const uint32_t line = static_cast<uint32_t>(core.reader.lineNumber);
  uint32_t address = start;
  for (uint32_t left = static_cast<uint32_t>(count); left > 0;) {
    const uint32_t run = std::min({left, kLogRunMax, kHexAddresses - address});
    *prog.logEnd++ = LogEntry(address, run, static_cast<uint32_t>(column), line);
    for (uint32_t a = address; a < address + run; ++a) prog.writtenBits[a / 8] |= static_cast<uint8_t>(1u << (a % 8));
    left -= run;
    address = (address + run) % kHexAddresses;
  }
}

}  // namespace

// Only tail calls leave the usual line's path, so that it saves no
// registers.
[[gnu::noinline]] void NoteLineWrites(int column) {
  const uint32_t start = static_cast<uint16_t>(prog.lineStart + prog.loadOffset);
  const uint32_t count = static_cast<uint16_t>(prog.locationCounter - prog.lineStart);
  // The usual line: the log made and the file marked in it, up to
  // kBitsTestedMax addresses up to FFFF: one test and one set of their bits
  // in the 64 from the byte of the first on, and one entry.
  if (prog.logFileChanges != core.reader.fileChanges || count > kBitsTestedMax || start + count > kHexAddresses)
      [[unlikely]]
    return NoteNewLineSlowly(static_cast<uint16_t>(start), static_cast<int>(count), column);
  uint64_t* const end = prog.logEnd;
  uint8_t* const at = prog.writtenBits + start / 8;
  uint64_t bits;
  std::memcpy(&bits, at, sizeof bits);
  const uint64_t mask = (~uint64_t{0} >> (64 - count)) << (start % 8);  // count is 1 to kBitsTestedMax
  if ((bits & mask) != 0) [[unlikely]]
    return NoteFirstWriteAgain(static_cast<uint16_t>(start), static_cast<int>(count), column);
  bits |= mask;
  std::memcpy(at, &bits, sizeof bits);
  *end = LogEntry(start, count, static_cast<uint32_t>(column), static_cast<uint32_t>(core.reader.lineNumber));
  prog.logEnd = end + 1;
}

void WriteEndRecord() { core.object.file.Put(formats::kEndRecordText); }

}  // namespace progasm
