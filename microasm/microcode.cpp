#include "microasm/microcode.h"

#include <cstring>

#include "common/reset_state.h"
#include "formats/zep_record.h"

namespace microasm {

using namespace asmcore;

MicroState micro;

namespace {

SymbolEntry& Field(Keyword k) { return Slot(micro.slots[k]); }
int FieldValue(Keyword k) { return Field(k).value; }
void SetField(Keyword k, int v) { Field(k).value = ToInt16(static_cast<unsigned>(v)); }

bool IsControl(int slot) {
  for (Keyword k : {kRm, kWm, kRr, kWr, kRa, kWi, kWl, kWh})
    if (slot == micro.slots[k]) return true;
  return false;
}

bool IsValueField(int slot) {
  for (Keyword k : {kFlg, kReg, kFun, kNadr})
    if (slot == micro.slots[k]) return true;
  return false;
}

// ---- Warnings (-W) ------------------------------------------------------------

// The mask a field's value is cut by, and its width in bits.
struct FieldMask {
  unsigned mask;
  int width;
};

constexpr int WidthOf(unsigned mask) { return mask == 0 ? 0 : 1 + WidthOf(mask >> 1); }
constexpr FieldMask MaskOf(unsigned mask) { return {mask, WidthOf(mask)}; }

FieldMask FieldMaskOf(Keyword k) {
  switch (k) {
    case kInst: return MaskOf(formats::kInstMask);
    case kAdr: return MaskOf(formats::kAdrMask);
    case kFlg: return MaskOf(1);
    default: return MaskOf(formats::kWordFields[k - kFirstWordField].mask);
  }
}

// Warns at column when the value just written to field k is one its mask
// cuts; flg keeps 0, 1 and the both-flags value.
void WarnIfCut(Keyword k, int column) {
  const int value = FieldValue(k);
  if (k == kFlg && value == kBothFlags) return;
  const FieldMask f = FieldMaskOf(k);
  const unsigned kept = static_cast<uint16_t>(value) & f.mask;
  if (kept == static_cast<uint16_t>(value)) return;
  WarnAt(column, "%s=%d does not fit the %d-bit field %s; %u is assembled", kKeywords[k].name, value, f.width,
         kKeywords[k].name, kept);
}

// The field keyword of a slot, or kKeywordCount for any other entry.
Keyword FieldOfSlot(int slot) {
  for (int k = kInst; k <= kWh; ++k)
    if (slot == micro.slots[k]) return Keyword(k);
  return kKeywordCount;
}

// Notes the location a word is written to, warning at column when the
// source wrote it before and naming where.
void NoteLocation(uint16_t address, int column) {
  if (micro.written.empty()) micro.written.resize(formats::kControlStoreWords);
  LocationWrite& first = micro.written[address];
  if (first.line == 0) {
    first = {core.reader.lineNumber, column};
    return;
  }
  WarnAt(column, "control-store location %04X (inst %02X, step %d, flag %d) is written again",
         static_cast<unsigned>(address), static_cast<unsigned>(formats::OpcodeOf(address)),
         formats::StepOf(address), formats::FlagOf(address));
  NoteEarlierAt(first.line, first.column, "location %04X was first written here", static_cast<unsigned>(address));
}

void WriteZepRecord(uint16_t address, uint32_t word) {
  if (!formats::WriteZepRecord(core.object.file, address, word)) FatalWrite(core.object);
}

// column: where the word's statement keyword stands, for a warning.
void EmitOne(int column) {
  int values[kWordFieldCount];
  for (int i = 0; i < kWordFieldCount; ++i) values[i] = FieldValue(Keyword(kFirstWordField + i));
  uint16_t address = formats::ComposeAddress(FieldValue(kInst), FieldValue(kAdr), FieldValue(kFlg));
  uint32_t word = formats::ComposeWord(values);
  if (WarningsOn()) NoteLocation(address, column);
  WriteZepRecord(address, word);
  EmitBuffer& b = micro.emitted;
  if (b.count < kEmitCapacity) {
    b.address[b.count] = address;
    b.word[b.count] = word;
    ++b.count;
  }
}

void EmitMicroWord(int column) {
  if (core.pass == 1) return;
  if (FieldValue(kFlg) == kBothFlags) {
    SetField(kFlg, 0);
    EmitOne(column);
    SetField(kFlg, 1);
  }
  EmitOne(column);
}

// Every field from flg to wh takes its reset value (the keyword's `first`),
// but nadr the step after the current one; inst and adr carry on.
void ResetMicroFields() {
  for (int k = kFlg; k <= kWh; ++k) Field(Keyword(k)).value = Field(Keyword(k)).first;
  SetField(kNadr, FieldValue(kAdr) + 1);
}

void SetStatement() {
  SkipBlanks();
  if (AtStatementEnd()) ReportError(ErrorCode::kNoOperand);
  NextToken();
  int slot = FindToken();
  if (slot == kNotFound) ReportError(ErrorCode::kOperandSyntaxError);
  const int column = core.reader.column;  // where the value begins, for a warning
  uint16_t v = EvaluateExpression();
  Slot(slot).value = ToInt16(v);
  // Of the fields only inst and adr keep a value set here: the word
  // statements reset all others.
  if (WarningsOn()) {
    const Keyword k = FieldOfSlot(slot);
    if (k == kInst || k == kAdr) WarnIfCut(k, column);
  }
}

void EquStatement(bool hasLabel, int labelSlot) {
  if (!hasLabel) ReportError(ErrorCode::kNoLabel);
  uint16_t v = EvaluateExpression();
  Slot(labelSlot).value = ToInt16(v);
}

void WordStatement(int advance) {
  const int column = core.reader.tokenColumn;  // of the statement keyword
  ResetMicroFields();
  for (;;) {
    SkipBlanks();
    if (AtStatementEnd()) break;
    NextToken();
    int slot = FindToken();
    if (slot == kNotFound || Slot(slot).kind != SymbolKind::kKeyword) ReportError(ErrorCode::kOperandSyntaxError);
    if (IsValueField(slot)) {
      NextToken();
      if (FindToken() != micro.slots[kAssign]) ReportError(ErrorCode::kNoEqualsBeforeConstant);
      const int valueColumn = core.reader.column;
      Slot(slot).value = ToInt16(EvaluateExpression());
      if (WarningsOn()) WarnIfCut(FieldOfSlot(slot), valueColumn);
    } else if (IsControl(slot)) {
      Slot(slot).value = Slot(slot).second;
    }
  }
  EmitMicroWord(column);
  SetField(kAdr, FieldValue(kAdr) + advance);
}

// ---- The steps the core's driver calls ----------------------------------

void ResetMicroState() { common::ResetState(micro); }

void RegisterMicroKeywords() {
  for (int k = 0; k < kKeywordCount; ++k)
    micro.slots[k] = DefineKeyword(kKeywords[k].name, kKeywords[k].first, kKeywords[k].second);
}

void BeginMicroPass(bool) {
  SetField(kInst, 0);
  SetField(kAdr, 0);
}

void BeforeMicroLine() { micro.emitted.count = 0; }

void AssembleMicroLine() {
  bool hasLabel = LineHasLabel();
  int labelSlot = kNotFound;
  if (hasLabel) {
    NextToken();
    int adr = FieldValue(kAdr);
    const ErrorCode e = core.pass == 1 ? DefineLabel(core.token, adr) : UpdateValue(core.token, adr);
    if (e != ErrorCode::kNotError) ReportError(e);
    labelSlot = FindToken();
  }
  SkipBlanks();
  if (AtStatementEnd()) return;
  NextToken();
  int slot = FindToken();
  if (slot == kNotFound) ReportError(ErrorCode::kSyntaxError);
  if (slot == micro.slots[kSet]) {
    SetStatement();
  } else if (slot == micro.slots[kCode] || slot == micro.slots[kElse]) {
    WordStatement(1);
  } else if (slot == micro.slots[kIf]) {
    WordStatement(0);
  } else if (slot == micro.slots[kEqu]) {
    EquStatement(hasLabel, labelSlot);
  } else {
    ReportError(ErrorCode::kSyntaxError);
  }
}

void ListMicroLine() {
  common::OutFile& out = core.listing.file;
  const EmitBuffer& b = micro.emitted;
  bool ok = b.count > 0 ? out.Print("%04X %06lX", static_cast<unsigned>(b.address[0]),
                                    static_cast<unsigned long>(b.word[0]))
                        : out.Put("           ");
  ok = ok && out.Print(" %5ld %s", core.reader.lineNumber, core.reader.lineText);
  for (int i = 1; ok && i < b.count; ++i)
    ok = out.Print("%04X %06lX\n", static_cast<unsigned>(b.address[i]),
                   static_cast<unsigned long>(b.word[i]));
  if (!ok) FatalWrite(core.listing);
}

void WriteMicroListingTables() { WriteLabelTable(); }

}  // namespace

const AssemblerSteps kBrevikSteps = {
    "Brevik",
    Dialect::kBrevik,
    "990418",
    "A.ZEP",
    ResetMicroState,
    RegisterMicroKeywords,
    BeginMicroPass,
    BeforeMicroLine,
    AssembleMicroLine,
    ListMicroLine,
    nullptr,
    WriteMicroListingTables,
};

int RunBrevik(int argc, char** argv) { RunAssembler(kBrevikSteps, argc, argv); }

}  // namespace microasm
