// The symbol table: 2600 slots with open addressing, shared by keywords,
// labels and user-defined instructions.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "asmcore/core_internal.h"

namespace asmcore {

void Clear() {
  for (int i = 0; i < kSymbolSlots; ++i) {
    SymbolEntry& e = Slot(i);
    e.kind = SymbolKind::kEmpty;
    e.value = 0;
    std::memset(e.name, 0, sizeof e.name);  // names are read as words
    e.first = 0;
    e.second = 0;
  }
}

int HashName(const char* name) {
  uint16_t h = 0;
  for (const char* p = name; *p; ++p) h = HashStep(h, *p);
  return h % kSymbolSlots;
}

namespace {

// Names are compared as words: the first eight bytes of a name, with its
// NUL, as one word, masked to the name's size when it is shorter. So every
// name read this way lies in an array of at least eight initialised bytes
// (Clear zeroes the entries' names; FindOtherName pads its copy).
static_assert(sizeof(SymbolEntry::name) >= 8 && sizeof(core.token) >= 8);

uint64_t Head(const char* name) {
  uint64_t w;
  std::memcpy(&w, name, 8);
  return w;
}

// A mask of the first size bytes of a word (size at most 8) in memory order,
// whatever the machine's byte order: kOnes + 8 - size holds size bytes of
// 0xFF, then zeros.
uint64_t HeadMask(std::size_t size) {
  static constexpr uint8_t kOnes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint64_t mask;
  std::memcpy(&mask, kOnes + 8 - size, 8);
  return mask;
}

// The slots from the hash's home slot on, in order, until an empty one or a
// whole round: the first whose name `same` accepts, or kNotFound.
template <typename Same>
int Probe(uint16_t hash, Same same) {
  const int start = hash % kSymbolSlots;
  int i = start;
  do {
    const SymbolEntry& e = Slot(i);
    if (e.kind == SymbolKind::kEmpty) return kNotFound;
    if (same(e.name)) return i;
    if (++i == kSymbolSlots) i = 0;
  } while (i != start);
  return kNotFound;
}

// Names of eight to kLabelNameMax characters; out of line, so that the probe
// of the usual short names needs few registers.
[[gnu::noinline]] int ProbeLongName(const char* name, std::size_t size, uint16_t hash) {
  const uint64_t head = Head(name);
  return Probe(hash, [&](const char* entryName) {
    return Head(entryName) == head && std::memcmp(entryName + 8, name + 8, size - 8) == 0;
  });
}

// FindSymbol for a name of length characters with its hash.
int ProbeName(const char* name, std::size_t length, uint16_t hash) {
  // No entry holds a longer name, so it would be missed wherever probed.
  if (length > static_cast<std::size_t>(kLabelNameMax)) return kNotFound;
  const std::size_t size = length + 1;  // with the NUL, so "ab" differs from "abc"
  if (size > 8) return ProbeLongName(name, size, hash);
  const uint64_t mask = HeadMask(size);
  const uint64_t head = Head(name) & mask;
  return Probe(hash, [&](const char* entryName) { return (Head(entryName) & mask) == head; });
}

}  // namespace

int FindToken() {
  // The scanner has hashed and measured the current token while reading it.
  return ProbeName(core.token, static_cast<std::size_t>(core.tokenLength), core.tokenHash);
}

// Any name: measured, hashed and copied into a buffer that may be read as
// words.
int FindSymbol(const char* name) {
  uint16_t hash = 0;
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) hash = HashStep(hash, name[length]);
  if (length > static_cast<std::size_t>(kLabelNameMax)) return kNotFound;
  char padded[kLabelNameMax + 1] = {};
  std::memcpy(padded, name, length);
  return ProbeName(padded, length, hash);
}

int FindFreeSlot(const char* name) {
  const int start = HashName(name);
  int i = start;
  do {
    if (Slot(i).kind == SymbolKind::kEmpty) return i;
    if (++i == kSymbolSlots) i = 0;
  } while (i != start);
  return kNotFound;
}

namespace {

// Stores a new entry; answers kNotError with its slot in *slot, or why not.
ErrorCode Define(const char* name, std::size_t maxLength, SymbolKind kind, int value, int first,
           int second, int* slot = nullptr) {
  if (std::strlen(name) > maxLength) return ErrorCode::kLabelNameTooLong;
  if (FindSymbol(name) != kNotFound) return ErrorCode::kDoubleDefinedLabel;
  const int free = FindFreeSlot(name);
  if (free == kNotFound) return ErrorCode::kTooMuchLabels;
  if (slot) *slot = free;
  SymbolEntry& e = Slot(free);
  std::strcpy(e.name, name);
  e.kind = kind;
  e.value = ToInt16(value);
  e.first = ToInt16(first);
  e.second = ToInt16(second);
  return ErrorCode::kNotError;
}

}  // namespace

