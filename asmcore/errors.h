// The error codes of the two assemblers and their messages, one table for
// both: Tolvo knows codes 0 to 13; Brevik shares codes 0 to 9, and reads any
// code beyond them, like any code beyond Tolvo's, as "Other Error".
#pragma once

#include <iterator>

namespace asmcore {

// One row per error, in the order of the numbers the reports print: the
// code, named after its message, and the message. Adding an error is one row.
// The messages are the board's own text, "Too much Labels" and all: do not
// mend them.
#define TARVEX_ASSEMBLER_ERRORS(X)                                 \
  X(kNotError, "Not Error")                                        \
  X(kNotDefinedLabel, "Not defined label")                         \
  X(kDoubleDefinedLabel, "Double defined label")                   \
  X(kLabelNameTooLong, "LabelName too long (Length < 20)")         \
  X(kNoOperand, "No Operand")                                      \
  X(kNoLabel, "No Label")                                          \
  X(kOperandSyntaxError, "Operand Syntax Error")                   \
  X(kSyntaxError, "Syntax Error")                                  \
  X(kNoEqualsBeforeConstant, "No '=' is in front of this constant") \
  X(kTooMuchLabels, "Too much Labels")                             \
  X(kCannotReach, "Cannot reach (-128 ... 127)")                   \
  X(kNotPermittedValue, "Not permitted value")                     \
  X(kTooDeepIncludeNesting, "Too deep include nesting, (depth < 10)") \
  X(kOtherError, "Other Error")

enum class ErrorCode {
#define TARVEX_ERROR_CODE(code, text) code,
  TARVEX_ASSEMBLER_ERRORS(TARVEX_ERROR_CODE)
#undef TARVEX_ERROR_CODE
};

// The messages, indexed by code.
inline constexpr const char* kErrorMessages[] = {
#define TARVEX_ERROR_TEXT(code, text) text,
    TARVEX_ASSEMBLER_ERRORS(TARVEX_ERROR_TEXT)
#undef TARVEX_ERROR_TEXT
};

// The codes both programs know: those before kCannotReach.
inline constexpr ErrorCode kFirstTolvoOnlyCode = ErrorCode::kCannotReach;

// The reports print these numbers; "Other Error" stands last, as the one
// every unknown code is read as.
static_assert(std::size(kErrorMessages) == static_cast<int>(ErrorCode::kOtherError) + 1, "one message per code");
static_assert(static_cast<int>(ErrorCode::kNotError) == 0 && static_cast<int>(ErrorCode::kSyntaxError) == 7 &&
                  static_cast<int>(ErrorCode::kTooMuchLabels) == 9 && static_cast<int>(kFirstTolvoOnlyCode) == 10 &&
                  static_cast<int>(ErrorCode::kOtherError) == 13,
              "the numbers of the reports");

}  // namespace asmcore
