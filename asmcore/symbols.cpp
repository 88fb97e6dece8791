// The symbol table: 2600 slots with open addressing, shared by keywords,
// labels and user-defined instructions.
#include <cstring>

#include "asmcore/core.h"

namespace asmcore {

void Clear() {
  for (int i = 0; i < kSymbolSlots; ++i) {
    SymbolEntry& e = Slot(i);
    e.kind = SymbolKind::Empty;
    e.value = 0;
    std::memset(e.name, 0, sizeof e.name);  // SameName reads past the end of a name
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

// Whether the name in an entry equals name, compared over size bytes (the
// name's length with its NUL, at most the entry's name field). The first
// eight bytes are compared as one word masked to size, so both arrays must
// hold at least eight bytes, initialised (Clear zeroes the entries' names).
bool SameName(const char* entryName, const char* name, std::size_t size) {
  static_assert(sizeof(SymbolEntry::name) >= 8 && sizeof(core.token) >= 8);
  // kOnes + 8 - k holds k bytes of 0xFF, then zeros: a mask of k bytes in
  // memory order, whatever the machine's byte order.
  static constexpr uint8_t kOnes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint64_t a, b, mask;
  std::memcpy(&a, entryName, 8);
  std::memcpy(&b, name, 8);
  std::memcpy(&mask, kOnes + 8 - (size < 8 ? size : 8), 8);
  if ((a ^ b) & mask) return false;
  return size <= 8 || std::memcmp(entryName + 8, name + 8, size - 8) == 0;
}

// The probe of FindSymbol for a name of length characters with the given
// hash, name readable for at least eight bytes (see SameName).
int Probe(const char* name, std::size_t length, uint16_t hash) {
  // No entry holds a longer name, so it would be missed wherever probed.
  if (length > static_cast<std::size_t>(kLabelNameMax)) return kNotFound;
  const int start = hash % kSymbolSlots;
  int i = start;
  do {
    const SymbolEntry& e = Slot(i);
    if (e.kind == SymbolKind::Empty) return kNotFound;
    if (SameName(e.name, name, length + 1)) return i;
    if (++i == kSymbolSlots) i = 0;
  } while (i != start);
  return kNotFound;
}

// Any other name than the token: measured, hashed and copied into a buffer
// that SameName may read whole.
[[gnu::noinline]] int FindOtherName(const char* name) {
  uint16_t hash = 0;
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) hash = HashStep(hash, name[length]);
  if (length > static_cast<std::size_t>(kLabelNameMax)) return kNotFound;
  char padded[kLabelNameMax + 1] = {};
  std::memcpy(padded, name, length);
  return Probe(padded, length, hash);
}

}  // namespace

int FindSymbol(const char* name) {
  // The scanner has hashed and measured the current token while reading it.
  if (name == core.token)
    return Probe(core.token, static_cast<std::size_t>(core.tokenLength), core.tokenHash);
  return FindOtherName(name);
}

int FindFreeSlot(const char* name) {
  const int start = HashName(name);
  int i = start;
  do {
    if (Slot(i).kind == SymbolKind::Empty) return i;
    i = (i + 1) % kSymbolSlots;
  } while (i != start);
  return kNotFound;
}

namespace {

int Define(const char* name, std::size_t maxLength, SymbolKind kind, int value, int first,
           int second) {
  if (std::strlen(name) > maxLength) return 3;
  if (FindSymbol(name) != kNotFound) return 2;
  int slot = FindFreeSlot(name);
  if (slot == kNotFound) return 9;
  SymbolEntry& e = Slot(slot);
  std::strcpy(e.name, name);
  e.kind = kind;
  e.value = ToInt16(value);
  e.first = ToInt16(first);
  e.second = ToInt16(second);
  return 0;
}

}  // namespace

int DefineLabel(const char* name, int value) {
  return Define(name, kLabelNameMax, SymbolKind::Label, value, 0, 0);
}

int DefineEntry(const char* name, SymbolKind kind, int value, int first, int second) {
  return Define(name, kEntryNameMax, kind, value, first, second);
}

int DefineKeyword(const char* name, int first, int second) {
  if (DefineEntry(name, SymbolKind::Keyword, 0, first, second) != 0)
    FatalText("KeyWord Define Error\n");
  return FindSymbol(name);
}

int UpdateValue(const char* name, int value) {
  int slot = FindSymbol(name);
  if (slot == kNotFound) return 1;
  Slot(slot).value = ToInt16(value);
  return 0;
}

int16_t ValueOf(const char* name) {
  int slot = FindSymbol(name);
  if (slot == kNotFound) {
    core.lastLookupMissed = true;
    return 0;
  }
  core.lastLookupMissed = false;
  return Slot(slot).value;
}

int CompareNames(const char* a, const char* b) {
  std::size_t i = 0;
  while (a[i] != '\0' && a[i] == b[i]) ++i;
  if (a[i] == b[i]) return 0;
  if (a[i] == '\0') return -1;
  if (b[i] == '\0') return 1;
  return static_cast<int8_t>(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
}

void SortSymbols() {
  const bool verbose = core.options.verbose;
  if (verbose) std::fputs("Sort...", stdout);
  int* index = core.sortedIndex;
  for (int i = 0; i < kSymbolSlots; ++i) index[i] = i;
  int n = 0;
  for (int i = 0; i < kSymbolSlots; ++i) {
    if (Slot(index[i]).kind != SymbolKind::Empty) {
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

void WriteLabelTable() {
  common::OutFile& out = core.listing;
  const char* name = core.options.listingName;
  if (!out.Put("\n\nLabel Table --------------------------------\n")) FatalWrite(name);
  for (int i = 0; i < kSymbolSlots; ++i) {
    const SymbolEntry& e = Slot(core.sortedIndex[i]);
    if (e.kind != SymbolKind::Label) continue;
    if (!out.Print("%04X %s\n", static_cast<unsigned>(static_cast<uint16_t>(e.value)), e.name))
      FatalWrite(name);
  }
  if (!out.Put("--------------------------------------------\n")) FatalWrite(name);
}

}  // namespace asmcore
