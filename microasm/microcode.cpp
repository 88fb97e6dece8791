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

void WriteZepRecord(uint16_t address, uint32_t word) {
  if (!formats::WriteZepRecord(core.object, address, word)) FatalWrite(core.options.objectName.c_str());
}

void EmitOne() {
  int values[kWordFieldCount];
  for (int i = 0; i < kWordFieldCount; ++i) values[i] = FieldValue(Keyword(kFirstWordField + i));
  uint16_t address = formats::ComposeAddress(FieldValue(kInst), FieldValue(kAdr), FieldValue(kFlg));
  uint32_t word = formats::ComposeWord(values);
  WriteZepRecord(address, word);
  EmitBuffer& b = micro.emitted;
  if (b.count < kEmitCapacity) {
    b.address[b.count] = address;
    b.word[b.count] = word;
    ++b.count;
  }
}

void EmitMicroWord() {
  if (core.pass == 1) return;
  if (FieldValue(kFlg) == kBothFlags) {
    SetField(kFlg, 0);
    EmitOne();
    SetField(kFlg, 1);
  }
  EmitOne();
}

// Every field from flg to wh takes its reset value (the keyword's `first`),
// but nadr the step after the current one; inst and adr carry on.
void ResetMicroFields() {
  for (int k = kFlg; k <= kWh; ++k) Field(Keyword(k)).value = Field(Keyword(k)).first;
  SetField(kNadr, FieldValue(kAdr) + 1);
}

void SetStatement() {
  SkipBlanks();
  if (AtStatementEnd()) ReportError(ErrorCode::NoOperand);
  NextToken();
  int slot = FindToken();
  if (slot == kNotFound) ReportError(ErrorCode::OperandSyntaxError);
  uint16_t v = EvaluateExpression();
  Slot(slot).value = ToInt16(v);
}

void EquStatement(bool hasLabel, int labelSlot) {
  if (!hasLabel) ReportError(ErrorCode::NoLabel);
  uint16_t v = EvaluateExpression();
  Slot(labelSlot).value = ToInt16(v);
}

void WordStatement(int advance) {
  ResetMicroFields();
  for (;;) {
    SkipBlanks();
    if (AtStatementEnd()) break;
    NextToken();
    int slot = FindToken();
    if (slot == kNotFound || Slot(slot).kind != SymbolKind::Keyword) ReportError(ErrorCode::OperandSyntaxError);
    if (IsValueField(slot)) {
      NextToken();
      if (FindToken() != micro.slots[kAssign]) ReportError(ErrorCode::NoEqualsBeforeConstant);
      Slot(slot).value = ToInt16(EvaluateExpression());
    } else if (IsControl(slot)) {
      Slot(slot).value = Slot(slot).second;
    }
  }
  EmitMicroWord();
  SetField(kAdr, FieldValue(kAdr) + advance);
}

// ---- The steps the core's driver calls ----------------------------------

void ResetMicroState() { common::ResetState(micro); }

void RegisterMicroKeywords() {
  for (int k = 0; k < kKeywordCount; ++k)
    micro.slots[k] = DefineKeyword(kKeywords[k].name, kKeywords[k].first, kKeywords[k].second);
}

void BeginMicroPass() {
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
    if (e != ErrorCode::NotError) ReportError(e);
    labelSlot = FindToken();
  }
  SkipBlanks();
  if (AtStatementEnd()) return;
  NextToken();
  int slot = FindToken();
  if (slot == kNotFound) ReportError(ErrorCode::SyntaxError);
  if (slot == micro.slots[kSet]) {
    SetStatement();
  } else if (slot == micro.slots[kCode] || slot == micro.slots[kElse]) {
    WordStatement(1);
  } else if (slot == micro.slots[kIf]) {
    WordStatement(0);
  } else if (slot == micro.slots[kEqu]) {
    EquStatement(hasLabel, labelSlot);
  } else {
    ReportError(ErrorCode::SyntaxError);
  }
}

void ListMicroLine() {
  common::OutFile& out = core.listing;
  const EmitBuffer& b = micro.emitted;
  bool ok = b.count > 0 ? out.Print("%04X %06lX", static_cast<unsigned>(b.address[0]),
                                    static_cast<unsigned long>(b.word[0]))
                        : out.Put("           ");
  ok = ok && out.Print(" %5ld %s", core.reader.lineNumber, core.reader.lineText);
  for (int i = 1; ok && i < b.count; ++i)
    ok = out.Print("%04X %06lX\n", static_cast<unsigned>(b.address[i]),
                   static_cast<unsigned long>(b.word[i]));
  if (!ok) FatalWrite(core.options.listingName);
}

void WriteMicroListingTables() { WriteLabelTable(); }

}  // namespace

const ProgramSteps kBrevikSteps = {
    "Brevik",
    Dialect::Micro,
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
