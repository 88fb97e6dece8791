// What a Tolvo source defines without emitting a byte: instructions (dm),
// values (equ) and the files it reads (include). Tolvo assembles these
// statements through the calls below, and so does any program that reads a
// definitions source for its table of instructions (ReadInstructionTable),
// so both read them alike.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "asmcore/core.h"

namespace asmcore {

// Operand sizes and modes a dm statement admits.
constexpr int kOperandSizeMax = 2;
constexpr int kRelativeMax = 1;

// One instruction as "NAME dm OPCODE[,SIZE[,RELATIVE]]" defines it.
struct InstructionDefinition {
  std::string name;
  uint16_t opcode = 0;    // the value dm gives; its low byte is the instruction's first byte
  int operandSize = 0;    // bytes of the operand that follows: 0 to kOperandSizeMax
  bool relative = false;  // the operand is taken from the address after the instruction
  bool operator==(const InstructionDefinition&) const = default;
};
using InstructionTable = std::vector<InstructionDefinition>;

// A keyword of Tolvo (asmcore/tolvo_keywords.h) and the statement it begins;
// null for "+" and "-", operators that begin none. labelSlot is the line's
// label, kNotFound when the line has none.
struct Directive {
  const char* name;
  void (*assemble)(int labelSlot);
};

// ---- The statements ---------------------------------------------------------

// dm: makes the line's label an instruction; errors 5 (no label), 3 (name
// too long for an instruction) and 11 (size or mode not admitted).
void DmStatement(int labelSlot);
// include "NAME": goes on in the named file (OpenInclude); error 7 without
// the opening quote.
void IncludeStatement(int labelSlot);
// Any other keyword of Tolvo in a definitions source: error 7.
[[noreturn]] void NotInDefinitions(int labelSlot);

// ---- A Tolvo line -------------------------------------------------------------

// Registers the keywords of table in its order, each keyword's `first`
// holding its row, so RunDirective finds the row without a search; the
// keywords' values stay 0, which an expression naming one reads.
void RegisterDirectives(const Directive* table, int count);
template <std::size_t N>
void RegisterDirectives(const Directive (&table)[N]) {
  RegisterDirectives(table, static_cast<int>(N));
}

// Reads the line's label with NextToken and answers its slot; in pass 1 it
// is defined first with value. Reports why it cannot be defined, and error 1
// when pass 2 finds it missing.
int ReadLineLabel(uint16_t value);

// Assembles the statement the keyword at slot begins, by its row of table
// (the one it was registered from); error 7 for an operator.
inline void RunDirective(const Directive* table, int slot, int labelSlot) {
  void (*const assemble)(int) = table[Slot(slot).first].assemble;
  if (!assemble) ReportErrorBecause(ErrorCode::kSyntaxError, Quoted(core.token) + " is an operator of expressions and begins no statement");
  assemble(labelSlot);
}

// True for a keyword of Tolvo that begins a statement: any but the
// operators "+" and "-".
inline bool IsStatementKeyword(const SymbolEntry& keyword) {
  return keyword.name[0] != '+' && keyword.name[0] != '-';
}

// ---- The table of instructions ----------------------------------------------------

// The instructions of the symbol table, in the order of SortSymbols (by name).
InstructionTable CollectInstructions();

// Runs the core's two passes over the Tolvo source path, a definitions
// source (dm and equ statements, labels and includes; path and the includes
// looked for as Tolvo looks for an include, with includeFolders as its -I
// folders, and where path is nowhere the run ended as for a main source
// that cannot be opened, the places looked in listed), and answers the
// instructions it defines, by name. Writes nothing. A fault of the source
// ends the run as it ends Tolvo's (common::EndRun with 1), the report
// naming the running program (common::ProgramName) and printed on that
// program's own message stream (common::OwnMessageStream); any other
// statement is such a fault (error 7). Leaves the core reset, its
// assembler the definitions reader.
InstructionTable ReadInstructionTable(const std::string& path, const std::vector<std::string>& includeFolders);

// What a definitions source defines, for a program that writes a Tolvo
// source which includes it.
struct Definitions {
  InstructionTable instructions;   // in the order of their dm lines
  std::vector<std::string> names;  // every name of the symbol table: Tolvo's keywords, labels, equ names, instructions
};
// ReadInstructionTable, answering the instructions in source order and
// every name the symbol table holds after the source.
Definitions ReadDefinitions(const std::string& path, const std::vector<std::string>& includeFolders);

}  // namespace asmcore
