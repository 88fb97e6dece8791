// romcheck source: the control store written back as a Brevik source that
// assembles to the same store, one statement per step, in the order of the
// opcodes and their steps.
#pragma once

#include <string>

#include "romcheck/romcheck.h"

namespace romcheck {

// The operands of a word statement at step that give word, each field only
// where it differs from what the statement's reset leaves (nadr only where
// it is not the step after step, as the reset makes it; 63 leads to 0):
// "reg=5 fun=17 nadr=0 wr rm". Value fields first, then the controls driven,
// both in bit order.
std::string SourceOperands(uint32_t word, int step);

// The whole source of store: a header comment naming where it came from,
// then per opcode `set inst` (and `set adr` where the step is not the one the
// statements before have reached), `code` for a step whose two flag words
// are equal, `if flg=1` and `else flg=0` for one whose words differ, and
// `code flg=N` for a step programmed for one flag only. Each statement ends
// with the records it makes as a comment; a location the object file gives
// more than once has a comment line before its statement.
std::string WriteSource(const Store& store);

// The command: the source of the store on standard output; answers kSame.
int Source(const Store& store);

}  // namespace romcheck
