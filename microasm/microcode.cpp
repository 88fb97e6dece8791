#include "microasm/microcode.h"

#include <cstdio>
#include <string_view>

#include "common/reset_state.h"
#include "formats/file_names.h"
#include "formats/zep_record.h"

namespace microasm {

using namespace asmcore;

MicroState micro;

namespace {

void SetStatement(int labelSlot);
void CodeStatement(int labelSlot);
void IfStatement(int labelSlot);

// One keyword of Brevik (TARVEX_BREVIK_KEYWORDS).
struct KeywordSpec {
  const char* name;
  int16_t first;   // reset value
  int16_t second;  // named value
  Operand operand;
  void (*statement)(int labelSlot);  // null: begins no statement
};

constexpr KeywordSpec kKeywords[] = {
#define TARVEX_BREVIK_KEYWORD(keyword, name, reset, named, operand, statement) {name, reset, named, operand, statement},
    TARVEX_BREVIK_KEYWORDS(TARVEX_BREVIK_KEYWORD)
#undef TARVEX_BREVIK_KEYWORD
};

constexpr bool WordFieldsInOrder() {
  for (int i = 0; i < kWordFieldCount; ++i)
    if (std::string_view(kKeywords[kFirstWordField + i].name) != kWordFields[i].name) return false;
  return true;
}
static_assert(WordFieldsInOrder(), "word field keywords follow the bit order");

SymbolEntry& Field(Keyword k) { return Slot(micro.slots[k]); }
int FieldValue(Keyword k) { return Field(k).value; }
void SetField(Keyword k, int v) { Field(k).value = ToInt16(static_cast<unsigned>(v)); }

// The keyword of a slot, or kKeywordCount for any other entry.
Keyword KeywordOfSlot(int slot) {
  for (int k = 0; k < kKeywordCount; ++k)
    if (slot == micro.slots[k]) return Keyword(k);
  return kKeywordCount;
}

// What a statement word may be: a keyword that begins a statement, or a
// label (which begins none, but is what an indented label's word is).
bool IsStatementWord(int slot) {
  const Keyword k = KeywordOfSlot(slot);
  return k == kKeywordCount ? Slot(slot).kind == SymbolKind::kLabel : kKeywords[k].statement != nullptr;
}

// What a word after a statement keyword may be: a field's keyword.
bool IsFieldWord(int slot) { return KeywordOfSlot(slot) <= kWh; }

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

// Warns when the value just written to field k, from column to where the
// reader stands, is one its mask cuts; flg keeps 0, 1 and the both-flags
// value. The warning shows the value as written and what is kept in the
// radix of its first number ("inst=#115 ...; #15 is assembled").
void WarnIfCut(Keyword k, int column) {
  const int value = FieldValue(k);
  if (k == kFlg && value == kBothFlags) return;
  const FieldMask f = FieldMaskOf(k);
  const unsigned kept = static_cast<uint16_t>(value) & f.mask;
  if (kept == static_cast<uint16_t>(value)) return;
  WarnAt(Warning::kFieldCut, column, "%s=%s does not fit the %d-bit field %s; %s is assembled", kKeywords[k].name,
         WrittenFrom(column).c_str(), f.width, kKeywords[k].name,
         InRadixOfFirstNumber(column, static_cast<uint16_t>(kept)).c_str());
}

// Notes the location a word is written to at column; true when the source
// wrote it before.
bool NoteLocation(uint16_t address, int column) {
  if (micro.written.empty()) micro.written.resize(formats::kControlStoreWords);
  LocationWrite& first = micro.written[address];
  if (first.line != 0) return true;
  first = {core.reader.lineNumber, column};
  return false;
}

// The one warning of a statement at column that wrote again the locations
// of again (two: the word of each flag, the first with flag 0), with one note
// where the first of them was first written.
void WarnWrittenAgain(const uint16_t* again, int count, int column) {
  const unsigned address = again[0];
  if (count == 1) {
    WarnAt(Warning::kOverlap, column, "control-store location %04X (inst %02X, step %d, flag %d) is written again",
           address, static_cast<unsigned>(formats::OpcodeOf(again[0])), formats::StepOf(again[0]),
           formats::FlagOf(again[0]));
  } else {
    WarnAt(Warning::kOverlap, column,
           "control-store locations %04X and %04X (inst %02X, step %d, both flags) are written again", address,
           static_cast<unsigned>(again[1]), static_cast<unsigned>(formats::OpcodeOf(again[0])),
           formats::StepOf(again[0]));
  }
  const LocationWrite& first = micro.written[again[0]];
  NoteEarlierAt(first.line, first.column, "location %04X was first written here", address);
}

// An analysis has no object: its writes fail unseen (a test only after
// a write has failed, so a run pays nothing for it).
void WriteZepRecord(uint16_t address, uint32_t word) {
  if (!formats::WriteZepRecord(core.object.file, address, word) && !core.capture) FatalWrite(core.object);
}

// column: where the word's statement keyword stands, for a warning. True
// when the source wrote its location before (known only while overlap is
// on).
bool EmitOne(int column, uint16_t& address) {
  int values[kWordFieldCount];
  for (int i = 0; i < kWordFieldCount; ++i) values[i] = FieldValue(Keyword(kFirstWordField + i));
  address = formats::ComposeAddress(FieldValue(kInst), FieldValue(kAdr), FieldValue(kFlg));
  uint32_t word = formats::ComposeWord(values);
  const bool again = WarningOn(Warning::kOverlap) && NoteLocation(address, column);
  WriteZepRecord(address, word);
  EmitBuffer& b = micro.emitted;
  if (b.count < kEmitCapacity) {
    b.address[b.count] = address;
    b.word[b.count] = word;
    ++b.count;
  }
  return again;
}

// Emits the statement's word, or both flags' words, and warns once when it
// wrote a location again.
void EmitMicroWord(int column) {
  if (core.pass == 1) return;
  uint16_t again[2];
  int count = 0;
  uint16_t address = 0;
  if (FieldValue(kFlg) == kBothFlags) {
    SetField(kFlg, 0);
    if (EmitOne(column, address)) again[count++] = address;
    SetField(kFlg, 1);
  }
  if (EmitOne(column, address)) again[count++] = address;
  if (count > 0) WarnWrittenAgain(again, count, column);
}

// Every field from flg to wh takes its reset value (the keyword's `first`),
// but nadr the step after the current one; inst and adr carry on.
void ResetMicroFields() {
  for (int k = kFlg; k <= kWh; ++k) Field(Keyword(k)).value = Field(Keyword(k)).first;
  SetField(kNadr, FieldValue(kAdr) + 1);
}

void SetStatement(int) {
  SkipBlanks();
  if (AtStatementEnd()) ReportError(ErrorCode::kNoOperand);
  NextToken();
  int slot = FindToken();
  if (slot == kNotFound) ReportNotAWord(ErrorCode::kOperandSyntaxError, "a field", IsFieldWord, false);
  const int column = core.reader.column;  // where the value begins, for a warning
  uint16_t v = EvaluateExpression();
  Slot(slot).value = ToInt16(v);
  // Of the fields only inst and adr keep a value set here: the word
  // statements reset all others.
  if (WarningOn(Warning::kFieldCut)) {
    const Keyword k = KeywordOfSlot(slot);
    if (k == kInst || k == kAdr) WarnIfCut(k, column);
  }
}

// After a field's value that was the keyword "-" alone: a number written
// right after it ("nadr=-1") is read as the next field's keyword, which it
// cannot be, so error 6 at that number, as it always was, its reason saying
// how to write the negative value.
[[gnu::cold, gnu::noinline]] void RefuseLeadingMinus() {
  const char next = core.reader.lineText[core.reader.tokenColumn + 1];
  if ((next < '0' || next > '9') && next != '#') return;
  const std::string reason = LeadingMinusText();
  NextToken();
  ReportErrorBecause(ErrorCode::kOperandSyntaxError, reason);
}

void WordStatement(int advance) {
  const int column = core.reader.tokenColumn;  // of the statement keyword
  ResetMicroFields();
  for (;;) {
    SkipBlanks();
    if (AtStatementEnd()) break;
    NextToken();
    int slot = FindToken();
    if (slot == kNotFound || Slot(slot).kind != SymbolKind::kKeyword)
      ReportNotAWord(ErrorCode::kOperandSyntaxError, "a field", IsFieldWord, false);
    const Keyword k = KeywordOfSlot(slot);  // every keyword entry is one of the table's
    if (kKeywords[k].operand == Operand::kValue) {
      NextToken();
      if (FindToken() != micro.slots[kAssign]) ReportError(ErrorCode::kNoEqualsBeforeConstant);
      const int valueColumn = core.reader.column;
      Slot(slot).value = ToInt16(EvaluateExpression());
      if (core.tokenLength == 1 && core.token[0] == '-') RefuseLeadingMinus();
      if (WarningOn(Warning::kFieldCut)) WarnIfCut(k, valueColumn);
    } else if (kKeywords[k].operand == Operand::kNamed) {
      Slot(slot).value = Slot(slot).second;
    }
  }
  EmitMicroWord(column);
  SetField(kAdr, FieldValue(kAdr) + advance);
}

// code and else emit a word and step adr on; if emits one at the same adr,
// for the else that follows.
void CodeStatement(int) { WordStatement(1); }
void IfStatement(int) { WordStatement(0); }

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
  int labelSlot = kNotFound;
  if (LineHasLabel()) {
    NextToken();
    int adr = FieldValue(kAdr);
    const ErrorCode e = core.pass == 1 ? DefineLabel(core.token, adr) : UpdateValue(core.token, adr);
    if (e != ErrorCode::kNotError) ReportError(e);
    labelSlot = FindToken();
  }
  SkipBlanks();
  if (AtStatementEnd()) return;
  NextToken();
  const Keyword k = KeywordOfSlot(FindToken());  // an absent name is no keyword's slot
  void (*const statement)(int) = k == kKeywordCount ? nullptr : kKeywords[k].statement;
  if (!statement) ReportNotAWord(ErrorCode::kSyntaxError, "a statement or a label", IsStatementWord, true);
  statement(labelSlot);
}

void ListMicroLine() {
  common::OutFile& out = core.listing.file;
  const EmitBuffer& b = micro.emitted;
  char record[formats::kZepRecordTextMax];
  bool ok = b.count > 0 ? out.Write(record, formats::FormatZepRecord(record, b.address[0], b.word[0], false))
                        : out.Put("           ");
  ok = ok && out.Print(" %5ld %s", core.reader.lineNumber, core.reader.lineText);
  for (int i = 1; ok && i < b.count; ++i)
    ok = out.Write(record, formats::FormatZepRecord(record, b.address[i], b.word[i], true));
  if (!ok) FatalWrite(core.listing);
}

void WriteMicroListingTables() { WriteLabelTable(); }

}  // namespace

const AssemblerSteps kBrevikSteps = {
    "Brevik",
    Dialect::kBrevik,
    "990418",
    formats::kObjectFileName,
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

namespace {

// After a line of an analysis: the words it composed, as its listing line shows them.
void NoteLineWords() {
  const EmitBuffer& b = micro.emitted;
  for (int i = 0; i < b.count; ++i) NoteAnalysedWord(b.address[i], b.word[i]);
}

}  // namespace

AnalysisResult AnalyseBrevik(const std::string& mainName, const std::vector<SourceBuffer>& buffers,
                             const AnalysisOptions& options) {
  return Analyse(kBrevikSteps, NoteLineWords, mainName, buffers, options);
}

}  // namespace microasm
