// The error codes of the two assemblers and their messages, one table for
// both: Tolvo knows codes 0 to 13; Brevik shares codes 0 to 9, and reads any
// code beyond them, like any code beyond Tolvo's, as "Other Error".
#pragma once

#include <iterator>

namespace asmcore {

// Each code is named after its message; the number is the one reports print.
enum class ErrorCode {
  NotError,                // "Not Error"
  NotDefinedLabel,         // "Not defined label"
  DoubleDefinedLabel,      // "Double defined label"
  LabelNameTooLong,        // "LabelName too long (Length < 20)"
  NoOperand,               // "No Operand"
  NoLabel,                 // "No Label"
  OperandSyntaxError,      // "Operand Syntax Error"
  SyntaxError,             // "Syntax Error"
  NoEqualsBeforeConstant,  // "No '=' is in front of this constant"
  TooMuchLabels,           // "Too much Labels"
  CannotReach,             // "Cannot reach (-128 ... 127)"
  NotPermittedValue,       // "Not permitted value"
  TooDeepIncludeNesting,   // "Too deep include nesting, (depth < 10)"
  OtherError,              // "Other Error"
};

// The messages, in the order of the codes.
inline constexpr const char* kErrorMessages[] = {
    "Not Error",
    "Not defined label",
    "Double defined label",
    "LabelName too long (Length < 20)",
    "No Operand",
    "No Label",
    "Operand Syntax Error",
    "Syntax Error",
    "No '=' is in front of this constant",
    "Too much Labels",
    "Cannot reach (-128 ... 127)",
    "Not permitted value",
    "Too deep include nesting, (depth < 10)",
    "Other Error",
};
static_assert(std::size(kErrorMessages) == static_cast<int>(ErrorCode::OtherError) + 1,
              "one message for each code");

// The codes both programs know: those before CannotReach.
inline constexpr ErrorCode kFirstProgramOnlyCode = ErrorCode::CannotReach;

}  // namespace asmcore
