// Instructions defined by the source: dm, the lines that use them, and their
// table in the listing.
#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

namespace {

// Indexed by operand size and mode; any other value shows as question marks.
constexpr const char* kOperandSizeTexts[kOperandSizeMax + 1] = {"    ", "xx  ", "xxxx"};
constexpr const char* kModeTexts[kRelativeMax + 1] = {"   ", "pcr"};
constexpr int kByteReachMin = -128;
constexpr int kByteReachMax = 127;

}  // namespace

void WarnByteCut(int column, uint16_t v, const char* instruction) {
  const std::string written = WrittenFrom(column);
  const std::string kept = InRadixOfFirstNumber(column, static_cast<uint16_t>(v & 0xFFu));
  if (instruction) {
    WarnAt(Warning::kByteCut, column, "operand '%s' of %s does not fit in a byte; %s is assembled", written.c_str(),
           instruction, kept.c_str());
  } else {
    WarnAt(Warning::kByteCut, column, "db value '%s' does not fit in a byte; %s is assembled", written.c_str(),
           kept.c_str());
  }
}

const char* OperandSizeText(int operandSize) {
  return operandSize >= 0 && operandSize <= kOperandSizeMax ? kOperandSizeTexts[operandSize] : "????";
}

const char* ModeText(int relative) {
  return relative >= 0 && relative <= kRelativeMax ? kModeTexts[relative] : "???";
}

void AssembleInstruction(int slot) {
  const SymbolEntry& e = Slot(slot);
  EmitByte(static_cast<uint8_t>(static_cast<uint16_t>(e.value) & 0xFFu));
  if (e.first == 1) {
    const int column = core.reader.column;  // where the operand begins, for a warning
    uint16_t v = EvaluateExpression();
    if (e.second == 1) {
      const int16_t distance = ToInt16(v - (prog.locationCounter + 1u));
      if (core.pass == 2 && (distance > kByteReachMax || distance < kByteReachMin))
        ReportError(ErrorCode::kCannotReach);
      v = static_cast<uint16_t>(distance);
    } else {
      WarnIfByteCut(column, v, e.name);
    }
    EmitByte(static_cast<uint8_t>(v & 0xFFu));
  } else if (e.first == 2) {
    uint16_t v = EvaluateExpression();
    if (e.second == 1) v = static_cast<uint16_t>(v - (prog.locationCounter + 2u));
    EmitWord(v);
  }
  // The instruction is complete: what follows it ("ldi 5 6", "nop 5") is
  // not assembled.
  if (WarningOn(Warning::kExtraOperand) && !AtStatementEnd() && e.first >= 0 && e.first <= 2) {
    WarnAt(Warning::kExtraOperand, core.reader.column, "%s takes %s; the rest of the statement is not assembled",
           e.name, e.first == 0 ? "no operand" : "one operand");
  }
}

void WriteInstructionTable() {
  common::OutFile& out = core.listing.file;
  if (!out.Put("\n\nUser-defined Instructions ------------------\n")) FatalWrite(core.listing);
  for (const InstructionDefinition& d : CollectInstructions()) {
    const char* size = OperandSizeText(d.operandSize);
    if (!out.Print("%02X %s %s    %-6s %s\n", static_cast<unsigned>(d.opcode), size, ModeText(d.relative),
                   d.name.c_str(), size))
      FatalWrite(core.listing);
  }
}

}  // namespace progasm
