// Tolvo, the program assembler: labels and the directives org, ofs, equ, db,
// dw, ds and include, instructions defined by the source with dm, the Intel
// HEX file "A.HEX" and the listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "asmcore/analysis.h"
#include "asmcore/core.h"
#include "asmcore/definitions.h"
#include "formats/intel_hex.h"

namespace progasm {

constexpr int kLineBytesMax = 300;     // bytes one source line can emit, with room to spare
constexpr int kRecordBytesMax = 16;    // data bytes of one Intel HEX record
constexpr std::size_t kRecordTextMax = formats::DataRecordChars(kRecordBytesMax);
constexpr int kFieldWidth = 16;        // address-and-bytes field of a listing line
constexpr int kFieldBytesMax = 4;      // bytes shown on one listing line

// The bytes the current line emitted, for the listing.
struct LineBytes {
  int count = 0;
  uint8_t data[kLineBytesMax] = {};
};

// The data record being collected.
struct PendingRecord {
  uint16_t start = 0;  // location counter of the first byte
  int count = 0;
  uint8_t data[kRecordBytesMax] = {};
};

constexpr uint32_t kHexAddresses = 1u << 16;  // addresses of the HEX file (location counter plus ofs)

// Unmaps a table of kHexAddresses places.
struct UnmapPlaces {
  void operator()(uint64_t* p) const;
};

// While overlap is on: for each HEX address the statement that wrote it
// first, packed as its line (low 32 bits), its column and the file it
// stands in, an index of files; 0 while it is not written (a statement
// never stands in column 0, where a label does). A file gets an index when
// it first writes an address no statement wrote before, so there are at
// most kHexAddresses. Until an address is written twice the places are
// kept in log, a line's run at a time (LogEntry); the first address
// written again builds the table from it, and the table replaces the log
// for the rest of the run. The table (512 KiB) is mapped zeroed, and a page
// of it is first touched by a write (ProgramState::pageTouched), so that a
// run gets only the pages of the addresses it writes, each at one fault.
struct AddressWrites {
  std::unique_ptr<uint64_t[], UnmapPlaces> first;
  std::unique_ptr<uint64_t[]> log;
  std::vector<const std::string*> files;
  std::unordered_set<std::string> names;  // of files, each once
};
constexpr int kPlaceColumnShift = 32;
constexpr int kPlaceFileShift = 44;  // columns below 4096
constexpr uint64_t kPlaceColumnMask = (uint64_t{1} << (kPlaceFileShift - kPlaceColumnShift)) - 1;
static_assert(asmcore::kLineMax < (1 << (kPlaceFileShift - kPlaceColumnShift)));
static_assert(kHexAddresses < (1 << (64 - kPlaceFileShift)));
constexpr uint32_t kPlacesPerPage = 4096 / sizeof(uint64_t);  // of the table's pages
constexpr uint32_t kPlacePages = kHexAddresses / kPlacesPerPage;

// An entry of AddressWrites::log: a run of up to kLogRunMax new addresses
// from start on (not across FFFF), written by the statement at column of
// line, in the file of the last mark before it. A mark (a run of 0) gives
// the file's index in place of the line. Each run holds an address written
// for the first time, and a mark comes only before a run, so the log holds
// at most kLogEntriesMax.
constexpr int kLogLineBits = 32;
constexpr int kLogColumnBits = 9;
constexpr int kLogRunShift = kLogLineBits + kLogColumnBits;
constexpr int kLogStartShift = 48;
constexpr uint32_t kLogColumnMask = (1u << kLogColumnBits) - 1;
constexpr uint32_t kLogRunMax = (1u << (kLogStartShift - kLogRunShift)) - 1;
constexpr uint32_t kLogEntriesMax = 2 * kHexAddresses;
static_assert(asmcore::kLineMax <= static_cast<int>(kLogColumnMask));
constexpr uint64_t LogEntry(uint32_t start, uint32_t run, uint32_t column, uint32_t line) {
  return uint64_t{start} << kLogStartShift | uint64_t{run} << kLogRunShift | uint64_t{column} << kLogLineBits | line;
}

// The usual line's test of ProgramState::writtenBits takes the 64 bits from
// the byte of its first address on, so it holds up to kBitsTestedMax.
constexpr uint32_t kBitsTestedMax = 64 - 7;

// Tolvo's own state beside the core's; reset with the core's by ResetCore.
struct ProgramState {
  uint16_t locationCounter = 0;
  uint16_t loadOffset = 0;  // added to record addresses only
  // Where the line's bytes begin: the location counter at its start, moved
  // with it by org and ds, which emit none.
  uint16_t lineStart = 0;
  LineBytes lineBytes;
  PendingRecord record;
  // Set by BeginProgramPass: only pass 2 writes records, and only with the
  // listing on are a line's bytes shown; otherwise neither is kept.
  bool writeRecords = false;
  bool keepLineBytes = false;
  // While overlap is on, from the first byte of pass 2. Until an address is
  // written twice: a bit set for each HEX address written (bit a % 8 of
  // byte a / 8; 7 bytes more, never set, so that a line's test may take
  // the bytes after the last), and logEnd the end of written->log. From
  // then on writtenFirst is written->first, and the log is gone.
  std::unique_ptr<AddressWrites> written;
  uint8_t writtenBits[kHexAddresses / 8 + 7] = {};
  uint64_t* logEnd = nullptr;
  uint64_t* writtenFirst = nullptr;
  bool pageTouched[kPlacePages] = {};  // of written->first, by a write
  // The file being read as a place has it: its index in written->files and
  // that in place; valid while the reader's fileChanges is still the one
  // noted, given when it first writes an address no statement wrote before.
  long currentFile = -1;
  uint64_t currentFileBits = 0;
  unsigned long currentFileChanges = ~0ul;
  // The reader's fileChanges while the log is made and the file being read
  // is marked in it, ~0 otherwise: the usual line's one test of both.
  unsigned long logFileChanges = ~0ul;
};

extern ProgramState prog;

// ---- Output pieces, pure ---------------------------------------------------

// Writes the 16-character listing field for n bytes (0 to 4) at address.
void FormatByteField(uint16_t address, const uint8_t* bytes, int n, char* out);
// The listing table texts of an operand size and a mode.
const char* OperandSizeText(int operandSize);
const char* ModeText(int relative);

// ---- Intel HEX output --------------------------------------------------------

// Writes the pending record, if any (only pass 2 collects one; FatalWrite on
// failure), and empties it.
void FlushRecord();

// Appends n bytes to the pending record (flushing it whenever it is full)
// and to the line's bytes as far as they are kept, and advances the
// location counter by n (both passes).
void EmitBytes(const uint8_t* data, int n);

// One byte of EmitBytes, always inline: most statements emit one to three,
// and an instruction's own call would otherwise be left out of line.
[[gnu::always_inline]] inline void EmitByte(uint8_t b) {
  if (prog.writeRecords) {
    PendingRecord& r = prog.record;
    if (r.count == kRecordBytesMax) FlushRecord();
    if (r.count == 0) r.start = prog.locationCounter;
    r.data[r.count++] = b;
    LineBytes& line = prog.lineBytes;
    if (prog.keepLineBytes && line.count < kLineBytesMax) line.data[line.count++] = b;
  }
  prog.locationCounter = static_cast<uint16_t>(prog.locationCounter + 1);
}

// Low byte, then high byte.
inline void EmitWord(uint16_t v) {
  EmitByte(static_cast<uint8_t>(v & 0xFFu));
  EmitByte(static_cast<uint8_t>(v >> 8));
}
// Writes the end record; a failure shows when the object file is closed.
void WriteEndRecord();

// ---- Statements ------------------------------------------------------------

void AssembleProgramLine();
// A line using a defined mnemonic, the scanner behind it.
void AssembleInstruction(int slot);
// A byte operand is taken as unsigned (0000-00FF) or as a negative byte
// (FF80-FFFF); any other 16-bit value loses its high byte.
constexpr uint16_t kByteMax = 0x00FF;
constexpr uint16_t kNegativeByteMin = 0xFF80;
// Warns (byte-cut) at column of v, a byte to be assembled that is neither
// 0000-00FF nor FF80-FFFF: an operand of instruction, or (null) a db value.
[[gnu::cold]] void WarnByteCut(int column, uint16_t v, const char* instruction);
// WarnByteCut when v is such a byte and byte-cut is on; inline, as it is
// asked of every byte operand.
inline void WarnIfByteCut(int column, uint16_t v, const char* instruction) {
  // One comparison: v + 0080 wraps FF80-FFFF to 0000-007F, 0000-00FF to
  // 0080-017F.
  constexpr uint16_t kShift = 0x10000 - kNegativeByteMin;
  static_assert(kByteMax + kShift == 0x17F);
  if (static_cast<uint16_t>(v + kShift) > kByteMax + kShift && asmcore::WarningOn(asmcore::Warning::kByteCut))
    WarnByteCut(column, v, instruction);
}

// Notes the HEX addresses of the bytes the line emitted, from lineStart on
// (wrapping at FFFF), as written by the statement at column; warns (overlap)
// once when the source wrote any of them before, with a note at the
// statement that wrote the first of them first.
void NoteLineWrites(int column);

// ---- Listing -----------------------------------------------------------------

void ListProgramLine();
void WriteInstructionTable();

// ---- Steps the core's driver calls ------------------------------------------

void ResetProgramState();
void RegisterProgramKeywords();
void BeginProgramPass(bool listing);
void BeforeProgramLine();
void EndProgramOutput();
void WriteProgramListingTables();

extern const asmcore::AssemblerSteps kTolvoSteps;
// Tolvo's run: the core's driver with kTolvoSteps.
[[noreturn]] int RunTolvo(int argc, char** argv);

// The analysis of a Tolvo source (asmcore::Analyse): the run's statements,
// its error and warnings, labels, equ names and dm lines; no record is made.
asmcore::AnalysisResult AnalyseTolvo(const std::string& mainName, const std::vector<asmcore::SourceBuffer>& buffers,
                                     const asmcore::AnalysisOptions& options);

}  // namespace progasm