ErrorCode DefineLabel(const char* name, int value) {
  return Define(name, kLabelNameMax, SymbolKind::kLabel, value, 0, 0);
}

int DefineKeyword(const char* name, int first, int second) {
  int slot = kNotFound;
  if (Define(name, kEntryNameMax, SymbolKind::kKeyword, 0, first, second, &slot) != ErrorCode::kNotError)
    FatalText("KeyWord Define Error\n");
  return slot;
}

ErrorCode UpdateValue(const char* name, int value) {
  int slot = FindSymbol(name);
  if (slot == kNotFound) return ErrorCode::kNotDefinedLabel;
  Slot(slot).value = ToInt16(value);
  return ErrorCode::kNotError;
}

int CompareNames(const char* a, const char* b) {
  std::size_t i = 0;
  while (a[i] != '\0' && a[i] == b[i]) ++i;
  if (a[i] == b[i]) return 0;
  if (a[i] == '\0') return -1;
  if (b[i] == '\0') return 1;
  return static_cast<int8_t>(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
}

void SortSymbols(bool verbose) {
  if (verbose) std::fputs("Sort...", stdout);
  int* index = core.sortedIndex;
  for (int i = 0; i < kSymbolSlots; ++i) index[i] = i;
  int n = 0;
  for (int i = 0; i < kSymbolSlots; ++i) {
    if (Slot(index[i]).kind != SymbolKind::kEmpty) {
      int t = index[i];
      index[i] = index[n];
      index[n] = t;
      ++n;
    }
  }
  if (verbose) std::fputs("...", stdout);
  for (int j = 1; j < n; ++j) {
    int moving = index[j];
    int k = j;
    while (k > 0 && CompareNames(Slot(index[k - 1]).name, Slot(moving).name) > 0) {
      index[k] = index[k - 1];
      --k;
    }
    index[k] = moving;
  }
  if (verbose) std::fputs("End.\n", stdout);
}

void WriteListingTable(const char* heading, SymbolKind kind,
                       bool (*row)(common::OutFile& out, const SymbolEntry& entry)) {
  common::OutFile& out = core.listing.file;
  if (!out.Put(heading)) FatalWrite(core.listing);
  for (int i = 0; i < kSymbolSlots; ++i) {
    const SymbolEntry& e = Slot(core.sortedIndex[i]);
    if (e.kind == kind && !row(out, e)) FatalWrite(core.listing);
  }
}

void WriteLabelTable() {
  WriteListingTable("\n\nLabel Table --------------------------------\n", SymbolKind::kLabel,
                    [](common::OutFile& out, const SymbolEntry& e) {
                      return out.Print("%04X %s\n", static_cast<unsigned>(static_cast<uint16_t>(e.value)), e.name);
                    });
  if (!core.listing.file.Put("--------------------------------------------\n")) FatalWrite(core.listing);
}

}  // namespace asmcore

namespace asmcore {

void NoteLabelPlace(int slot) {
  if (!core.options.symbols) return;
  const SourceReader& r = core.reader;
  core.labelPlaces[slot] = LabelPlace{r.fileName, r.lineNumber};
}

namespace {

uint16_t LabelValue(int slot) { return static_cast<uint16_t>(Slot(slot).value); }

// The slots of the labels with a place, in the order of the symbol file.
std::vector<int> SymbolFileLabels() {
  std::vector<int> labels;
  for (const auto& [slot, place] : core.labelPlaces) {
    if (Slot(slot).kind == SymbolKind::kLabel) labels.push_back(slot);
  }
  std::sort(labels.begin(), labels.end(), [](int a, int b) {
    if (LabelValue(a) != LabelValue(b)) return LabelValue(a) < LabelValue(b);
    return CompareNames(Slot(a).name, Slot(b).name) < 0;
  });
  return labels;
}

}  // namespace

std::string SymbolLines() {
  std::string lines;
  char number[8];
  for (int slot : SymbolFileLabels()) {
    const LabelPlace& place = core.labelPlaces[slot];
    std::snprintf(number, sizeof number, " %04X ", static_cast<unsigned>(LabelValue(slot)));
    lines += Slot(slot).name;
    lines += number;
    lines += place.file;
    lines += ':';
    lines += std::to_string(place.line);
    lines += '\n';
  }
  return lines;
}

void WriteSymbolFile(const AssemblerOptions& options) {
  for (int slot : SymbolFileLabels()) {
    const std::string& file = core.labelPlaces[slot].file;
    if (file.find('\n') != std::string::npos)
      FatalSymbolFile(file, "a line feed in the name would end the line of a label it defines");
  }
  AssemblerOutput out;
  CreateOutput(out, options.symbolName, options.symbolHint);
  const std::string lines = SymbolLines();
  out.file.Write(lines.data(), lines.size());
  CloseOutput(out);
}

}  // namespace asmcore
