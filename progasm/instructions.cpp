// Instructions defined by the source: dm, the lines that use them, and their
// table in the listing.
#include <cstring>

#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

namespace {

// Indexed by operand size and mode; any other value shows as question marks.
constexpr const char* kOperandSizeTexts[kOperandSizeMax + 1] = {"    ", "xx  ", "xxxx"};
constexpr const char* kModeTexts[kRelativeMax + 1] = {"   ", "pcr"};
constexpr int kByteReachMin = -128;
constexpr int kByteReachMax = 127;
// A byte operand is taken as unsigned (0000-00FF) or as a negative byte
// (FF80-FFFF); any other 16-bit value loses its high byte.
constexpr uint16_t kByteMax = 0x00FF;
constexpr uint16_t kNegativeByteMin = 0xFF80;

}  // namespace

const char* OperandSizeText(int operandSize) {
  return operandSize >= 0 && operandSize <= kOperandSizeMax ? kOperandSizeTexts[operandSize] : "????";
}

const char* ModeText(int relative) {
  return relative >= 0 && relative <= kRelativeMax ? kModeTexts[relative] : "???";
}

void DefineInstruction(bool hasLabel, int labelSlot) {
  if (!hasLabel) ReportError(ErrorCode::kNoLabel);
  SymbolEntry& e = Slot(labelSlot);
  if (std::strlen(e.name) > static_cast<std::size_t>(kEntryNameMax)) ReportError(ErrorCode::kLabelNameTooLong);
  e.kind = SymbolKind::kInstruction;
  e.first = 0;
  e.second = 0;
  e.value = ToInt16(EvaluateExpression());
  if (AtStatementEnd()) return;
  const int16_t size = ToInt16(EvaluateExpression());
  if (size < 0 || size > kOperandSizeMax) ReportError(ErrorCode::kNotPermittedValue);
  e.first = size;
  if (AtStatementEnd()) return;
  const int16_t relative = ToInt16(EvaluateExpression());
  if (relative < 0 || relative > kRelativeMax) ReportError(ErrorCode::kNotPermittedValue);
  e.second = relative;
}

void AssembleInstruction(int slot) {
  const SymbolEntry& e = Slot(slot);
  EmitByte(static_cast<uint8_t>(static_cast<uint16_t>(e.value) & 0xFFu));
  if (e.first == 0) {
    if (WarningsOn() && !AtStatementEnd())
      WarnAt(core.reader.column, "%s takes no operand; the rest of the statement is not assembled", e.name);
  } else if (e.first == 1) {
    const int column = core.reader.column;  // where the operand begins, for a warning
    uint16_t v = EvaluateExpression();
    if (e.second == 1) {
      const int16_t distance = ToInt16(v - (prog.locationCounter + 1u));
      if (core.pass == 2 && (distance > kByteReachMax || distance < kByteReachMin))
        ReportError(ErrorCode::kCannotReach);
      v = static_cast<uint16_t>(distance);
    } else if (v > kByteMax && v < kNegativeByteMin && WarningsOn()) {
      WarnAt(column, "operand %04X of %s does not fit in a byte; %02X is assembled", static_cast<unsigned>(v),
             e.name, static_cast<unsigned>(v & 0xFFu));
    }
    EmitByte(static_cast<uint8_t>(v & 0xFFu));
  } else if (e.first == 2) {
    uint16_t v = EvaluateExpression();
    if (e.second == 1) v = static_cast<uint16_t>(v - (prog.locationCounter + 2u));
    EmitWord(v);
  }
}

void WriteInstructionTable() {
  WriteListingTable("\n\nUser-defined Instructions ------------------\n", SymbolKind::kInstruction,
                    [](common::OutFile& out, const SymbolEntry& e) {
                      const char* size = OperandSizeText(e.first);
                      return out.Print("%02X %s %s    %-6s %s\n",
                                       static_cast<unsigned>(static_cast<uint16_t>(e.value)), size,
                                       ModeText(e.second), e.name, size);
                    });
}

}  // namespace progasm
